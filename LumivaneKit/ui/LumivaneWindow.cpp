#include "LumivaneKit/ui/LumivaneWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "LumivaneKit/state/LumivaneViewModel.h"
#include "LumivaneKit/ui/ClientDictionarySheet.h"
#include "LumivaneKit/ui/DevariVuderWorkspaceView.h"
#include "LumivaneKit/ui/DropZoneView.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/RevisionDiffView.h"
#include "LumivaneKit/ui/ScanningOverlay.h"
#include "LumivaneKit/ui/StudioHeaderBar.h"
#include "LumivaneKit/ui/InteractiveIssueTimeline.h"
#include "LumivaneKit/ui/ToastView.h"
#include "LumivaneKit/ui/WatchFolderDashboardView.h"

namespace lumivane {
namespace {

/// The window's content: a column of header, hairline and working area on the canvas.
class WindowContent : public QWidget {
public:
    explicit WindowContent(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), LVTheme::canvas());
    }
};

/// The content of the client brand list sheet. `dialog.reject()` dismisses the sheet.
QWidget* makeSheetContent(LumivaneViewModel& vm, QDialog& dialog) { return new ClientDictionarySheet(vm, &dialog); }

}  // namespace

// ---- Working area -------------------------------------------------------------------------

WorkingArea::WorkingArea(LumivaneViewModel& vm, QWidget* parent) : QWidget(parent), vm_(vm) {
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    connect(&vm_, &LumivaneViewModel::monitorModeChanged, this, &WorkingArea::showPage);
    showPage();
}

WorkingArea::Page WorkingArea::pageFor(WorkspaceMonitorMode mode) {
    switch (mode.value()) {
        case WorkspaceMonitorMode::watchFolder: return Page::watchDashboard;
        case WorkspaceMonitorMode::revisionDiff: return Page::revisionDiff;
        case WorkspaceMonitorMode::qcInspector:
        case WorkspaceMonitorMode::gammaSimulator:
        case WorkspaceMonitorMode::audioScope: return Page::dropZone;
    }
    return Page::dropZone;
}

QWidget* WorkingArea::currentPage() const { return stack_->currentWidget(); }

QWidget* WorkingArea::pageWidget(Page page) {
    switch (page) {
        case Page::dropZone:
            if (dropZone_ == nullptr) {
                dropZone_ = new DropZoneView(vm_, this);
                stack_->addWidget(dropZone_);
            }
            return dropZone_;
        case Page::revisionDiff:
            if (revisionDiff_ == nullptr) {
                revisionDiff_ = new RevisionDiffView(vm_, this);
                stack_->addWidget(revisionDiff_);
            }
            return revisionDiff_;
        case Page::watchDashboard:
            if (watchDashboard_ == nullptr) {
                watchDashboard_ = new WatchFolderDashboardView(vm_, this);
                stack_->addWidget(watchDashboard_);
            }
            return watchDashboard_;
    }
    return pageWidget(Page::dropZone);
}

void WorkingArea::showPage() { stack_->setCurrentWidget(pageWidget(pageFor(vm_.monitorMode()))); }

// ---- Window -------------------------------------------------------------------------------

LumivaneWindow::LumivaneWindow(LumivaneViewModel& vm, QWidget* parent) : QMainWindow(parent), vm_(vm) {
    setWindowTitle(QString::fromUtf8(title));
    menus_ = LumivaneMenus::install(*this, vm_);

    auto* content = new WindowContent(this);
    content->setMinimumSize(minimumContentSize);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new StudioHeaderBar(vm_, content);
    column->addWidget(header_);
    column->addWidget(new LVDivider(Qt::Horizontal, std::nullopt, content));
    workspace_ = new DevariVuderWorkspaceView(vm_, content);
    workingArea_ = workspace_->landingArea();
    column->addWidget(workspace_, 1);
    setCentralWidget(content);

    // Above the column: the overlay, then the toast over it. The overlay raises itself as
    // the scan goes on; the toast is raised after it each time (these connections come
    // after the overlay's own), so a notice is never dimmed beneath it.
    overlay_ = new ScanningOverlay(vm_, content);
    toast_ = new ToastView(vm_, content);
    toast_->keepClearOf(workspace_->interactiveIssueTimeline());
    const auto keepToastOnTop = [this] { toast_->raise(); };
    connect(&vm_, &LumivaneViewModel::isScanningChanged, toast_, keepToastOnTop);
    connect(&vm_, &LumivaneViewModel::progressChanged, toast_, keepToastOnTop);

    resize(defaultContentSize.width(), defaultContentSize.height() + menuBar()->sizeHint().height());

    connect(&vm_, &LumivaneViewModel::errorMessageChanged, this, &LumivaneWindow::presentError);
    connect(&vm_, &LumivaneViewModel::showClientDictionarySheetChanged, this, &LumivaneWindow::presentSheet);
    presentError();
    presentSheet();
}

LumivaneWindow::~LumivaneWindow() {
    // The alert and the sheet report their dismissal to the view model; not while closing down.
    if (errorAlert_) {
        errorAlert_->disconnect(this);
    }
    if (sheet_) {
        sheet_->disconnect(this);
    }
}

void LumivaneWindow::presentError() {
    const std::optional<QString>& message = vm_.errorMessage();
    if (!message) {
        if (errorAlert_) {
            errorAlert_->close();
        }
        return;
    }
    if (errorAlert_) {
        errorAlert_->setInformativeText(*message);  // a second error replaces the text
        return;
    }
    // Opened with open(), never exec(): a nested event loop would run queued worker
    // results inside this change handler.
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Lumivane Error"),
                                  QStringLiteral("Lumivane Error"), QMessageBox::Ok, this);
    alert->setInformativeText(*message);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // OK, Escape or closing: any dismissal clears the message.
    connect(alert, &QDialog::finished, this, [this] {
        errorAlert_.clear();  // the next error opens a new alert, even before this one is deleted
        vm_.setErrorMessage(std::nullopt);
    });
    errorAlert_ = alert;
    alert->open();
}

void LumivaneWindow::presentSheet() {
    if (!vm_.showClientDictionarySheet()) {
        if (sheet_) {
            sheet_->reject();
        }
        return;
    }
    if (sheet_) {
        return;
    }
    auto* dialog = new QDialog(this);
    dialog->setWindowTitle(QStringLiteral("Client Names / Brand List"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, LVTheme::canvas());
    dialog->setPalette(palette);
    dialog->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(makeSheetContent(vm_, *dialog));
    // Dismissing the sheet in any way lowers the flag.
    connect(dialog, &QDialog::finished, this, [this] {
        sheet_.clear();
        vm_.setShowClientDictionarySheet(false);
    });
    sheet_ = dialog;
    dialog->open();
}

void LumivaneWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // Closing the one window ends the program, even with the tray item or a watch running.
    QCoreApplication::quit();
}

}  // namespace lumivane
