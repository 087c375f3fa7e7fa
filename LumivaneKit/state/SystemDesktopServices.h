#pragma once
// The desktop of a Linux session: reveal through the file manager's D-Bus interface
// (org.freedesktop.FileManager1.ShowItems), falling back to opening the folder; open
// with the default application through Qt's desktop services. No shell is involved.

#include <QDBusConnection>
#include <QUrl>

#include <functional>

#include "LumivaneKit/state/ViewModelServices.h"

namespace lumivane {

class SystemDesktopServices final : public DesktopServices {
public:
    /// Opens a URL with the desktop's default handler; true when it was handed over.
    using UrlOpener = std::function<bool(const QUrl&)>;

    /// The session bus and QDesktopServices::openUrl.
    SystemDesktopServices();
    /// A given bus and opener (tests pass a bus that is not connected and a recorder).
    SystemDesktopServices(QDBusConnection bus, UrlOpener openUrl);

    void revealFile(const std::filesystem::path& file) override;
    void openFile(const std::filesystem::path& file) override;

private:
    QDBusConnection bus_;
    UrlOpener openUrl_;
};

}  // namespace lumivane
