#pragma once
// The desktop of a Linux session: reveal through the file manager's D-Bus interface
// (org.freedesktop.FileManager1.ShowItems), falling back to opening the folder; opening
// goes through the application's one way of handing files to the desktop (DesktopOpen).
// No shell is involved.

#include <QDBusConnection>

#include "LumivaneKit/state/ViewModelServices.h"

namespace lumivane {

class SystemDesktopServices final : public DesktopServices {
public:
    /// On the session bus.
    SystemDesktopServices();
    /// On the given bus (tests pass one that is not connected).
    explicit SystemDesktopServices(QDBusConnection bus);

    void revealFile(const std::filesystem::path& file) override;
    void openFile(const std::filesystem::path& file) override;

private:
    QDBusConnection bus_;
};

}  // namespace lumivane
