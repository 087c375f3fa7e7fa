// The audio scope pane against a view model with stand-in engines: cards judged by the
// report's own preset, what shows without audio, the fixer's buttons through a fix, the
// meters and the graph's seek, and one real fix of a generated quiet movie.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "LumivaneKit/audio/AudioHealthEngine.h"
#include "LumivaneKit/media/MediaInspector.h"
#include "LumivaneKit/ui/AudioLoudnessScopeView.h"
#include "LumivaneKit/ui/LVControls.h"
#include "state/ViewModelHarness.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using test::eventually;
using test::reportFor;
using test::ViewModelHarness;

AudioHealthSummary stereoAudio() {
    AudioHealthSummary audio;
    audio.hasAudio = true;
    audio.integratedLUFS = -15.6;
    audio.shortTermMaxLUFS = -10;
    audio.loudnessRangeLU = 5;
    audio.truePeakdBTP = -1.0;
    audio.leftRMSdBFS = -30;
    audio.rightRMSdBFS = -55.1;
    audio.minPhaseCorrelation = 0.87;
    for (double t : {0.0, 5.0, 10.0}) {
        LoudnessTimelinePoint point;
        point.timeSeconds = t;
        point.momentaryLUFS = -20;
        point.shortTermLUFS = -16;
        point.phaseCorrelation = 0.9;
        audio.timeline.push_back(point);
    }
    return audio;
}

ScanReport reportWithAudio(const fs::path& movie, AudioHealthSummary audio, DeliveryPreset preset) {
    ScanReport report = reportFor(movie);
    report.audioSummary = std::move(audio);
    report.preset = preset;
    return report;
}

