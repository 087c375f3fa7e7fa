/*
 * Shows the scan state in a tray icon, its menu and a small drop window, and passes dropped files
 * and menu choices to callbacks. A drop is filtered by file extension in the view, then queued to
 * the controller, which switches to the scanning look before it calls out. A finished report
 * replaces that look with its own summary and icon, while a refused scan brings back what was
 * shown before. Installation happens once; when the tray probe says no, the callbacks are kept but
 * no menu, tray icon or drop window is made, and the methods that touch those check for it.
 */
#include "LumivaneKit/automation/MenuBarDropController.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <utility>

#include "LumivaneKit/automation/DesktopNotifications.h"
#include "LumivaneKit/model/TextFormat.h"

namespace lumivane {
namespace {

constexpr const char* installDescription = "Lumivane Pre-Flight QC";
constexpr const char* laterDescription = "Lumivane";

QString hideDropWindowText() { return QStringLiteral("Hide Drop Window"); }
QString showDropWindowText() { return QStringLiteral("Show Drop Window"); }

std::string lowered(std::string text) {
    // The unsigned char parameter matters: a byte above 127 passed as a negative char is undefined
    // behaviour for tolower.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

// ---- Drop window ------------------------------------------------------------------------------

StatusBarDropView::StatusBarDropView(StatusItemLook look, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      look_(std::move(look)),
      symbol_(QString::fromUtf8(MenuBarDropController::idleIcon)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // A helper window: closing it, or it being the last one left, never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Lumivane Drop Target"));
    setFixedSize(side, side);
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
}

// Entries are lower case and have no dot, the form the lookup brings a file's extension to.
const std::set<std::string>& StatusBarDropView::allowedExts() {
    static const std::set<std::string> extensions{"mov", "mp4", "m4v", "mxf"};
    return extensions;
}

std::optional<std::filesystem::path> StatusBarDropView::extractVideoURL(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) {
        return std::nullopt;
    }
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) {
            continue;
        }
        // Encodes the name the way Qt does for file system calls, so the path holds the bytes the
        // system expects.
        const std::filesystem::path file(QFile::encodeName(url.toLocalFile()).toStdString());
        std::string extension = file.extension().string();
        if (!extension.empty()) {
            extension.erase(0, 1);
        }
        if (allowedExts().count(lowered(extension)) > 0) {
            return file;
        }
    }
    return std::nullopt;
}

void StatusBarDropView::setSymbol(const QString& name) {
    if (symbol_ != name) {
        symbol_ = name;
        update();
    }
}

void StatusBarDropView::paintEvent(QPaintEvent*) {
    // Calling an empty function object would throw, so a look without a painter leaves the window
    // blank.
    if (!look_.paintDropWindow) {
        return;
    }
    QPainter painter(this);
    look_.paintDropWindow(painter, QRectF(rect()), symbol_, dragAccepted_);
}

void StatusBarDropView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (onClick) {
        onClick();
    }
}

void StatusBarDropView::dragEnterEvent(QDragEnterEvent* event) {
    // The verdict is kept for the move events that follow and for painting, so the file list is
    // not parsed again at each pointer movement.
    dragAccepted_ = extractVideoURL(event->mimeData()).has_value();
    if (dragAccepted_) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    update();
}

