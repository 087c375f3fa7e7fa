#pragma once
// The one window: the header bar, a hairline, and the working area below it, with the
// scanning overlay and the toast above them. It presents the "Lumivane Error" alert while
// the view model holds an error and the client brand list sheet while its flag is set,
// both modal to this window. Closing it ends the program, whatever else still runs.
//
// Main thread only.

#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QSize>

#include "LumivaneKit/state/WorkspaceMonitorMode.h"
#include "LumivaneKit/ui/LumivaneMenus.h"

class QStackedLayout;

namespace lumivane {

class DevariVuderWorkspaceView;
class LumivaneViewModel;
class ScanningOverlay;
class StudioHeaderBar;
class ToastView;

/// The area below the header: the page of the current state. While no report is loaded
/// the page follows monitorMode; the workspace takes this place once a report is shown.
class WorkingArea : public QWidget {
    Q_OBJECT
public:
    enum class Page { dropZone, revisionDiff, watchDashboard };

    explicit WorkingArea(LumivaneViewModel& vm, QWidget* parent = nullptr);

    /// watchFolder: the watch dashboard; revisionDiff: the revision diff; any other mode:
    /// the drop zone.
    static Page pageFor(WorkspaceMonitorMode mode);
    QWidget* currentPage() const;

private:
    void showPage();
    /// The widget of a page, made on first use. Pages without a view of their own yet
    /// show the drop zone.
    QWidget* pageWidget(Page page);

    LumivaneViewModel& vm_;
    QStackedLayout* stack_ = nullptr;
    QWidget* dropZone_ = nullptr;
    QWidget* revisionDiff_ = nullptr;
    QWidget* watchDashboard_ = nullptr;
};

class LumivaneWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* title = "Lumivane — Video Pre-Flight QC";
    /// Sizes of the area below the menu bar.
    static constexpr QSize defaultContentSize{1420, 880};
    static constexpr QSize minimumContentSize{1120, 720};

    explicit LumivaneWindow(LumivaneViewModel& vm, QWidget* parent = nullptr);
    ~LumivaneWindow() override;

    StudioHeaderBar* header() const { return header_; }
    /// The inspection workspace below the header.
    DevariVuderWorkspaceView* workspace() const { return workspace_; }
    /// The workspace's page while no report is loaded.
    WorkingArea* workingArea() const { return workingArea_; }
    ScanningOverlay* overlay() const { return overlay_; }
    ToastView* toast() const { return toast_; }
    const LumivaneMenus& menus() const { return menus_; }
    /// The error alert while it shows.
    QMessageBox* errorAlert() const { return errorAlert_; }
    /// The sheet dialog while it shows.
    QDialog* sheet() const { return sheet_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void presentError();
    void presentSheet();

    LumivaneViewModel& vm_;
    LumivaneMenus menus_;
    StudioHeaderBar* header_ = nullptr;
    DevariVuderWorkspaceView* workspace_ = nullptr;
    WorkingArea* workingArea_ = nullptr;
    ScanningOverlay* overlay_ = nullptr;
    ToastView* toast_ = nullptr;
    QPointer<QMessageBox> errorAlert_;
    QPointer<QDialog> sheet_;
};

}  // namespace lumivane
