// The colour-tag fix and its undo on real movies, the loudness fix with a stand-in
// remuxer, and which file reveal and open act on.

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "LumivaneKit/media/QuickTimeAtomPatcher.h"
#include "LumivaneKit/pipeline/QCPipelineStages.h"
#include "LumivaneKit/state/AuditionPlayerController.h"
#include "state/ViewModelHarness.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using test::eventually;
using test::finding;
using test::reportFor;
using test::ViewModelHarness;

/// A one-second H.264 movie tagged 1-2-1 (or untagged), copied into `folder` as Spot.mov.
fs::path movieIn(const test::TempDir& folder, bool tagged = true) {
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=1",
                                     "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    if (tagged) {
        // In the order primaries, transfer, matrix, bt709 has code 1 and an unspecified value code
        // 2, which gives 1-2-1. The movflag makes ffmpeg write these into a colr atom.
        args.insert(args.end(), {"-color_primaries", "bt709", "-color_trc", "unknown", "-colorspace", "bt709",
                                 "-movflags", "+write_colr"});
    }
    const fs::path fixture = test::ffmpegFixture(tagged ? "viewmodel_fix_121.mov" : "viewmodel_fix_untagged.mov", args);
    const fs::path movie = folder / "Spot.mov";
    // Fixes rewrite the movie in place, so each test works on its own copy and the fixture keeps
    // its tags.
    fs::copy_file(fixture, movie, fs::copy_options::overwrite_existing);
    return movie;
}

/// The real patcher and simulation, stand-in scans that report the movie's real tags.
struct FixHarness : ViewModelHarness {
    test::TempDir folder;
    fs::path movie;
    // These two findings are members, so every scan of this harness reports the same ones. Both
    // times lie inside the one-second movie.
    QCIssue flash = finding(QCCategory::flashFrame, 0.4, "Flash");
    QCIssue loud = finding(QCCategory::audioLoudness, 0.6, "Loud");

    // Builds the engines first, then copies the movie and scans it, so a test starts with a report
    // and a first frame already there. Anything passed as adjust is in place before that scan.
    explicit FixHarness(bool tagged = true, const std::function<void(ViewModelEngines&)>& adjust = {})
        : ViewModelHarness([&](ViewModelEngines& e) {
              e.invalidateFrames = nullptr;
              e.patchColorTags = nullptr;
              e.restoreColorTags = nullptr;
              e.simulateWashout = nullptr;
              if (adjust) adjust(e);
          }) {
        movie = movieIn(folder, tagged);
        fakes.scan = [this](const fs::path& url, const ProgressCallback&, std::stop_token) {
            // The tags are read from the file at each scan, so the report says what is on disk and
            // not what the fixture was meant to hold.
            const ColorMetadata metadata = QuickTimeAtomPatcher::inspectColorMetadata(url);
            std::vector<QCIssue> issues = {flash, loud};
            // Tags that give no finding leave the report with the flash and loudness findings
            // only.
            if (auto colour = QCPipelineOrchestrator::colorTagFinding(metadata)) issues.push_back(*colour);
            ScanReport report = reportFor(url, issues, {.durationSeconds = 1.0});
            report.mediaInfo.colorMetadata = metadata;
            return report;
        };
        vm->scanVideo(movie);
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(eventually([&] { return vm->report() && !vm->isScanning() && vm->currentFrameRef(); }));
    }

    // Reads the file anew, so a test can compare the disk with what the report claims.
    std::string fileTags(const fs::path& file) const {
        return QuickTimeAtomPatcher::inspectColorMetadata(file).nclcTripletString();
    }
    // The reference points into the view model's current report, so use it before a fix or a new
    // report replaces that. With no colour finding it throws, which fails the test;
    // hasColourFinding asks without throwing.
    const QCIssue& colourFinding() const {
        for (const QCIssue& issue : vm->report()->issues) {
            if (issue.category == QCCategory::gammaShift) return issue;
        }
        throw std::runtime_error("no colour finding");
    }
    bool hasColourFinding() const {
        const auto& issues = vm->report()->issues;
        return std::any_of(issues.begin(), issues.end(),
                           [](const QCIssue& issue) { return issue.category == QCCategory::gammaShift; });
    }
    // Waits for a fix or an undo alike, since both raise the same flag. A timeout here ends only
    // this helper, and the calling test carries on.
    void waitForPatch() { ASSERT_TRUE(eventually([&] { return !vm->isPatchingGamma(); })); }
};