void sendMouse(QWidget& widget, QEvent::Type type, double x, Qt::MouseButtons buttons) {
    const QPointF local(x, widget.height() / 2.0);
    QMouseEvent event(type, local, widget.mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

template <class Widget>
Widget* part(QWidget& view, const char* name) {
    auto* widget = view.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

/// The pane on a view model whose loudness fix is a stand-in that can be held.
struct ScopeHarness : ViewModelHarness {
    bool holdFix = false;
    test::Gate gate;
    test::Calls<bool> fixes;  // the inverted-phase switch of each fix
    AudioFixResult answer;
    std::unique_ptr<AudioLoudnessScopeView> view;

    explicit ScopeHarness(const ScanReport& report)
        : ViewModelHarness([this](ViewModelEngines& e) {
              e.normalizeAudio = [this](const ScanReport&, bool fixPhase, std::stop_token stop) {
                  fixes.add(fixPhase);
                  if (holdFix) gate.wait(stop);
                  return answer;
              };
          }) {
        answer.outputURL = report.mediaInfo.url.parent_path() / "Spot_AudioFixed.mov";
        answer.previousLUFS = -20.14;
        answer.updatedLUFS = -14.02;
        answer.previousTruePeakdBTP = -3.2;
        answer.updatedTruePeakdBTP = -1.234;
        answer.elapsedSeconds = 2.26;
        vm->setReport(report);
        view = std::make_unique<AudioLoudnessScopeView>(*vm);
        view->resize(1100, 860);
        view->show();
    }

    const loudnessscope::StatCard& card(const char* name) { return part<AudioStatCard>(*view, name)->card(); }
    QColor cardOutline(const char* name) {
        // Inside the card's left edge, halfway down: only the outline's inner half is drawn there.
        auto* card = part<AudioStatCard>(*view, name);
        return card->grab().toImage().pixelColor(0, card->height() / 2);
    }
    LVButton* button(const char* name) { return part<LVButton>(*view, name); }
    QWidget* widget(const char* name) { return part<QWidget>(*view, name); }
    QString text(const char* name) { return part<QLabel>(*view, name)->text(); }
};

TEST(AudioScopeView, CardsJudgeAgainstTheReportsOwnPreset) {
    ScopeHarness h(reportWithAudio("/m/Spot.mov", stereoAudio(), DeliveryPreset::youtube));
    ScanConfiguration config = h.vm->config();
    config.preset = DeliveryPreset::netflix;  // what the next scan would use, not this report
    h.vm->setConfig(config);
    QApplication::processEvents();

    EXPECT_EQ(h.card("loudnessCard").value, QStringLiteral("-15.6 LUFS"));
    EXPECT_EQ(h.card("loudnessCard").subtitle, QString::fromUtf8("Target: -14 LUFS ±1.5"));
    EXPECT_FALSE(h.card("loudnessCard").ok);
    EXPECT_EQ(h.card("truePeakCard").subtitle, QStringLiteral("Ceiling: -1.0 dBTP"));
    EXPECT_TRUE(h.card("truePeakCard").ok);
    EXPECT_EQ(h.card("phaseCard").value, QStringLiteral("+0.87"));
    EXPECT_EQ(
        h.text("fixerDescription"),
        QStringLiteral("Remasters audio to -14 LUFS / -1.0 dBTP ceiling while copying video untouched in seconds."));
    EXPECT_EQ(h.text("targetLegend"), QStringLiteral("Target (-14 LUFS)"));
    // The failing card's outline is drawn in the critical colour, the passing one's is not.
    EXPECT_GT(h.cardOutline("loudnessCard").red(), h.cardOutline("truePeakCard").red() + 40);

    h.vm->setReport(reportWithAudio("/m/Spot.mov", stereoAudio(), DeliveryPreset::usBroadcast));
    EXPECT_EQ(h.card("loudnessCard").subtitle, QString::fromUtf8("Target: -24 LUFS ±1.0"));
    EXPECT_EQ(h.text("targetLegend"), QStringLiteral("Target (-24 LUFS)"));
}

TEST(AudioScopeView, WithoutAudioOnlyCardsAndGraphShow) {
    ScopeHarness h(reportWithAudio("/m/Silent.mov", AudioHealthSummary::empty(), DeliveryPreset::youtube));
    const char* values[] = {"No Audio", "—", "—", "—"};
    const char* cards[] = {"loudnessCard", "truePeakCard", "rangeCard", "phaseCard"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(h.card(cards[i]).value, QString::fromUtf8(values[i]));
        EXPECT_TRUE(h.card(cards[i]).ok);
    }
    EXPECT_EQ(h.card("rangeCard").subtitle, QStringLiteral("Short-Term Max: -70.0 LUFS"));
    EXPECT_FALSE(h.widget("loudnessFixer")->isVisible());
    EXPECT_FALSE(h.widget("levelMeters")->isVisible());
    EXPECT_TRUE(h.widget("loudnessGraph")->isVisible());
    const loudnessscope::GraphPlan plan = part<LoudnessGraphView>(*h.view, "loudnessGraph")->plan();
    EXPECT_TRUE(plan.momentary.empty());
    EXPECT_FALSE(plan.playheadX.has_value());

    h.vm->setReport(reportWithAudio("/m/Spot.mov", stereoAudio(), DeliveryPreset::youtube));
    EXPECT_TRUE(h.widget("loudnessFixer")->isVisible());
    EXPECT_TRUE(h.widget("levelMeters")->isVisible());
    EXPECT_FALSE(h.widget("loudnessResultBox")->isVisible());
}

TEST(AudioScopeView, MetersShowBothChannels) {
    ScopeHarness h(reportWithAudio("/m/Spot.mov", stereoAudio(), DeliveryPreset::youtube));
    auto* left = part<StereoMeterRow>(*h.view, "leftMeter");
    auto* right = part<StereoMeterRow>(*h.view, "rightMeter");
    EXPECT_EQ(left->level(), -30);
    EXPECT_EQ(right->level(), -55.1);
    EXPECT_EQ(left->width(), right->width());  // the two rows share the width
    const double bar = left->width() - 14 - 68 - 16;
    EXPECT_NEAR(left->fillRect().width(), bar / 2, 1e-9);  // -30 dBFS: half the bar
    EXPECT_EQ(left->fillRect().left(), 22);
    // A dead channel draws its label in the critical colour.
    const QImage dead = right->grab().toImage();
    const QImage live = left->grab().toImage();
    auto reddest = [](const QImage& image) {
        int best = 0;
        for (int x = 0; x < 14; ++x) {
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                best = std::max(best, c.red() - c.blue());
            }
        }
        return best;
    };
    EXPECT_GT(reddest(dead), 100);
    EXPECT_LT(reddest(live), 20);
}

TEST(AudioScopeView, FixerRunsShowsItsResultAndHandsTheCopyOn) {
    ScopeHarness h(reportWithAudio("/jobs/Spot.mov", stereoAudio(), DeliveryPreset::youtube));
    h.holdFix = true;
    h.answer.fixedPhaseBlocks = 1;
    auto* checkbox = part<QCheckBox>(*h.view, "phaseCheckbox");
    EXPECT_TRUE(checkbox->isChecked());
    EXPECT_EQ(h.button("loudnessFixButton")->text(), QStringLiteral("Fix Loudness & Peak"));

    QTest::mouseClick(h.button("loudnessFixButton"), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return h.gate.waiting() == 1; }));
    EXPECT_EQ(h.fixes.all(), std::vector<bool>{true});
    EXPECT_EQ(h.button("loudnessFixButton")->text(), QString::fromUtf8("Remuxing Audio…"));
    EXPECT_FALSE(h.button("loudnessFixButton")->isEnabled());
    QTest::mouseClick(h.button("loudnessFixButton"), Qt::LeftButton);  // cannot start a second fix
    // The checkbox still toggles, for the next fix.
    ASSERT_TRUE(checkbox->isEnabled());
    checkbox->click();
    EXPECT_FALSE(h.vm->fixInvertedPhaseEnabled());
    EXPECT_FALSE(checkbox->isChecked());

    h.gate.open();
    ASSERT_TRUE(eventually([&] { return !h.vm->isFixingAudio(); }));
    EXPECT_EQ(h.fixes.count(), 1u);
    EXPECT_EQ(h.button("loudnessFixButton")->text(), QStringLiteral("Fix Loudness & Peak"));
    ASSERT_TRUE(h.widget("loudnessResultBox")->isVisible());
    EXPECT_EQ(h.text("loudnessResultHeadline"),
              QString::fromUtf8("100% Complete — Normalized -20.1 → -14.0 LUFS · Peak -3.20 → -1.23 dBTP in 2.3s "
                                "(Video Bit-Exact)"));
    EXPECT_EQ(h.text("loudnessResultDetail"),
              QString::fromUtf8("Saved: Spot_AudioFixed.mov · Repaired 1 inverted-phase blocks"));

    QTest::mouseClick(h.button("revealFixedButton"), Qt::LeftButton);
    ASSERT_EQ(h.desktop->revealed.size(), 1u);
    EXPECT_EQ(h.desktop->revealed[0], fs::path("/jobs/Spot_AudioFixed.mov"));
    EXPECT_TRUE(h.desktop->opened.empty());

    // A second fix reads the checkbox as it is now.
    h.holdFix = false;
    QTest::mouseClick(h.button("loudnessFixButton"), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return h.fixes.count() == 2 && !h.vm->isFixingAudio(); }));
    EXPECT_EQ(h.fixes.all().back(), false);
}

