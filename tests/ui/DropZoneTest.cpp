// The landing page: the drop procedure, the hover state, the picker and the buttons.

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "LumivaneKit/state/SettingsStore.h"
#include "LumivaneKit/ui/DropZoneView.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "UiTestSupport.h"

using namespace lumivane;

namespace {

QUrl fileUrl(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

std::unique_ptr<QMimeData> urls(const QList<QUrl>& list) {
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls(list);
    return mime;
}

class DropZone : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(1420, 840);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    /// Waits until the view model has reacted to a scan request.
    bool scanRequested() {
        return QTest::qWaitFor(
            [&] { return harness.scansStarted > 0 || harness.vm().errorMessage().has_value(); }, 2000);
    }

    test::ShellHarness harness;
    DropZoneView view{harness.vm()};
};

}  // namespace

TEST_F(DropZone, OnlyTheFirstLocalFileOfADropIsScanned) {
    const auto first = harness.writeMovie("a.mov");
    const auto second = harness.writeMovie("b.mov");
    const auto third = harness.writeMovie("c.mov");
    const auto mime = urls({QUrl(QStringLiteral("https://example.com/x.mov")),
                            QUrl(QStringLiteral("file://otherhost/x.mov")), fileUrl(first), fileUrl(second),
                            fileUrl(third)});
    EXPECT_TRUE(DropZoneView::handleDrop(mime.get(), harness.vm()));
    EXPECT_EQ(harness.scansStarted, 0) << "the scan starts from the event loop, not inside the drop";
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.scansStarted > 0; }, 2000));
    QTest::qWait(20);
    EXPECT_EQ(harness.scannedMovies(), std::vector<std::filesystem::path>{first});
}

TEST_F(DropZone, DropsWithoutALocalFileAreRefused) {
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
    };
    const Case cases[] = {
        {"plain text", [](QMimeData& m) { m.setText(QStringLiteral("/tmp/a.mov")); }},
        {"web URL only", [](QMimeData& m) { m.setUrls({QUrl(QStringLiteral("http://h/a.mov"))}); }},
        {"nothing", [](QMimeData&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData mime;
        c.fill(mime);
        EXPECT_FALSE(DropZoneView::handleDrop(&mime, harness.vm()));
    }
    QTest::qWait(30);
    EXPECT_EQ(harness.scansStarted, 0);
    EXPECT_FALSE(harness.vm().errorMessage().has_value());
    EXPECT_FALSE(DropZoneView::handleDrop(nullptr, harness.vm()));
}

TEST_F(DropZone, AFolderOrANonMovieReachesTheScanUnchecked) {
    test::TempDir folder;
    const auto folderMime = urls({fileUrl(folder.path())});
    EXPECT_EQ(DropZoneView::firstDroppedFile(folderMime.get()), folder.path());
    EXPECT_TRUE(DropZoneView::handleDrop(folderMime.get(), harness.vm()));
    EXPECT_TRUE(scanRequested()) << "the view model decides about a folder, not the drop";

    const auto notes = harness.writeMovie("notes.txt");
    EXPECT_TRUE(DropZoneView::handleDrop(urls({fileUrl(notes)}).get(), harness.vm()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !harness.scannedMovies().empty(); }, 2000));
    EXPECT_EQ(harness.scannedMovies().back(), notes);
}

TEST_F(DropZone, HoverRestylesTheTargetAndADropScans) {
    const auto movie = harness.writeMovie("spot.mov");
    QWidget* target = view.dropTarget();
    const QPoint inside(12, target->height() / 2);
    const auto fillAt = [&] { return target->grab().toImage().pixelColor(inside); };
    const QColor idle = fillAt();
    EXPECT_NEAR(idle.redF(), LVTheme::surface().redF(), 0.01);

    auto mime = urls({fileUrl(movie)});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(view.isDropTargeted());
    const QColor hovered = fillAt();
    EXPECT_GT(hovered.blueF(), idle.blueF() + 0.05) << "the fill turns to the accent at 0.12";

    QDragLeaveEvent leave;
    QApplication::sendEvent(target, &leave);
    EXPECT_FALSE(view.isDropTargeted());
    EXPECT_EQ(fillAt(), idle);

    QMimeData text;
    text.setText(QStringLiteral("not a file"));
    QDragEnterEvent textEnter(QPoint(100, 100), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &textEnter);
    EXPECT_FALSE(view.isDropTargeted()) << "text does not light the target";

    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_FALSE(view.isDropTargeted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !harness.scannedMovies().empty(); }, 2000));
    EXPECT_EQ(harness.scannedMovies().front(), movie);
}