void StatusBarDropView::dragMoveEvent(QDragMoveEvent* event) {
    if (dragAccepted_) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void StatusBarDropView::dropEvent(QDropEvent* event) {
    dragAccepted_ = false;
    update();
    // Decided from the drop's own data, not from the flag, which was just cleared to end the
    // highlight.
    const auto file = extractVideoURL(event->mimeData());
    if (!file) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (onFileDropped) {
        onFileDropped(*file);
    }
}

// ---- Controller -------------------------------------------------------------------------------

MenuBarDropController::MenuBarDropController(QObject* parent)
    : MenuBarDropController([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, parent) {}

MenuBarDropController::MenuBarDropController(TrayProbe probe, QObject* parent)
    : QObject(parent), probe_(std::move(probe)) {}

MenuBarDropController::~MenuBarDropController() {
    // The drop window is a top-level window of its own; the menu has no parent widget.
    delete dropView_.data();
    delete menu_;
}

// Only the first call counts, and callbacks given later are ignored. They are stored before the
// tray is probed, so the menu and drop handlers can still reach them when there is no tray.
void MenuBarDropController::install(std::function<void(const std::filesystem::path&)> onDropFile,
                                    std::function<void()> onOpenWindow, std::function<void()> onOpenFilePanel,
                                    StatusItemLook look) {
    if (installed_) {
        return;
    }
    installed_ = true;
    onDropFile_ = std::move(onDropFile);
    onOpenWindow_ = std::move(onOpenWindow);
    onOpenFilePanel_ = std::move(onOpenFilePanel);
    look_ = std::move(look);
    if (!probe_ || !probe_()) {
        return;  // no tray: a status item without a button
    }

    // The menu keeps its actions for good; only the summary's text follows lastSummary
    // (tray hosts read the menu over the bus, and a menu rebuilt while it opens misbehaves).
    menu_ = new QMenu;
    QAction* title = menu_->addAction(QStringLiteral("Lumivane Pre-Flight QC"));
    title->setEnabled(false);
    // Takes whatever summary was set before installation.
    summaryAction_ = menu_->addAction(lastSummary_);
    summaryAction_->setEnabled(false);
    menu_->addSeparator();
    connect(menu_->addAction(QStringLiteral("Open Lumivane Window")), &QAction::triggered, this,
            &MenuBarDropController::menuOpenWindow);
    connect(menu_->addAction(QStringLiteral("Scan Video Export…")), &QAction::triggered, this,
            &MenuBarDropController::menuOpenFilePanel);
    dropWindowAction_ = menu_->addAction(hideDropWindowText());
    connect(dropWindowAction_, &QAction::triggered, this, [this] {
        if (!dropView_) {
            return;
        }
        // The label is read back from the window's state after the change, so it names what the
        // next click will do.
        dropView_->setVisible(!dropView_->isVisible());
        dropWindowAction_->setText(dropView_->isVisible() ? hideDropWindowText() : showDropWindowText());
    });
    menu_->addSeparator();
    QAction* quit = menu_->addAction(QStringLiteral("Quit Lumivane"));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(quit, &QAction::triggered, this, [] { QCoreApplication::quit(); });

    tray_ = new QSystemTrayIcon(this);
    tray_->setToolTip(QString::fromUtf8(toolTip));
    tray_->setContextMenu(menu_);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A context-menu request is left out because the tray opens its menu for that by itself.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::MiddleClick) {
            // Queued so that the menu opens after the tray's signal has returned.
            QMetaObject::invokeMethod(this, &MenuBarDropController::handleStatusClick, Qt::QueuedConnection);
        }
    });

    auto* view = new StatusBarDropView(look_);
    dropView_ = view;
    // The queued calls belong to the application object and may run after the controller is gone;
    // the guarded pointer then reads null and they do nothing.
    const QPointer<MenuBarDropController> self(this);
    // Both act from the event loop, after the press or the drop has returned.
    view->onFileDropped = [self](const std::filesystem::path& file) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, file] {
                if (self) {
                    self->onDropped(file);
                }
            },
            Qt::QueuedConnection);
    };
    view->onClick = [self] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self) {
                    self->handleStatusClick();
                }
            },
            Qt::QueuedConnection);
    };
    // Comes after both the tray icon and the drop window exist, since it updates the two together,
    // and before show() so the tray never appears without its icon set.
    setIcon(QString::fromUtf8(idleIcon), QString::fromUtf8(installDescription));
    tray_->show();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Places the window 16 pixels in from the top right corner. With an area 1920 wide
        // starting at 0, right() is 1919, so x is 1903 minus the side.
        view->move(area.right() - StatusBarDropView::side - 16, area.top() + 16);
    }
    view->show();
}

// The scanning state is set before the callbacks run; one that reports a result or a refusal
// straight away would otherwise have its display overwritten.
void MenuBarDropController::onDropped(const std::filesystem::path& file) {
    setScanning(true);
    if (onOpenWindow_) {
        onOpenWindow_();
    }
    if (onDropFile_) {
        onDropFile_(file);
    }
}

void MenuBarDropController::setIcon(const QString& name, const QString& description) {
    if (tray_ == nullptr) {
        return;  // no button: the icon step is skipped
    }
    // Remembered so that the start of a scan can record which icon to bring back. Without a tray
    // it stays as it was.
    iconName_ = name;
    iconDescription_ = description;
    tray_->setIcon(look_.icon ? look_.icon(name) : QIcon());
    if (dropView_) {
        dropView_->setSymbol(name);
        dropView_->setAccessibleName(description);
    }
}

// May be called before installation or without a tray: the text is kept, and a menu built later
// starts with it.
void MenuBarDropController::setLastSummary(QString summary) {
    lastSummary_ = std::move(summary);
    if (summaryAction_ != nullptr) {
        summaryAction_->setText(lastSummary_);
    }
}

void MenuBarDropController::setScanning(bool scanning) {
    if (scanning) {
        // Only the first call of a scan takes the snapshot. A second drop during scanning would
        // otherwise save the scanning text and icon, and a refusal would then restore those.
        if (!shownBeforeScan_) {
            shownBeforeScan_ = Shown{lastSummary_, iconName_};
        }
        setIcon(QString::fromUtf8(scanningIcon), QString::fromUtf8(laterDescription));
        setLastSummary(QString::fromUtf8(scanningSummary));
    } else {
        // Once the snapshot is gone, a late refusal changes nothing. The summary text is left as
        // it stands here.
        shownBeforeScan_.reset();
        setIcon(QString::fromUtf8(idleIcon), QString::fromUtf8(laterDescription));
    }
}

