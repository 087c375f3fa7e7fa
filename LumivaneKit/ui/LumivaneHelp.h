#pragma once
// Finds the help page that ships beside the program and opens it in the default browser,
// or tells the user it cannot.
//
// The resource folder "Lumivane_LumivaneKit.bundle" is looked for beside the executable,
// then in ../share/lumivane/ (an installed program), then in the build tree; it is found
// once per process. The page inside it is looked up again on every open. Main thread only.

#include <QString>
#include <QStringList>
#include <optional>

namespace lumivane {

class LumivaneHelp {
public:
    LumivaneHelp() = delete;

    static constexpr const char* bundleName = "Lumivane_LumivaneKit.bundle";
    static constexpr const char* pageName = "Lumivane-Help.html";
    static constexpr const char* alertMessage = "Lumivane Help could not open.";
    static constexpr const char* alertInformation =
        "Make sure Lumivane.app is intact and macOS has a default browser set for HTML files.";

    /// The help page's absolute path, or nothing.
    static std::optional<QString> documentURL();
    /// Opens the page through DesktopOpen; a missing page or a failed open shows the alert.
    static void open();

    /// The places searched for the resource folder, in order.
    static QStringList bundleCandidates();
    /// The first candidate that is a folder.
    static std::optional<QString> findBundle(const QStringList& candidates);
    /// The page inside `bundle` when it is a regular file.
    static std::optional<QString> pageIn(const std::optional<QString>& bundle);
    /// Opens `page`, or shows the alert when there is none or the open fails.
    static void openPage(const std::optional<QString>& page);
};

}  // namespace lumivane