TEST_F(DropZone, PickerListsTheSixDeliveryTargets) {
    QStringList labels;
    for (int index = 0; index < view.presetPicker()->count(); ++index) {
        labels << view.presetPicker()->itemText(index);
    }
    EXPECT_EQ(labels, (QStringList{
                          "YouTube / Web (-14 LUFS ±1.5 · -1 dBTP)",
                          "Meta / TikTok Ads (-14 LUFS ±1.5 · -1 dBTP)",
                          "US Broadcast (ATSC A/85) (-24 LUFS ±1.0 · -2 dBTP)",
                          "EU Broadcast (EBU R128) (-23 LUFS ±1.0 · -1 dBTP)",
                          "Netflix / Streaming (-27 LUFS ±2.0 · -2 dBTP)",
                          "Podcast / Stereo Web (-16 LUFS ±1.5 · -1 dBTP)",
                      }));
    EXPECT_EQ(view.presetPicker()->currentIndex(), 0);
}

TEST_F(DropZone, PickedPresetIsUsedAtOnceButNotSaved) {
    ScanConfiguration saved = harness.vm().config();
    saved.preset = DeliveryPreset::podcast;
    harness.vm().setConfig(saved);
    harness.vm().persistSettings();
    SettingsStore::waitForBackgroundSaves();
    const std::filesystem::path settings = harness.configHome() / "Lumivane" / "settings.json";
    ASSERT_TRUE(std::filesystem::exists(settings));
    const auto before = std::filesystem::last_write_time(settings);
    std::ifstream beforeFile(settings);
    const std::string beforeText((std::istreambuf_iterator<char>(beforeFile)), std::istreambuf_iterator<char>());
    EXPECT_EQ(view.presetPicker()->currentIndex(), 5) << "the picker follows the configuration";

    emit view.presetPicker()->activated(3);
    EXPECT_EQ(harness.vm().config().preset, DeliveryPreset::euBroadcast);

    SettingsStore::waitForBackgroundSaves();
    std::ifstream afterFile(settings);
    const std::string afterText((std::istreambuf_iterator<char>(afterFile)), std::istreambuf_iterator<char>());
    EXPECT_EQ(afterText, beforeText);
    EXPECT_EQ(std::filesystem::last_write_time(settings), before);
    ViewModelDependencies next;
    next.auditionEngine = std::make_unique<test::StandInAuditionEngine>();
    LumivaneViewModel nextStart(std::move(next));
    EXPECT_EQ(nextStart.config().preset, DeliveryPreset::podcast) << "the next start shows the saved preset";
}

TEST_F(DropZone, ButtonsCallTheirActionsAndTheClientListShowsItsCount) {
    EXPECT_EQ(view.clientListButton()->text(), "Client Names / Brand List");
    ScanConfiguration config = harness.vm().config();
    config.clientProperNouns = {"Rafael Dunmore", "Ostrel", "Lumivane", "Kettlebrook", "Marisol Vey"};
    harness.vm().setConfig(config);
    EXPECT_EQ(view.clientListButton()->text(), "Client List (5)");

    view.clientListButton()->click();
    EXPECT_TRUE(harness.vm().showClientDictionarySheet());
    view.chooseFileButton()->click();
    EXPECT_EQ(harness.dialogTitles, QStringList{"Choose Video Export to Pre-Flight Check"});
    view.demoButton()->click();
    EXPECT_TRUE(harness.vm().isScanning());
    EXPECT_EQ(harness.vm().progress().phase, "Generating synthetic commercial test export with planted defects...");
    harness.vm().cancelScan();
}