void MenuBarDropController::scanRefused() {
    if (!shownBeforeScan_) {
        return;
    }
    // Takes the snapshot and empties it in one step, so a repeated refusal returns early.
    const Shown before = *std::exchange(shownBeforeScan_, std::nullopt);
    setLastSummary(before.summary);
    // No icon was recorded if none had been set, as happens without a tray.
    if (before.icon) {
        setIcon(*before.icon, QString::fromUtf8(laterDescription));
    }
}

// Critical findings win over warnings. Two critical and five warnings give "2 Critical Alerts"
// with the warnings unmentioned; none and three give "3 Warnings"; none of either passes, even if
// the report lists issues of another kind.
MenuBarDropController::Status MenuBarDropController::statusFor(const ScanReport& report) {
    const QString fileName = QString::fromStdString(report.mediaInfo.fileName);
    if (report.criticalCount() >= 1) {
        return {QStringLiteral("🚨 ") + fileName + QStringLiteral(" — ") + QString::number(report.criticalCount()) +
                    QStringLiteral(" Critical Alerts"),
                QStringLiteral("exclamationmark.octagon.fill")};
    }
    if (report.warningCount() == 0) {
        return {QStringLiteral("✅ ") + fileName + QStringLiteral(" — Passed QC"), QStringLiteral("checkmark.seal.fill")};
    }
    return {QStringLiteral("⚠️ ") + fileName + QStringLiteral(" — ") + QString::number(report.warningCount()) +
                QStringLiteral(" Warnings"),
            QStringLiteral("exclamationmark.triangle.fill")};
}

void MenuBarDropController::updateStatus(const ScanReport& report) {
    // The scan has ended with a result, so the earlier display must no longer be restorable.
    shownBeforeScan_.reset();
    const Status status = statusFor(report);
    setLastSummary(status.summary);
    setIcon(status.icon, QString::fromUtf8(laterDescription));
}

// Chooses among the same three outcomes as the tray status, but words them for a notification with
// a separate title and body.
WatchFolderAlerts::NotificationContent MenuBarDropController::quickNotificationFor(const ScanReport& report) {
    const std::string& fileName = report.mediaInfo.fileName;
    std::string issues;
    // At most the first two issues, in report order. Five issues give two entries with one
    // separator, one gives a single entry, and none leaves the text empty.
    const std::size_t shown = std::min<std::size_t>(2, report.issues.size());
    for (std::size_t index = 0; index < shown; ++index) {
        if (index > 0) issues += " \xC2\xB7 ";
        issues += report.issues[index].timecode + " " + report.issues[index].title;
    }
    WatchFolderAlerts::NotificationContent content;
    // A fresh identifier per report keeps a new result from replacing the notification of an
    // earlier one.
    content.identifier = Uuid::random().uuidString();
    if (report.criticalCount() >= 1) {
        content.title = "\xF0\x9F\x9A\xA8 " + std::to_string(report.criticalCount()) + " Critical Glitches Caught";
        content.body = fileName + ": " + issues;
    } else if (report.warningCount() == 0) {
        content.title = "\xE2\x9C\x85 " + fileName + " Passed QC";
        // The pointer comes from a temporary string, which lives until the whole call has
        // finished, long enough for the formatting.
        content.body = formatText("%.1f LUFS \xC2\xB7 %s \xC2\xB7 0 defects detected.",
                                  report.audioSummary.integratedLUFS,
                                  report.mediaInfo.colorMetadata.nclcTripletString().c_str());
    } else {
        content.title = "\xE2\x9A\xA0\xEF\xB8\x8F " + std::to_string(report.warningCount()) + " Warnings in " + fileName;
        content.body = issues;
    }
    return content;
}

void MenuBarDropController::postQuickNotification(const ScanReport& report) {
    // One poster for the process, made on first use and kept (it caches the server's answer).
    static SessionBusNotifications* poster = [] {
        auto* made = new SessionBusNotifications(QCoreApplication::instance());
        made->requestNotificationPermission();
        return made;
    }();
    if (poster->canPostNotifications()) {
        poster->post(quickNotificationFor(report));
    }
}

void MenuBarDropController::handleStatusClick() {
    if (menu_ == nullptr) {
        return;
    }
    // Brings the menu entry in line with the stored summary just before it is seen.
    summaryAction_->setText(lastSummary_);
    if (dropView_ && dropView_->isVisible()) {
        // Opens along the lower edge of the drop window; if that is hidden, the pointer's position
        // serves instead. popup() returns at once and does not wait for a choice.
        menu_->popup(dropView_->mapToGlobal(QPoint(0, dropView_->height())));
    } else {
        menu_->popup(QCursor::pos());
    }
}

void MenuBarDropController::menuOpenWindow() {
    if (onOpenWindow_) {
        onOpenWindow_();
    }
}

// The window is opened first, so it has been asked for by the time the file panel callback runs.
void MenuBarDropController::menuOpenFilePanel() {
    if (onOpenWindow_) {
        onOpenWindow_();
    }
    if (onOpenFilePanel_) {
        onOpenFilePanel_();
    }
}

}  // namespace lumivane
