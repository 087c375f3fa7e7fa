#pragma once
// The menu-bar (tray) drop target: a second way in for movies, and a one-line summary of
// whether a scan runs and of the last verdict. The view model creates the one controller
// and keeps it for its whole life; the application installs its status item later.
//
// Tray icons of Linux desktops take no drops, so where a tray exists the controller also
// shows a small frameless window that stays above the others: the status icon again, the
// drop target for a movie, and a press on it opens the status menu. The menu can hide and
// show it. Without a tray there is no status item to show: summary and icon requests only
// change the summary text.
//
// The controller draws nothing itself: the window's side hands it the look of the status
// item (its icons and the drop window's painting) when it installs it.
//
// GUI thread only.

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "LumivaneKit/automation/WatchFolderAlerts.h"
#include "LumivaneKit/model/ScanReport.h"

class QAction;
class QMenu;
class QMimeData;
class QPainter;
class QSystemTrayIcon;

namespace lumivane {

/// How the status item looks. A member left empty draws nothing.
struct StatusItemLook {
    /// The tray icon of a symbol name.
    std::function<QIcon(const QString& symbol)> icon;
    /// Paints the drop window into `box`: its symbol, and whether an accepted drag is over it.
    std::function<void(QPainter&, const QRectF& box, const QString& symbol, bool dragAccepted)> paintDropWindow;
};

/// The small always-on-top window that takes dropped movies for the status item.
class StatusBarDropView : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 44;

    explicit StatusBarDropView(StatusItemLook look, QWidget* parent = nullptr);

    /// Called with a dropped movie.
    std::function<void(const std::filesystem::path&)> onFileDropped;
    /// Called on a mouse press.
    std::function<void()> onClick;

    /// The accepted extensions, lower case: mov, mp4, m4v, mxf.
    static const std::set<std::string>& allowedExts();
    /// The first local file of the drag, in its order, whose lower-cased extension is
    /// accepted; none when the drag holds no such file.
    static std::optional<std::filesystem::path> extractVideoURL(const QMimeData* mime);

    /// The symbol drawn.
    const QString& symbol() const { return symbol_; }
    void setSymbol(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    StatusItemLook look_;
    QString symbol_;
    /// The answer given when the drag entered; not revised while it moves.
    bool dragAccepted_ = false;
};

class MenuBarDropController : public QObject {
    Q_OBJECT
public:
    /// Tells whether the desktop has a tray to put the status item in.
    using TrayProbe = std::function<bool()>;

    static constexpr const char* dropHint = "Drop .MOV / .MP4 here for instant QC";
    static constexpr const char* scanningSummary = "Scanning export on Apple Silicon\xE2\x80\xA6";
    static constexpr const char* idleIcon = "viewfinder.circle.fill";
    static constexpr const char* scanningIcon = "arrow.triangle.2.circlepath.circle.fill";
    static constexpr const char* toolTip = "Lumivane \xE2\x80\x94 Drop .MOV / .MP4 here for instant Pre-Flight QC";

    /// A controller without a status item; the desktop's tray is asked at install.
    explicit MenuBarDropController(QObject* parent = nullptr);
    /// The same, with the tray question answered by `probe`.
    explicit MenuBarDropController(TrayProbe probe, QObject* parent = nullptr);
    ~MenuBarDropController() override;

    /// Stores the callbacks and, where a tray exists, shows the status item with its menu
    /// and the drop window, drawn with `look`. Only the first call does anything.
    void install(std::function<void(const std::filesystem::path&)> onDropFile, std::function<void()> onOpenWindow,
                 std::function<void()> onOpenFilePanel, StatusItemLook look = {});

    /// Switches the icon between the scanning and the idle symbol; with true it also
    /// shows the scanning summary.
    void setScanning(bool scanning);
    /// The scan announced by setScanning(true) was refused before it started: the icon
    /// and the summary go back to what they showed before. Nothing while no scan is
    /// announced.
    void scanRefused();
    /// Shows the verdict of a finished scan: critical findings with their count, else
    /// passed when there is no warning, else warnings with their count.
    void updateStatus(const ScanReport& report);

    struct Status {
        QString summary;
        QString icon;
        friend bool operator==(const Status&, const Status&) = default;
    };
    /// The summary line and icon of a finished scan's report.
    static Status statusFor(const ScanReport& report);

    /// The quick notification of a report: title and body by its counts.
    static WatchFolderAlerts::NotificationContent quickNotificationFor(const ScanReport& report);
    /// Posts quickNotificationFor(report) on the session bus's notification service,
    /// when there is one; returns at once. Offered for callers; the program calls it nowhere.
    static void postQuickNotification(const ScanReport& report);

    /// Opens the status menu (under the drop window while it shows, else at the pointer).
    void handleStatusClick();
    /// Menu actions: the window forward; the window forward, then the open panel.
    void menuOpenWindow();
    void menuOpenFilePanel();

    // ---- State, for the tests -----------------------------------------------------------

    bool isInstalled() const { return installed_; }
    /// Whether the status item has a place to show (a tray existed at install).
    bool hasStatusButton() const { return tray_ != nullptr; }
    const QString& lastSummary() const { return lastSummary_; }
    /// The icon shown; none while there is no status button.
    const std::optional<QString>& iconName() const { return iconName_; }
    /// The accessibility description of the icon.
    const QString& iconDescription() const { return iconDescription_; }
    StatusBarDropView* dropView() const { return dropView_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }
    /// The status menu; it exists once the status item is shown.
    QMenu* menu() const { return menu_; }

private:
    void setIcon(const QString& name, const QString& description);
    void setLastSummary(QString summary);
    void onDropped(const std::filesystem::path& file);

    TrayProbe probe_;
    StatusItemLook look_;
    bool installed_ = false;
    QSystemTrayIcon* tray_ = nullptr;
    QPointer<StatusBarDropView> dropView_;
    QMenu* menu_ = nullptr;
    QAction* summaryAction_ = nullptr;
    QAction* dropWindowAction_ = nullptr;
    std::function<void(const std::filesystem::path&)> onDropFile_;
    std::function<void()> onOpenWindow_;
    std::function<void()> onOpenFilePanel_;
    QString lastSummary_ = QString::fromUtf8(dropHint);
    std::optional<QString> iconName_;
    /// From setScanning(true) until the scan has ended: what was shown before it.
    struct Shown {
        QString summary;
        std::optional<QString> icon;
    };
    std::optional<Shown> shownBeforeScan_;
    QString iconDescription_;
};

}  // namespace lumivane