TEST(AudioScopeView, InspectFixedFileScansTheCopyAndTheBoxGoes) {
    test::TempDir folder;
    const fs::path movie = folder / "Spot.mov";
    const fs::path copy = folder / "Spot_AudioFixed.mov";
    for (const fs::path& file : {movie, copy}) std::ofstream(file) << "movie";
    ScopeHarness h(reportWithAudio(movie, stereoAudio(), DeliveryPreset::youtube));
    h.fakes.scan = [](const fs::path& url, const ProgressCallback&, std::stop_token) {
        return reportWithAudio(url, stereoAudio(), DeliveryPreset::youtube);
    };
    QTest::mouseClick(h.button("loudnessFixButton"), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return h.vm->lastAudioFixResult().has_value(); }));
    ASSERT_TRUE(h.widget("loudnessResultBox")->isVisible());
    EXPECT_EQ(h.text("loudnessResultDetail"), QStringLiteral("Saved: Spot_AudioFixed.mov"));

    QTest::mouseClick(h.button("inspectFixedButton"), Qt::LeftButton);
    EXPECT_FALSE(h.widget("loudnessResultBox")->isVisible());
    ASSERT_TRUE(eventually([&] { return !h.vm->isScanning() && h.vm->report()->mediaInfo.url == copy; }));
    EXPECT_EQ(h.fakes.scans.all().back(), copy);
}