// Runs the same steps for three kinds of fix and compares file, report, selection, player and
// toast with the row.
TEST(ViewModelFix, ColourTagFixInPlaceAsACopyAndToAnotherTarget) {
    // toastStart stops just before the elapsed time, which differs from run to run; the fixed end
    // of the toast is checked apart. findingStays says whether the target tags still raise the
    // colour finding.
    struct Row {
        const char* name;
        bool inPlace;
        GammaPatchTarget target;
        const char* outputName;
        const char* toastStart;
        const char* tagsAfter;
        bool findingStays;
    };
    // The third row writes the tags the movie already has. The fix succeeds and is announced as
    // 1-2-1 → 1-2-1, but the finding stays because 1-2-1 is what raised it.
    const std::vector<Row> rows = {
        {"in place", true, GammaPatchTarget::rec709QuickTime, "Spot.mov", "✅ Done! Updated in-place (1-2-1 → 1-1-1) in ",
         "1-1-1", false},
        {"as a copy", false, GammaPatchTarget::rec709QuickTime, "Spot_GammaFixed.mov",
         "✅ Done! Saved Spot_GammaFixed.mov (1-2-1 → 1-1-1) in ", "1-1-1", false},
        {"to 1-2-1", true, GammaPatchTarget::rec709Broadcast, "Spot.mov", "✅ Done! Updated in-place (1-2-1 → 1-2-1) in ",
         "1-2-1", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new harness for each row, as an in-place fix changes the movie that the next row
        // expects to find at 1-2-1.
        FixHarness h;
        ASSERT_EQ(h.fileTags(h.movie), "1-2-1");
        EXPECT_NE(h.vm->simulatedQuickTimeRef(), h.vm->currentFrameRef());  // washed out before the fix
        // Selecting the colour finding loads another frame. Waiting for it here keeps a late frame
        // from mixing with what the fix does afterwards.
        const ImageRef frameBefore = h.vm->currentFrameRef();
        h.vm->selectIssue(h.colourFinding());
        ASSERT_TRUE(eventually([&] { return h.vm->currentFrameRef() != frameBefore; }));
        test::settle();
        h.vm->setGammaPatchTarget(row.target);
        // Counted just before the fix, so the check below sees the fix's own reload and not the
        // one from the scan.
        const std::size_t loadsBefore = h.player->opened.size();

        h.vm->applyLosslessGammaFix(row.inPlace);
        // The flag is up as soon as the call returns; without that, waitForPatch could return
        // before the work had begun.
        EXPECT_TRUE(h.vm->isPatchingGamma());
        h.waitForPatch();

        const fs::path output = h.folder / row.outputName;
        const ScanReport& report = *h.vm->report();
        EXPECT_EQ(h.fileTags(output), row.tagsAfter);
        // The report follows the output. After a fix saved as a copy it describes
        // Spot_GammaFixed.mov, name and tags included, and no longer the scanned Spot.mov.
        EXPECT_EQ(report.mediaInfo.url, output);
        EXPECT_EQ(report.mediaInfo.fileName, row.outputName);
        EXPECT_EQ(report.mediaInfo.colorMetadata.nclcTripletString(), row.tagsAfter);
        EXPECT_EQ(report.patchedOutputURL, output);
        EXPECT_TRUE(report.gammaPatchedAt.has_value());
        ASSERT_TRUE(h.vm->lastGammaPatchResult().has_value());
        EXPECT_EQ(h.vm->lastGammaPatchResult()->outputURL, output);
        EXPECT_EQ(h.hasColourFinding(), row.findingStays);
        // When the selected finding disappears, the selection moves to Flash, the first one left.
        // When it stays, it is compared by title.
        EXPECT_EQ(h.vm->selectedIssue()->title, row.findingStays ? h.colourFinding().title : "Flash");
        ASSERT_EQ(h.player->opened.size(), loadsBefore + 1);
        EXPECT_EQ(h.player->opened.back(), output);
        ASSERT_TRUE(h.vm->toastMessage().has_value());
        EXPECT_TRUE(h.vm->toastMessage()->startsWith(QString::fromUtf8(row.toastStart))) << h.vm->toastMessage()->toStdString();
        EXPECT_TRUE(h.vm->toastMessage()->endsWith(QStringLiteral(" ms · Lossless, no re-encode needed.")));
        if (!row.findingStays) {
            // The very same image and not merely an equal one: with nothing to simulate, the
            // current frame is used as it is.
            EXPECT_EQ(h.vm->simulatedQuickTimeRef(), h.vm->currentFrameRef());  // tags now match
        }
        if (!row.inPlace) {
            EXPECT_EQ(h.fileTags(h.movie), "1-2-1");  // the original is only read
        }
        EXPECT_FALSE(h.vm->errorMessage().has_value());
    }
}

// A first fix succeeds, then its output is removed so that the second one fails. The error must
// show while report and last result stay as the first fix left them.
TEST(ViewModelFix, AFailedFixLeavesTheReportAndTheLastResultAlone) {
    FixHarness h;
    // Saved as a copy, so the report now names Spot_GammaFixed.mov, the file removed below.
    h.vm->applyLosslessGammaFix(false);
    h.waitForPatch();
    // Copies and not references, so that they keep the state from before the failure.
    const GammaPatchResult first = *h.vm->lastGammaPatchResult();
    const ScanReport before = *h.vm->report();

    fs::remove(before.mediaInfo.url);
    h.vm->applyLosslessGammaFix(true);
    h.waitForPatch();
    // The patcher's own message, unchanged.
    std::string patcherMessage;
    // The real patcher is called on the same missing file to learn its message, so the test does
    // not depend on the wording.
    try {
        QuickTimeAtomPatcher::patchColorTags(before.mediaInfo.url, GammaPatchTarget::rec709QuickTime, true);
    } catch (const std::exception& error) {
        patcherMessage = error.what();
    }
    ASSERT_FALSE(patcherMessage.empty());
    EXPECT_EQ(h.vm->errorMessage(), QString::fromStdString(patcherMessage));
    EXPECT_EQ(*h.vm->report(), before);
    EXPECT_EQ(h.vm->lastGammaPatchResult()->outputURL, first.outputURL);
    // The elapsed time differs between runs, so an equal value shows that the result is still the
    // first one.
    EXPECT_EQ(h.vm->lastGammaPatchResult()->elapsedMilliseconds, first.elapsedMilliseconds);
}

// Fixes in place, undoes it, and tries to undo again. The undo has to bring back the file's tags,
// the report's tags and finding, and the washed-out preview together.
TEST(ViewModelFix, UndoRestoresTheTagsOnceAndRaisesTheFindingAgain) {
    FixHarness h;
    h.vm->applyLosslessGammaFix(true);
    h.waitForPatch();
    ASSERT_FALSE(h.hasColourFinding());
    // Turned on so that the undo has something to reset; it is checked to be off afterwards.
    h.vm->setPreviewBeforeAfterWashout(true);

    h.vm->undoLastGammaFix();
    EXPECT_TRUE(h.vm->isPatchingGamma());
    h.waitForPatch();
    EXPECT_EQ(h.fileTags(h.movie), "1-2-1");
    const ScanReport& report = *h.vm->report();
    EXPECT_EQ(report.mediaInfo.colorMetadata.nclcTripletString(), "1-2-1");
    // The time of the fix is cleared, but the output path stays set and names the restored movie.
    EXPECT_FALSE(report.gammaPatchedAt.has_value());
    EXPECT_EQ(report.patchedOutputURL, h.movie);
    ASSERT_FALSE(report.issues.empty());
    // The finding raised again goes to the front, ahead of the flash and loudness findings the
    // report still held.
    const QCIssue& raised = report.issues.front();
    EXPECT_EQ(raised.category, QCCategory::gammaShift);
    EXPECT_EQ(raised.severity, QCSeverity::critical);
    EXPECT_EQ(raised.suggestedFix,
              "Click 'Fix Mac Gamma (0.1s)' to rewrite the container colr/nclc/gama atoms losslessly.");
    // With the last result gone, a second undo has nothing to work from.
    EXPECT_FALSE(h.vm->lastGammaPatchResult().has_value());
    EXPECT_FALSE(h.vm->previewBeforeAfterWashout());
    EXPECT_NE(h.vm->simulatedQuickTimeRef(), h.vm->currentFrameRef());  // at risk again: washed out
    ASSERT_TRUE(h.vm->toastMessage().has_value());
    const QString toast = *h.vm->toastMessage();
    // The toast is checked at both ends only, as the milliseconds between them vary.
    EXPECT_TRUE(toast.startsWith(QStringLiteral("↩ Restored original NCLC tag (1-2-1) in "))) << toast.toStdString();
    EXPECT_TRUE(toast.endsWith(QStringLiteral(" ms."))) << toast.toStdString();

    // Set up after the first undo has finished, so that it counts only what the second one does.
    QSignalSpy patching(h.vm.get(), &LumivaneViewModel::isPatchingGammaChanged);
    h.vm->undoLastGammaFix();  // nothing left to undo
    test::settle();
    EXPECT_EQ(patching.count(), 0);
    EXPECT_EQ(*h.vm->report(), report);
}

// The movie starts without a colour atom, so the fix inserts one and there are no earlier tags to
// write back.
TEST(ViewModelFix, UndoOfAFixThatInsertedTheColourAtomDoesNothing) {
    FixHarness h(false);
    h.vm->applyLosslessGammaFix(true);
    h.waitForPatch();
    ASSERT_TRUE(h.vm->lastGammaPatchResult()->insertedNewAtom);
    QSignalSpy patching(h.vm.get(), &LumivaneViewModel::isPatchingGammaChanged);
    h.vm->undoLastGammaFix();
    test::settle();
    // The patching flag never changed, so the undo was turned down before any work began. The
    // result is kept and the file stays at 1-1-1.
    EXPECT_EQ(patching.count(), 0);
    EXPECT_TRUE(h.vm->lastGammaPatchResult().has_value());
    EXPECT_EQ(h.fileTags(h.movie), "1-1-1");
}

// Three calls in a row, with no wait between them: the second fix and the undo both meet a fix
// that is still marked as running, and are dropped rather than queued.
TEST(ViewModelFix, ADoubleClickPatchesOnceAndUndoWaitsItsTurn) {
    test::Calls<fs::path> patched;
    FixHarness h(true, [&](ViewModelEngines& e) {
        // Notes the call and passes it on to the real patcher, so both the number of patches and
        // the tags on disk can be checked.
        e.patchColorTags = [&](const fs::path& url, GammaPatchTarget target, bool inPlace) {
            patched.add(url);
            return QuickTimeAtomPatcher::patchColorTags(url, target, inPlace);
        };
    });
    h.vm->applyLosslessGammaFix(true);
    h.vm->applyLosslessGammaFix(true);
    h.vm->undoLastGammaFix();
    h.waitForPatch();
    test::settle();
    EXPECT_EQ(patched.count(), 1u);
    // An undo that had been queued would have put the tags back to 1-2-1.
    EXPECT_EQ(h.fileTags(h.movie), "1-1-1");
    EXPECT_TRUE(h.vm->lastGammaPatchResult().has_value());
}

// The gate holds the fix while another movie's report takes the place of the one it was started
// for. The file is still fixed, but nothing the window shows for the other movie may change.
TEST(ViewModelFix, AReportSwappedDuringTheFixStaysUntouched) {
    test::Gate gate;
    FixHarness h(true, [&](ViewModelEngines& e) {
        e.patchColorTags = [&](const fs::path& url, GammaPatchTarget target, bool inPlace) {
            gate.wait();
            return QuickTimeAtomPatcher::patchColorTags(url, target, inPlace);
        };
    });
    h.vm->applyLosslessGammaFix(true);
    // The patch is under way for Spot.mov before the report is swapped.
    ASSERT_TRUE(eventually([&] { return gate.waiting() == 1; }));
    // The watch dashboard's Inspect shows another movie's report meanwhile.
    const QCIssue other = finding(QCCategory::gammaShift, 0.0, "Other movie's colour finding");
    // The other report has a colour finding of its own, so a fix that removed findings by category
    // alone would be noticed.
    const ScanReport swapped = reportFor("/m/other.mov", {other});
    h.vm->setReport(swapped);
    h.vm->setSelectedIssue(other);
    // Taken after the swap, so that only what the finished fix does can make a difference.
    const std::size_t loads = h.player->opened.size();
    const ImageRef simulated = h.vm->simulatedQuickTimeRef();

    gate.open();
    h.waitForPatch();
    EXPECT_EQ(h.fileTags(h.movie), "1-1-1");  // the file itself was fixed
    EXPECT_EQ(*h.vm->report(), swapped);
    EXPECT_EQ(h.vm->selectedIssue()->id, other.id);
    // The result belongs to a movie no longer shown, so keeping it would offer an undo for the
    // wrong report.
    EXPECT_FALSE(h.vm->lastGammaPatchResult().has_value());
    EXPECT_EQ(h.player->opened.size(), loads);
    EXPECT_EQ(h.vm->simulatedQuickTimeRef(), simulated);
    // The toast still comes, as the fix itself succeeded.
    ASSERT_TRUE(h.vm->toastMessage().has_value());
    EXPECT_TRUE(h.vm->toastMessage()->startsWith(QStringLiteral("✅ Done! Updated in-place (1-2-1 → 1-1-1)")));
}

// Before a fix both actions use the scanned movie, after one saved as a copy they use the copy,
// and without a report they do nothing.
TEST(ViewModelFix, RevealAndOpenActOnThePatchedFileElseTheMovie) {
    FixHarness h;
    h.vm->revealPatchedFileInFinder();
    h.vm->openPatchedFileInQuickTime();
    h.vm->applyLosslessGammaFix(false);
    h.waitForPatch();
    h.vm->revealPatchedFileInFinder();
    h.vm->openPatchedFileInQuickTime();
    const fs::path copy = h.folder / "Spot_GammaFixed.mov";
    EXPECT_EQ(h.desktop->revealed, (std::vector<fs::path>{h.movie, copy}));
    EXPECT_EQ(h.desktop->opened, (std::vector<fs::path>{h.movie, copy}));

    ViewModelHarness empty;
    empty.vm->revealPatchedFileInFinder();
    empty.vm->openPatchedFileInQuickTime();
    EXPECT_TRUE(empty.desktop->revealed.empty());
    EXPECT_TRUE(empty.desktop->opened.empty());
}

// A last result is planted whose output is not the movie on show. Undo must refuse it, and reveal
// and open must fall back to the shown movie.
TEST(ViewModelFix, AResultMadeForAnotherMovieIsNeitherUndoneNorRevealed) {
    ViewModelHarness h;
    h.vm->setReport(reportFor("/m/shown.mov"));
    GammaPatchResult other;
    other.outputURL = "/m/Other_GammaFixed.mov";
    // Earlier tags are filled in, so their absence cannot be the reason why the undo is refused.
    other.previousMetadata = test::tags(1, 2, 1);
    h.vm->setLastGammaPatchResult(other);

    h.vm->undoLastGammaFix();
    EXPECT_FALSE(h.vm->isPatchingGamma());
    test::settle();
    EXPECT_EQ(h.fakes.restored.count(), 0u);
    EXPECT_TRUE(h.vm->lastGammaPatchResult().has_value());
    h.vm->revealPatchedFileInFinder();
    h.vm->openPatchedFileInQuickTime();
    EXPECT_EQ(h.desktop->revealed, (std::vector<fs::path>{"/m/shown.mov"}));
    EXPECT_EQ(h.desktop->opened, (std::vector<fs::path>{"/m/shown.mov"}));
}

// ---- Loudness fix -------------------------------------------------------------------------

AudioFixResult audioResult(double updatedLUFS) {
    AudioFixResult result;
    result.outputURL = "/m/a_AudioFixed.mov";
    // These values show the rounding in the toast: -20.14 becomes -20.1, -14.02 becomes -14.0,
    // -1.234 becomes -1.23 and 2.26 seconds become 2.3.
    result.previousLUFS = -20.14;
    result.updatedLUFS = updatedLUFS;
    result.updatedTruePeakdBTP = -1.234;
    result.elapsedSeconds = 2.26;
    return result;
}

// Runs the loudness fix twice: first a success with a second click during the run, then a failure
// that must leave the earlier result in place.
TEST(ViewModelFix, LoudnessFixToastFailureAndDoubleClick) {
    test::Gate gate;
    test::Calls<bool> runs;
    bool fail = false;
    ViewModelHarness h([&](ViewModelEngines& e) {
        e.normalizeAudio = [&](const ScanReport& report, bool fixPhase, std::stop_token) {
            // Recording the flag shows two things at once: how often the engine ran, and that the
            // phase option switched off below reached it.
            runs.add(fixPhase);
            EXPECT_EQ(report.mediaInfo.url, "/m/a.mov");
            gate.wait();
            if (fail) throw LumivaneError("Lumivane.AudioFix", 4, "The movie has no audio track to normalize.");
            return audioResult(-14.02);
        };
    });
    h.vm->setReport(reportFor("/m/a.mov"));
    h.vm->setFixInvertedPhaseEnabled(false);
    h.vm->applyLosslessVideoAudioFix();
    // The gate is still closed, so this click meets a running fix and must not start another.
    h.vm->applyLosslessVideoAudioFix();
    EXPECT_TRUE(h.vm->isFixingAudio());
    gate.open();
    ASSERT_TRUE(eventually([&] { return !h.vm->isFixingAudio(); }));
    EXPECT_EQ(runs.all(), std::vector<bool>{false});
    ASSERT_TRUE(h.vm->lastAudioFixResult().has_value());
    EXPECT_EQ(h.vm->toastMessage(),
              QStringLiteral("✅ Audio Normalized (-20.1 → -14.0 LUFS · -1.23 dBTP) in 2.3s — Video Bit-Exact Passthrough!"));

    // The gate was opened for the first run and stays open, so this run goes straight on to the
    // failure.
    fail = true;
    h.vm->applyLosslessVideoAudioFix();
    ASSERT_TRUE(eventually([&] { return !h.vm->isFixingAudio(); }));
    EXPECT_EQ(h.vm->errorMessage(),
              QStringLiteral("Audio normalization failed: The movie has no audio track to normalize."));
    ASSERT_TRUE(h.vm->lastAudioFixResult().has_value());
    // Still the value from the first run: a failed fix reports its error but does not clear the
    // last result.
    EXPECT_EQ(h.vm->lastAudioFixResult()->updatedLUFS, -14.02);
}

// The report changes while the gate holds the fix. The result then belongs to a movie no longer
// shown and is dropped, though the toast still tells that the work was done.
TEST(ViewModelFix, LoudnessResultOfAnotherMovieIsNotKept) {
    test::Gate gate;
    ViewModelHarness h([&](ViewModelEngines& e) {
        e.normalizeAudio = [&](const ScanReport&, bool, std::stop_token) {
            gate.wait();
            return audioResult(-14.0);
        };
    });
    h.vm->setReport(reportFor("/m/a.mov"));
    h.vm->applyLosslessVideoAudioFix();
    // The fix cannot finish before the gate opens, so the swap comes first however quickly the
    // worker started.
    h.vm->setReport(reportFor("/m/b.mov"));
    gate.open();
    ASSERT_TRUE(eventually([&] { return !h.vm->isFixingAudio(); }));
    EXPECT_FALSE(h.vm->lastAudioFixResult().has_value());
    EXPECT_TRUE(h.vm->toastMessage().has_value());
}

}  // namespace
}  // namespace lumivane
