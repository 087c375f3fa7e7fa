#pragma once
// The application shell's decisions as pure functions: what the start-up does with the
// program's arguments, which transport action a key press means, the overlay's rate line
// and the faces of the header's watch button.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <Qt>
#include <cstdint>
#include <functional>
#include <optional>

#include "LumivaneKit/model/ScanProgress.h"

namespace lumivane::shell {

// ---- Start-up -------------------------------------------------------------------------

struct StartupPlan {
    /// Set on the screenshot tour path: "--capture-screenshots" followed by a folder
    /// (absolute; a relative one is taken from the current directory).
    std::optional<QString> screenshotFolder;
    /// "--demo" appears among the arguments.
    bool runDemo = false;
    /// The movies handed in, as absolute local paths, in argument order.
    QStringList filesToScan;
    /// Why each handed-in argument that names no file on this machine is not scanned,
    /// in argument order.
    QStringList refusals;
};

/// The plan for the program's arguments, the program path first. Every argument after
/// the program path that is neither a switch (it begins with "-") nor the folder after
/// "--capture-screenshots" is a movie handed in; on the tour path none is scanned.
StartupPlan planStartup(const QStringList& arguments);

/// Why a handed-in argument that localFileFromArgument() turns down is not scanned:
/// "Could not scan “file://host/x.mov”: the file is on another computer (host); only
/// files on this computer are scanned", and the like for other URLs.
QString argumentRefusal(const QString& argument);

/// The absolute path of a file:// URL on this machine (no host, or "localhost"); nothing
/// for any other URL.
std::optional<QString> localFileFromUrl(const QUrl& url);

/// A handed-in argument as an absolute local path: a file:// URL is converted, any other
/// URL ("scheme://…") gives nothing, anything else is a path (relative to the current
/// directory).
std::optional<QString> localFileFromArgument(const QString& argument);

/// What the start-up does, step by step; the application binds these to the view model.
struct StartupActions {
    /// Starts the tour; it calls `finished` once it has returned.
    std::function<void(const QString& folder, std::function<void()> finished)> runScreenshotTour;
    std::function<void()> quit;
    std::function<void()> installMenuBar;
    std::function<void()> startDemoScan;
    std::function<void()> installKeyMonitor;
    /// Scans the movies one after another (after the demo, when it runs), the last one
    /// staying on screen.
    std::function<void(const QStringList& files)> scanFiles;
    /// Shows the error alert.
    std::function<void(const QString& message)> showError;
};

/// Tour path: the tour, then quit once it has returned, nothing else. Otherwise: the
/// menu-bar item, the demo scan when asked, the key monitor, the handed-in movies, then
/// the alert that says which arguments were not scanned and why (one line each).
void runStartup(const StartupPlan& plan, const StartupActions& actions);

/// The state a window is brought forward in: the one it is in, only no longer minimised
/// (a maximised or full-screen window stays so).
Qt::WindowStates windowStateBroughtForward(Qt::WindowStates state);

// ---- Transport keys -------------------------------------------------------------------

enum class TransportAction { none, shuttleReverse, pause, shuttleForward, togglePlayPause, stepBack, stepForward };

/// Physical key positions as X keyboard (xkb) key codes, which the desktop reports as the
/// native scan code of a key event whatever the layout.
struct TransportScanCodes {
    static constexpr std::uint32_t j = 44;
    static constexpr std::uint32_t k = 45;
    static constexpr std::uint32_t l = 46;
    static constexpr std::uint32_t space = 65;
    static constexpr std::uint32_t left = 113;
    static constexpr std::uint32_t right = 114;
};

/// The action of a key: by its native scan code when it has one (a physical key), else by
/// its Qt key (an event made by a program).
TransportAction transportActionForKey(std::uint32_t nativeScanCode, int qtKey);

struct KeyContext {
    bool textInputFocused = false;  // the focus is in a text field or editor
    bool dialogOrMenuActive = false;  // a modal dialog or a pop-up menu has the keyboard
    bool hasReport = false;
    Qt::KeyboardModifiers modifiers;
    std::uint32_t nativeScanCode = 0;
    int qtKey = 0;
};

/// What a key press does, in this order: text inputs, dialogs and menus keep their keys;
/// Control, Alt and Meta pass (Shift, keypad and the like do not count); without a report
/// every key passes; otherwise the key's transport action (none: the key passes).
TransportAction decideTransportKey(const KeyContext& context);

// ---- Texts ----------------------------------------------------------------------------

/// The overlay's rate line while the rate is known (above 0):
/// "Apple Silicon VideoToolbox · 23 fps (120/2400 frames)".
std::optional<QString> overlayRateLine(const ScanProgress& progress);

/// The top of the toast's box (`boxHeight` tall): `gap` above the window's bottom edge, or
/// `gap` above `keepClearTop` (the issue timeline's top) when that is given and higher.
double toastBoxTop(double hostHeight, double boxHeight, double gap, std::optional<double> keepClearTop);

/// A title as a menu item's text: the item shows it as written, so an "&" is doubled
/// rather than taken as the mark of a keyboard mnemonic ("Generate & Scan Demo Export").
QString menuItemText(const QString& title);

struct WatchButtonFace {
    QString title;
    QString icon;
    bool tintedPass;  // drawn in the pass colour
};
/// "Auto-Pilot ON" in the pass colour while watching, else "Watch-Folder".
WatchButtonFace watchButtonFace(bool watching);

}  // namespace lumivane::shell