TEST(AudioScopeView, PressAndDragOnTheGraphSeek) {
    ScanReport report = reportWithAudio("/m/Spot.mov", stereoAudio(), DeliveryPreset::youtube);
    report.mediaInfo.durationSeconds = 20;
    ScopeHarness h(report);
    auto* graph = part<LoudnessGraphView>(*h.view, "loudnessGraph");
    const double w = graph->width();
    sendMouse(*graph, QEvent::MouseButtonPress, w / 4, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(h.vm->currentTimeSeconds(), 5);
    EXPECT_DOUBLE_EQ(*graph->plan().playheadX, w / 4);
    sendMouse(*graph, QEvent::MouseMove, -40, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(h.vm->currentTimeSeconds(), 0);
    sendMouse(*graph, QEvent::MouseMove, w + 40, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(h.vm->currentTimeSeconds(), 20);
    sendMouse(*graph, QEvent::MouseButtonRelease, w / 2, Qt::NoButton);
    EXPECT_DOUBLE_EQ(h.vm->currentTimeSeconds(), 20);
    EXPECT_FALSE(h.vm->selectedIssue().has_value());  // the graph never selects a finding
}

// ---- One real fix ------------------------------------------------------------------------------

TEST(AudioScopeView, RealFixOfAQuietMovie) {
    const fs::path fixture = test::ffmpegFixture(
        "panel_quiet_27lufs.mov",
        {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=2", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000:duration=2,volume=0.5,aformat=channel_layouts=stereo", "-c:v", "libx264",
         "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
    test::TempDir folder;
    const fs::path movie = folder / "Quiet.mov";
    fs::copy_file(fixture, movie);

    ViewModelHarness h([](ViewModelEngines& e) { e.normalizeAudio = nullptr; });  // the program's own fix
    h.fakes.scan = [](const fs::path& url, const ProgressCallback& onProgress, std::stop_token stop) {
        VideoMediaInfo media = MediaInspector::inspect(url);
        ScanConfiguration config;
        AudioScanResult audio = AudioHealthEngine::analyze(media, config, onProgress, stop);
        return ScanReport(Uuid::random(), std::chrono::system_clock::now(), 1.0, media.totalFrames, media,
                          audio.summary, audio.issues, {}, config.preset);
    };
    AudioLoudnessScopeView view(*h.vm);
    view.resize(1100, 860);
    view.show();
    h.vm->scanVideo(movie);
    ASSERT_TRUE(eventually([&] { return h.vm->report() && !h.vm->isScanning(); }));
    ASSERT_TRUE(h.vm->report()->audioSummary.hasAudio);
    ASSERT_LT(h.vm->report()->audioSummary.integratedLUFS, -20);
    EXPECT_FALSE(view.findChild<AudioStatCard*>(QStringLiteral("loudnessCard"))->card().ok);

    auto* fix = view.findChild<LVButton*>(QStringLiteral("loudnessFixButton"));
    auto* checkbox = view.findChild<QCheckBox*>(QStringLiteral("phaseCheckbox"));
    QTest::mouseClick(fix, Qt::LeftButton);
    ASSERT_TRUE(h.vm->isFixingAudio());
    EXPECT_EQ(fix->text(), QString::fromUtf8("Remuxing Audio…"));
    EXPECT_FALSE(fix->isEnabled());
    checkbox->click();
    EXPECT_FALSE(h.vm->fixInvertedPhaseEnabled());
    checkbox->click();
    EXPECT_TRUE(h.vm->fixInvertedPhaseEnabled());

    ASSERT_TRUE(eventually([&] { return !h.vm->isFixingAudio(); }));
    ASSERT_FALSE(h.vm->errorMessage().has_value()) << h.vm->errorMessage()->toStdString();
    const fs::path fixed = folder / "Quiet_AudioFixed.mov";
    ASSERT_TRUE(fs::exists(fixed));
    auto* detail = view.findChild<QLabel*>(QStringLiteral("loudnessResultDetail"));
    EXPECT_EQ(detail->text(), QStringLiteral("Saved: Quiet_AudioFixed.mov"));
    EXPECT_TRUE(view.findChild<QLabel*>(QStringLiteral("loudnessResultHeadline"))
                    ->text()
                    .startsWith(QStringLiteral("100% Complete — Normalized ")))
        << view.findChild<QLabel*>(QStringLiteral("loudnessResultHeadline"))->text().toStdString();

    QTest::mouseClick(view.findChild<LVButton*>(QStringLiteral("inspectFixedButton")), Qt::LeftButton);
    EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("loudnessResultBox"))->isVisible());
    ASSERT_TRUE(eventually([&] { return !h.vm->isScanning() && h.vm->report()->mediaInfo.url == fixed; }));
    EXPECT_NEAR(h.vm->report()->audioSummary.integratedLUFS, -14, 1.0);
    EXPECT_TRUE(view.findChild<AudioStatCard*>(QStringLiteral("loudnessCard"))->card().ok);
}

}  // namespace
}  // namespace lumivane
