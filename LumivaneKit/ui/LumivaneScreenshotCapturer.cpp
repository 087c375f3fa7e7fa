#include "LumivaneKit/ui/LumivaneScreenshotCapturer.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "LumivaneKit/state/LumivaneViewModel.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/LumivaneWindow.h"

namespace lumivane {
namespace {

/// The size the tour gives the window: the whole client area, in-window menu bar included.
constexpr QSize tourWindowSize{1420, 880};

/// One stop of the tour: an action, then either a pause or a poll.
struct TourStep {
    std::function<void()> action;
    int pauseMs = 0;
    /// Above 0: poll up to this many cycles until `until` holds, instead of the pause.
    int pollCycles = 0;
    std::function<bool()> until;
};

TourStep pauseAfter(std::function<void()> action, int pauseMs) { return {std::move(action), pauseMs, 0, {}}; }

TourStep pollAfter(std::function<void()> action, int cycles, std::function<bool()> until) {
    return {std::move(action), 0, cycles, std::move(until)};
}

/// Runs the steps one after another from the event loop. It deletes itself after calling
/// `finished`; as a child of the application it also goes when the application goes
/// before that deletion has run (`finished` may end the event loop).
class TourRun : public QObject {
public:
    TourRun(LumivaneViewModel& vm, std::function<void()> finished, double timeScale)
        : QObject(QCoreApplication::instance()), vm_(&vm), finished_(std::move(finished)), timeScale_(timeScale) {
        // Nobody sits at the window to read an alert: each error it would show is also
        // written to the standard error stream.
        connect(&vm, &LumivaneViewModel::errorMessageChanged, this, [this] {
            if (vm_ && vm_->errorMessage()) {
                std::fprintf(stderr, "Lumivane Error: %s\n", vm_->errorMessage()->toLocal8Bit().constData());
            }
        });
    }

    void start(std::vector<TourStep> steps) {
        steps_ = std::move(steps);
        QTimer::singleShot(0, this, [this] { runNext(); });
    }

private:
    int scaled(int milliseconds) const {
        return std::max(0, static_cast<int>(std::lround(milliseconds * timeScale_)));
    }

    void after(int milliseconds, void (TourRun::*next)()) {
        QTimer::singleShot(scaled(milliseconds), Qt::PreciseTimer, this, [this, next] { (this->*next)(); });
    }

    void runNext() {
        // Without the view model there is nothing left to show or to photograph.
        if (next_ == steps_.size() || vm_.isNull()) {
            finish();
            return;
        }
        const TourStep& step = steps_[next_];
        if (step.action) {
            step.action();
        }
        if (step.pollCycles > 0) {
            cycle_ = 0;
            after(LumivaneScreenshotCapturer::pollPeriodMs, &TourRun::pollOnce);
        } else {
            ++next_;
            after(step.pauseMs, &TourRun::runNext);
        }
    }

    void pollOnce() {
        const TourStep& step = steps_[next_];
        ++cycle_;
        if (vm_.isNull() || cycle_ >= step.pollCycles || step.until()) {
            ++next_;
            runNext();
            return;
        }
        after(LumivaneScreenshotCapturer::pollPeriodMs, &TourRun::pollOnce);
    }

    void finish() {
        std::function<void()> finished = std::move(finished_);
        deleteLater();
        if (finished) {
            finished();
        }
    }

    QPointer<LumivaneViewModel> vm_;
    std::function<void()> finished_;
    double timeScale_;
    std::vector<TourStep> steps_;
    std::size_t next_ = 0;
    int cycle_ = 0;
};

/// Brings the widget's layout up to date, then draws it with its children into a
/// transparent ARGB image at its device pixel ratio. Null for an empty size.
QImage renderWidget(QWidget& widget) {
    widget.ensurePolished();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout* layout = widget.layout()) {
        layout->activate();
    }
    const QSize size = widget.size();
    if (size.width() <= 0 || size.height() <= 0) {
        return {};
    }
    const qreal ratio = widget.devicePixelRatioF();
    QImage image(QSize(static_cast<int>(std::lround(size.width() * ratio)),
                       static_cast<int>(std::lround(size.height() * ratio))),
                 QImage::Format_ARGB32);
    if (image.isNull()) {
        return {};
    }
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

/// Encodes the image as PNG and replaces the file with it. An encoding failure writes
/// nothing; a write failure leaves the old file as it was.
void writePng(const QImage& image, const QString& file) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        return;
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return;
    }
    out.commit();
}

