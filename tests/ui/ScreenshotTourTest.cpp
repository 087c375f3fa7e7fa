// The screenshot tour against a view model with stand-in engines, on a fast clock: which
// finding it selects, that it never stops early, the folder and the files it writes, and
// the two picture operations.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/LumivaneScreenshotCapturer.h"
#include "LumivaneKit/ui/LumivaneWindow.h"
#include "state/ViewModelHarness.h"

using namespace lumivane;
using namespace lumivane::test;

namespace {

namespace fs = std::filesystem;

const QStringList tourFiles = {"01-dropzone.png",      "02-qc-inspector.png", "03-gamma-simulator.png",
                               "04-audio-scope.png",   "06-revision-diff.png", "07-watch-folder.png",
                               "08-client-brand-list.png"};

/// The tour's pauses and poll period at a fiftieth: a poll cycle takes 5 ms.
constexpr ScreenshotTourPacing fast{0.02};

/// What the stand-in engines do: the scan's findings, or a scan and a comparison that only
/// end when they are stopped.
struct Script {
    std::vector<QCIssue> findings;
    bool scanNeverEnds = false;
    bool comparisonNeverEnds = false;
};

void waitForStop(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    throw CancellationError();
}

/// A view model whose demo, scan and comparison are stand-ins, and its window.
class TourHarness {
public:
    explicit TourHarness(const Script& script, bool withWindow = true)
        : harness([script](ViewModelEngines& engines) {
              engines.generateDemoMaster = [](const fs::path& movie, bool, std::stop_token) {
                  std::ofstream(movie) << "demo";
              };
              engines.runFullScan = [script](const fs::path& movie, const ScanConfiguration&, const ProgressCallback&,
                                             std::stop_token stop) {
                  if (script.scanNeverEnds) {
                      waitForStop(stop);
                  }
                  return reportFor(movie, script.findings);
              };
              engines.compareRevisions = [script](const fs::path& a, const fs::path& b, const RevisionDiffProgress&,
                                                  std::stop_token stop) {
                  if (script.comparisonNeverEnds) {
                      waitForStop(stop);
                  }
                  RevisionDiffReport report;
                  report.urlA = a;
                  report.urlB = b;
                  report.framesCompared = 10;
                  return report;
              };
          }) {
        if (withWindow) {
            window = std::make_unique<LumivaneWindow>(vm());
            window->show();
        }
    }
    ~TourHarness() {
        window.reset();
        QApplication::processEvents();
    }

    LumivaneViewModel& vm() { return *harness.vm; }

    /// Runs the whole tour into `folder`; false when it did not return in time.
    bool runTour(const QString& folder) {
        bool finished = false;
        LumivaneScreenshotCapturer::captureAll(vm(), folder, [&finished] { finished = true; }, fast);
        return QTest::qWaitFor([&finished] { return finished; }, 30000);
    }

    ViewModelHarness harness;
    std::unique_ptr<LumivaneWindow> window;
};

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

TEST(ScreenshotTour, SelectsTheTypoElseTheFirstFindingElseNothing) {
    // The first finding is the colour-tag one, which the view model itself never selects
    // after a scan; the tour's choice must still win.
    const QCIssue colourTags = finding(QCCategory::gammaShift, 0.0, "Mac Gamma Shift Risk");
    const QCIssue flash = finding(QCCategory::flashFrame, 1.0, "Flash Frame");
    const QCIssue typo = finding(QCCategory::titleTypo, 3.0, "Lower-Third Typo");
    const QCIssue laterTypo = finding(QCCategory::titleTypo, 4.0, "Lower-Third Typo");
    struct Case {
        const char* name;
        std::vector<QCIssue> findings;
        std::optional<Uuid> selected;
    };
    const Case cases[] = {
        {"the first typo, wherever it stands", {colourTags, flash, typo, laterTypo}, typo.id},
        {"no typo: the report's first finding", {colourTags, flash}, colourTags.id},
        {"no findings: nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TourHarness tour({c.findings});
        TempDir shots;
        ASSERT_TRUE(tour.runTour(QString::fromStdString(shots.path().string())));
        ASSERT_TRUE(tour.vm().report().has_value());
        const std::optional<QCIssue>& selected = tour.vm().selectedIssue();
        ASSERT_EQ(selected.has_value(), c.selected.has_value());
        if (c.selected) {
            EXPECT_EQ(selected->id, *c.selected);
        }
    }
}

TEST(ScreenshotTour, AScanAndAComparisonThatNeverEndStillGiveEveryPicture) {
    TourHarness tour({{finding(QCCategory::titleTypo, 1.0)}, true, true});
    TempDir shots;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(tour.runTour(QString::fromStdString(shots.path().string())));
    // Both polls ran their full course: 120 + 160 cycles of 5 ms.
    EXPECT_GE(clock.elapsed(), (120 + 160) * 5 - 20);
    EXPECT_TRUE(tour.vm().isScanning()) << "the tour leaves the scan to the view model";
    EXPECT_EQ(filesIn(QString::fromStdString(shots.path().string())), tourFiles);
}

TEST(ScreenshotTour, MakesMissingParentsOverwritesOldPicturesAndEndsInTheInspector) {
    TourHarness tour({{finding(QCCategory::flashFrame, 1.0)}});
    TempDir scratch;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(scratch.path().string())));
    // A relative folder, taken from the current directory, whose parents are missing; the
    // tour takes it as it is when it starts.
    bool finished = false;
    LumivaneScreenshotCapturer::captureAll(tour.vm(), "renders/qc/shots", [&finished] { finished = true; }, fast);
    ASSERT_TRUE(QDir::setCurrent(previous));
    ASSERT_TRUE(QTest::qWaitFor([&finished] { return finished; }, 30000));
    const QString folder = QString::fromStdString((scratch.path() / "renders/qc/shots").string());
    EXPECT_EQ(filesIn(folder), tourFiles);