/// Step 2 of the tour: the first window dark, 1420 x 880, centred, in front and active.
void prepareWindow() {
    const QList<QWidget*> windows = LumivaneScreenshotCapturer::applicationWindows();
    if (windows.isEmpty()) {
        return;
    }
    QWidget* window = windows.first();
    window->setPalette(LVTheme::palette());
    if (window->isMaximized() || window->isFullScreen() || window->isMinimized()) {
        window->showNormal();
    }
    window->resize(tourWindowSize);
    if (QScreen* screen = window->screen()) {
        QRect frame = window->frameGeometry();
        frame.setSize(frame.size() - window->geometry().size() + tourWindowSize);
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

std::optional<QCIssue> LumivaneScreenshotCapturer::findingToSelect(const std::optional<ScanReport>& report) {
    if (!report || report->issues.empty()) {
        return std::nullopt;
    }
    for (const QCIssue& issue : report->issues) {
        if (issue.category == QCCategory::titleTypo) {
            return issue;
        }
    }
    return report->issues.front();
}

QList<QWidget*> LumivaneScreenshotCapturer::applicationWindows() {
    // The platform's list of windows is in the order they were made; map each to its widget.
    QList<QWidget*> widgets;
    const QWidgetList topLevels = QApplication::topLevelWidgets();
    for (QWindow* handle : QGuiApplication::topLevelWindows()) {
        for (QWidget* widget : topLevels) {
            if (widget->windowHandle() == handle && widget->windowType() == Qt::Window) {
                widgets.append(widget);
            }
        }
    }
    // Windows never shown have no platform window yet; they come last.
    for (QWidget* widget : topLevels) {
        if (widget->windowType() == Qt::Window && widget->windowHandle() == nullptr) {
            widgets.append(widget);
        }
    }
    return widgets;
}

void LumivaneScreenshotCapturer::saveWindowPNG(const QString& file) {
    const QList<QWidget*> windows = applicationWindows();
    QWidget* window = nullptr;
    for (QWidget* candidate : windows) {
        if (candidate->isVisible()) {
            window = candidate;
            break;
        }
    }
    if (window == nullptr && !windows.isEmpty()) {
        window = windows.first();
    }
    if (window == nullptr) {
        return;
    }
    const QImage rendered = renderWidget(*window);
    if (rendered.isNull()) {
        return;
    }
    // Opaque everywhere: what the window leaves transparent shows the surface colour.
    QImage picture(rendered.size(), QImage::Format_RGB32);
    if (picture.isNull()) {
        return;
    }
    picture.fill(QColor::fromRgbF(surfaceRed, surfaceGreen, surfaceBlue));
    {
        QPainter painter(&picture);
        painter.drawImage(QRect(QPoint(0, 0), rendered.size()), rendered);
    }
    writePng(picture, file);
}

void LumivaneScreenshotCapturer::saveSheetPNG(const QString& file) {
    QDialog* sheet = nullptr;
    for (QWidget* window : applicationWindows()) {
        if (auto* main = qobject_cast<LumivaneWindow*>(window); main != nullptr && main->sheet() != nullptr) {
            sheet = main->sheet();
            break;
        }
    }
    if (sheet == nullptr) {
        return;
    }
    const QImage rendered = renderWidget(*sheet);
    if (rendered.isNull()) {
        return;
    }
    writePng(rendered, file);
}

void LumivaneScreenshotCapturer::captureAll(LumivaneViewModel& vm, const QString& outputDirectory,
                                            std::function<void()> finished,
                                            ScreenshotTourPacing pacing) {
    const QDir folder(QFileInfo(outputDirectory).absoluteFilePath());
    const QPointer<LumivaneViewModel> model(&vm);
    auto window = [folder](const char* name) {
        return [file = folder.filePath(QString::fromLatin1(name))] { saveWindowPNG(file); };
    };
    auto sheet = [folder](const char* name) {
        return [file = folder.filePath(QString::fromLatin1(name))] { saveSheetPNG(file); };
    };

    std::vector<TourStep> steps;
    // 1. The folder with its parents; an existing one is fine, a failure only loses the pictures.
    steps.push_back(pauseAfter([folder] { QDir().mkpath(folder.absolutePath()); }, 350));
    steps.push_back(pauseAfter(prepareWindow, 450));
    steps.push_back(pauseAfter(window("01-dropzone.png"), 0));
    steps.push_back(pollAfter([model] { model->loadAndScanDemoExport(); }, scanPollCycles,
                              [model] { return !model->isScanning() && model->report().has_value(); }));
    steps.push_back(pauseAfter(
        [model] {
            if (std::optional<QCIssue> finding = findingToSelect(model->report())) {
                model->selectIssue(*finding);
            }
        },
        750));
    steps.push_back(pauseAfter(window("02-qc-inspector.png"), 0));
    steps.push_back(pauseAfter(
        [model] {
            model->setMonitorMode(WorkspaceMonitorMode::gammaSimulator);
            model->setGammaSplitPosition(0.5);
            model->seek(2.2);
        },
        750));
    steps.push_back(pauseAfter(window("03-gamma-simulator.png"), 0));
    steps.push_back(pauseAfter([model] { model->setMonitorMode(WorkspaceMonitorMode::audioScope); }, 550));
    steps.push_back(pauseAfter(window("04-audio-scope.png"), 0));
    steps.push_back(pollAfter(
        [model] {
            model->setMonitorMode(WorkspaceMonitorMode::revisionDiff);
            model->setToastMessage(std::nullopt);
            model->runDemoRevisionDiff();
        },
        diffPollCycles, [model] { return !model->isDiffing() && model->diffReport().has_value(); }));
    steps.push_back(pauseAfter(nullptr, 900));
    steps.push_back(pauseAfter(window("06-revision-diff.png"), 0));
    steps.push_back(pauseAfter(
        [model] {
            model->setToastMessage(std::nullopt);
            model->setMonitorMode(WorkspaceMonitorMode::watchFolder);
        },
        700));
    steps.push_back(pauseAfter(window("07-watch-folder.png"), 0));
    steps.push_back(pauseAfter(
        [model] {
            model->setMonitorMode(WorkspaceMonitorMode::qcInspector);
            model->setShowClientDictionarySheet(true);
        },
        900));
    steps.push_back(pauseAfter(sheet("08-client-brand-list.png"), 0));
    steps.push_back(pauseAfter([model] { model->setShowClientDictionarySheet(false); }, 300));

    auto* run = new TourRun(vm, std::move(finished), pacing.timeScale);
    run->start(std::move(steps));
}

}  // namespace lumivane