    // Run again over the same folder with an old, broken picture in place.
    { std::ofstream(fs::path(folder.toStdString()) / "01-dropzone.png") << "not a picture"; }
    ASSERT_TRUE(tour.runTour(folder));
    EXPECT_EQ(filesIn(folder), tourFiles);
    for (const QString& name : tourFiles) {
        SCOPED_TRACE(name.toStdString());
        const QImage picture(QDir(folder).filePath(name));
        ASSERT_FALSE(picture.isNull());
        if (name.startsWith("08")) {
            EXPECT_EQ(picture.width(), 520);
            EXPECT_TRUE(picture.hasAlphaChannel());
            // Its own canvas, not laid on the surface colour.
            EXPECT_EQ(picture.pixelColor(1, 1).rgba(), LVTheme::canvas().rgba());
        } else {
            EXPECT_EQ(picture.size(), QSize(1420, 880));
            EXPECT_FALSE(picture.hasAlphaChannel());
        }
    }
    EXPECT_EQ(tour.vm().monitorMode(), WorkspaceMonitorMode::qcInspector);
    EXPECT_FALSE(tour.vm().showClientDictionarySheet());
    EXPECT_EQ(tour.window->sheet(), nullptr);
    EXPECT_TRUE(tour.vm().diffReport().has_value());
    // The demo's client name is in the configuration, which is not saved.
    const auto& names = tour.vm().config().clientProperNouns;
    EXPECT_NE(std::find(names.begin(), names.end(), "Rafael Dunmore"), names.end());
    EXPECT_FALSE(fs::exists(tour.harness.home.path() / "Lumivane"));
}

TEST(ScreenshotTour, WithoutAWindowItStillRunsEveryStepAndWritesNoPicture) {
    TourHarness tour({{finding(QCCategory::flashFrame, 1.0)}}, false);
    TempDir scratch;
    const QString folder = QString::fromStdString((scratch.path() / "shots").string());
    ASSERT_TRUE(tour.runTour(folder));
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(filesIn(folder), QStringList());
    EXPECT_TRUE(tour.vm().report().has_value());
    EXPECT_TRUE(tour.vm().diffReport().has_value());
}

TEST(ScreenshotTour, WindowPictureShowsTheSurfaceWhereTheWindowIsTransparent) {
    // A window that paints only its left half and leaves the right half transparent.
    class HalfPainted : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter(this).fillRect(0, 0, width() / 2, height(), Qt::red);
        }
    };
    HalfPainted window;
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.resize(40, 20);
    window.show();
    TempDir scratch;
    const QString file = QString::fromStdString((scratch.path() / "window.png").string());
    LumivaneScreenshotCapturer::saveWindowPNG(file);
    const QImage picture(file);
    ASSERT_FALSE(picture.isNull());
    EXPECT_FALSE(picture.hasAlphaChannel());
    EXPECT_EQ(picture.size(), QSize(40, 20) * window.devicePixelRatio());
    EXPECT_EQ(picture.pixelColor(2, 10), QColor(Qt::red));
    const QColor surface = picture.pixelColor(picture.width() - 2, 10);
    EXPECT_EQ(surface.rgb(), QColor::fromRgbF(0.078, 0.094, 0.129).rgb());
}

TEST(ScreenshotTour, PictureOperationsWriteNothingWithoutAWindowOrASheet) {
    TempDir scratch;
    const QString window = QString::fromStdString((scratch.path() / "window.png").string());
    const QString sheet = QString::fromStdString((scratch.path() / "sheet.png").string());
    ASSERT_TRUE(LumivaneScreenshotCapturer::applicationWindows().isEmpty());
    LumivaneScreenshotCapturer::saveWindowPNG(window);
    LumivaneScreenshotCapturer::saveSheetPNG(sheet);
    EXPECT_FALSE(QFile::exists(window));
    EXPECT_FALSE(QFile::exists(sheet));

    // A window without its sheet open gives a window picture only.
    TourHarness tour({});
    LumivaneScreenshotCapturer::saveSheetPNG(sheet);
    EXPECT_FALSE(QFile::exists(sheet));
}
