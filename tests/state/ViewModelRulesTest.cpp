// The view model's pure rules: panes per category, the finding a scan shows, the
// findings filter, the batch folder's list, the recent-report list and the texts.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "LumivaneKit/state/ViewModelRules.h"
#include "LumivaneKit/state/WorkspaceMonitorMode.h"
#include "state/StateFixtures.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
namespace rules = ViewModelRules;
using test::finding;
using test::reportFor;

TEST(WorkspaceMonitorMode, TitlesIconsAndExactLookup) {
    struct Row {
        WorkspaceMonitorMode mode;
        const char* title;
        const char* icon;
    };
    // The rows follow the order of allCases(), because the loop compares the two by index.
    const Row rows[] = {
        {WorkspaceMonitorMode::qcInspector, "QC Inspector", "viewfinder"},
        {WorkspaceMonitorMode::gammaSimulator, "Mac Gamma Simulator", "rectangle.split.2x1.fill"},
        {WorkspaceMonitorMode::audioScope, "Audio & LUFS Scope", "waveform.path.ecg"},
        {WorkspaceMonitorMode::revisionDiff, "Revision Diff (V3 vs V4)", "square.split.2x1.fill"},
        {WorkspaceMonitorMode::watchFolder, "Watch-Folder Auto-Pilot", "folder.badge.gearshape"},
    };
    // Stops before the loop if the counts differ: a mode without a row would go untested, and a
    // row without a mode would read past the end.
    ASSERT_EQ(WorkspaceMonitorMode::allCases().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(WorkspaceMonitorMode::allCases()[i], rows[i].mode);
        EXPECT_EQ(rows[i].mode.rawValue(), rows[i].title);
        EXPECT_EQ(rows[i].mode.id(), rows[i].title);
        EXPECT_EQ(rows[i].mode.icon(), rows[i].icon);
        // Looking a title up must lead back to the same mode, so a saved raw value can be
        // restored.
        EXPECT_EQ(WorkspaceMonitorMode::fromRawValue(rows[i].title), rows[i].mode);
    }
    // Near misses: other capitals, an empty text, a trailing space and a missing space. The lookup
    // neither trims nor ignores case.
    for (const char* text : {"qc inspector", "", "QC Inspector ", "QCInspector"}) {
        EXPECT_FALSE(WorkspaceMonitorMode::fromRawValue(text).has_value()) << text;
    }
}

TEST(ViewModelRules, EveryCategoryOpensItsPane) {
    // Case numbers 0-4 and 12-16 open the inspector (0x1F01F), 6-11 the audio scope
    // (0xFC0), and 5 the gamma simulator.
    for (const QCCategory category : QCCategory::allCases()) {
        // Turns the case number into one bit for the masks. Number 5 gives 0x20, which is in
        // neither mask, so it falls through to the gamma simulator; number 6 gives 0x40, which is
        // in 0xFC0. A category numbered 17 or higher would also fall through and needs a mask bit
        // if it opens another pane.
        const unsigned bit = 1u << category.value();
        const WorkspaceMonitorMode expected = (bit & 0x1F01Fu) ? WorkspaceMonitorMode::qcInspector
                                              : (bit & 0xFC0u) ? WorkspaceMonitorMode::audioScope
                                                               : WorkspaceMonitorMode::gammaSimulator;
        EXPECT_EQ(rules::monitorModeFor(category), expected) << category.rawValue();
    }
    // The loop trusts the case numbers. These three checks tie one category of each pane to its
    // name, so that renumbering the cases cannot go unnoticed for them.
    EXPECT_EQ(rules::monitorModeFor(QCCategory::gammaShift), WorkspaceMonitorMode::gammaSimulator);
    EXPECT_EQ(rules::monitorModeFor(QCCategory::lipSync), WorkspaceMonitorMode::audioScope);
    EXPECT_EQ(rules::monitorModeFor(QCCategory::titleTypo), WorkspaceMonitorMode::qcInspector);
}

TEST(ViewModelRules, SafeZoneOverlayFollowsTheMovieShapeOnlyWhenAutomatic) {
    struct Row {
        SafeZonePlatform configured;
        std::int64_t width, height;
        SafeZonePlatform overlay;
    };
    // The shape counts only for the automatic setting: a tall movie gets one overlay, a wide or
    // square one the other. A platform chosen by hand is returned as it is, even on a movie of the
    // other shape, and so is none.
    const Row rows[] = {
        {SafeZonePlatform::autoDetect, 1080, 1920, SafeZonePlatform::tiktok},
        {SafeZonePlatform::autoDetect, 1920, 1080, SafeZonePlatform::youtubeLandscape},
        {SafeZonePlatform::autoDetect, 1080, 1080, SafeZonePlatform::youtubeLandscape},
        {SafeZonePlatform::none, 1080, 1920, SafeZonePlatform::none},
        {SafeZonePlatform::instagramReels, 1920, 1080, SafeZonePlatform::instagramReels},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(rules::safeZoneOverlayFor(row.configured, row.width, row.height), row.overlay)
            << row.configured.rawValue() << " " << row.width << "x" << row.height;
    }
}

TEST(ViewModelRules, FindingShownAfterAScan) {
    // The start times differ from the order in which the findings are listed below: colour at 0 s,
    // loudness at 1 s, flash at 2 s. This tells display order from list order.
    const QCIssue colour = finding(QCCategory::gammaShift, 0.0, "Colour tags");
    const QCIssue flash = finding(QCCategory::flashFrame, 2.0, "Flash");
    const QCIssue loud = finding(QCCategory::audioLoudness, 1.0, "Loudness");

    // A report without findings has nothing to show. A colour finding is passed over only while
    // there is another one to show, so alone it is still returned.
    EXPECT_FALSE(rules::findingToShow(reportFor("/m/a.mov")).has_value());
    EXPECT_EQ(rules::findingToShow(reportFor("/m/a.mov", {colour}))->title, "Colour tags");
    // Display order puts the colour finding (0 s) first; the first other one is shown.
    EXPECT_EQ(rules::findingToShow(reportFor("/m/a.mov", {flash, colour, loud}))->title, "Loudness");

    // The playhead for a report without findings depends on the duration: 10 s gives 1.0 s, while
    // a movie of 2 s gives 0.5 s.
    EXPECT_EQ(rules::quietReportPlayhead(10.0), 1.0);
    EXPECT_EQ(rules::quietReportPlayhead(2.0), 0.5);
}

TEST(ViewModelRules, PlayheadClampAndFrameSteps) {
    EXPECT_EQ(rules::clampPlayhead(-3.0, 10.0), 0.0);
    EXPECT_EQ(rules::clampPlayhead(12.0, 10.0), 10.0);
    // NaN compares false with everything, so a plain range check could let it through; it must
    // become 0.
    EXPECT_EQ(rules::clampPlayhead(std::nan(""), 10.0), 0.0);
    EXPECT_EQ(rules::steppedTime(2.0, 1, 0.0), 3.0);  // a rate below 1 counts as 1
    // Two frames back at 25 fps are 0.08 s, so 2.0 becomes 1.92. That step has no exact binary
    // form, hence the comparison with a tolerance.
    EXPECT_DOUBLE_EQ(rules::steppedTime(2.0, -2, 25.0), 1.92);
}

TEST(ViewModelRules, AuditionLabels) {
    const QCIssue phase = finding(QCCategory::audioPhase, 3.0, "Mono Phase Cancellation");
    // A null pointer stands for no finding and gives the general label.
    EXPECT_EQ(rules::auditionLabel(nullptr), QStringLiteral("±2s Preview"));
    EXPECT_EQ(rules::auditionLabel(&phase), QStringLiteral("±2s · Mono Phase Cancellation"));
}

TEST(ViewModelRules, FilteredIssues) {
    const QCIssue flash = finding(QCCategory::flashFrame, 1.0, "Single white frame", QCSeverity::critical,
                                  "A bright flash between shots.");
    const QCIssue loud = finding(QCCategory::audioLoudness, 2.0, "Too loud", QCSeverity::warning, "Integrated -9 LUFS.");
    const QCIssue typo = finding(QCCategory::titleTypo, 3.0, "Name misspelled", QCSeverity::warning, "Rafael Dunmor");
    // The filter takes an optional report, since the view model may not have one yet; the last
    // check passes none and gets an empty list.
    const auto report = std::optional<ScanReport>(reportFor("/m/a.mov", {flash, loud, typo}));
    auto titles = [](const std::vector<QCIssue>& issues) {
        std::vector<std::string> out;
        for (const QCIssue& issue : issues) out.push_back(issue.title);
        return out;
    };
    struct Row {
        const char* name;
        std::optional<QCLayer> layer;
        QString query;
        std::vector<std::string> kept;
    };
    // The query is trimmed, line breaks included, and then matched without regard to case against
    // title, detail, category title and timecode. The timecode row keeps all three findings
    // although they start at 1, 2 and 3 s, so it is the timecode text that is matched and not the
    // start time. Query and layer must both hold: "loud" fits only the audio finding, so the
    // technical layer leaves nothing.
    const std::vector<Row> rows = {
        {"no filter", std::nullopt, "", {"Single white frame", "Too loud", "Name misspelled"}},
        {"spaces only", std::nullopt, "   \n ", {"Single white frame", "Too loud", "Name misspelled"}},
        {"spaces only, one layer", QCLayer::audio, "  ", {"Too loud"}},
        {"capitals matching lower-case detail", std::nullopt, "BRIGHT FLASH", {"Single white frame"}},
        {"only the category title", std::nullopt, "lower-third", {"Name misspelled"}},
        {"timecode", std::nullopt, " 00:00:01:00 ", {"Single white frame", "Too loud", "Name misspelled"}},
        {"query and layer together", QCLayer::technical, "loud", {}},
        {"layer alone", QCLayer::aiEye, "", {"Name misspelled"}},
    };
    for (const Row& row : rows) {
        // The titles are compared as a list, so the order of the findings must survive the filter
        // too.
        EXPECT_EQ(titles(rules::filterIssues(report, row.layer, row.query)), row.kept) << row.name;
    }
    EXPECT_TRUE(rules::filterIssues(std::nullopt, std::nullopt, "").empty());
}

TEST(ViewModelRules, RecentReportsKeepOnePerMovieNewestFirst) {
    std::vector<ScanReport> recent;
    // Thirteen movies go into a list that keeps twelve when trimming is on. The oldest, movie0,
    // drops off the end, which leaves movie1 last and movie12 first.
    for (int i = 0; i < 13; ++i) {
        rules::insertRecentReport(recent, reportFor("/m/movie" + std::to_string(i) + ".mov"), true);
    }
    ASSERT_EQ(recent.size(), 12u);
    EXPECT_EQ(recent.front().mediaInfo.url, "/m/movie12.mov");
    EXPECT_EQ(recent.back().mediaInfo.url, "/m/movie1.mov");

    // This movie is already in the list. Its older entry is removed and the new one goes to the
    // front, so the size stays at 12 and no other movie is pushed out.
    rules::insertRecentReport(recent, reportFor("/m/movie5.mov"), true);
    ASSERT_EQ(recent.size(), 12u);
    EXPECT_EQ(recent.front().mediaInfo.url, "/m/movie5.mov");
    EXPECT_EQ(std::count_if(recent.begin(), recent.end(),
                            [](const ScanReport& r) { return r.mediaInfo.url == "/m/movie5.mov"; }),
              1);

    // A batch does not trim.
    rules::insertRecentReport(recent, reportFor("/m/batch.mov"), false);
    // With trimming off the list grows past its limit, from 12 to 13.
    EXPECT_EQ(recent.size(), 13u);
}

TEST(ViewModelRules, BatchFolderListsMoviesByPlainNameOrder) {
    test::TempDir folder;
    // The names mix capitals in the ending, a hidden file, numbers of different length and two
    // endings that must not be listed, .txt and .mxf.
    for (const char* name : {"b.mov", "A.MP4", "a.m4v", "notes.txt", "clip.mxf", "clip10.mov", "clip2.mov",
                             ".hidden.mov"}) {
        // The stream is a temporary, so the file is closed at the end of the statement. One letter
        // is no real movie, which shows that the listing goes by name and does not look at the
        // content.
        std::ofstream(folder / name) << "x";
    }
    fs::create_directory(folder / "sub.mov");  // a folder with a movie's name is listed too
    const auto movies = rules::batchMovies(folder.path());
    ASSERT_TRUE(movies.has_value());
    std::vector<std::string> names;
    for (const fs::path& movie : *movies) names.push_back(movie.filename().string());
    // The order goes by character code: the dot comes before capitals and capitals before small
    // letters. Numbers are not read as numbers, so clip10 comes before clip2, because '1' sorts
    // before '2'.
    EXPECT_EQ(names, (std::vector<std::string>{".hidden.mov", "A.MP4", "a.m4v", "b.mov", "clip10.mov", "clip2.mov",
                                               "sub.mov"}));

    // A folder that cannot be listed gives no value, which callers can tell apart from a folder
    // without movies.
    EXPECT_FALSE(rules::batchMovies(folder / "missing").has_value());
}

TEST(ViewModelRules, BatchTexts) {
    // The index counts from 0 but the text counts from 1, so index 1 of 5 reads 2/5.
    EXPECT_EQ(rules::batchProgressText(1, 5, "/x/clip.mov"), QStringLiteral("Batch scanning 2/5: clip.mov..."));
    EXPECT_EQ(rules::batchProgressFraction(0, 3), 0.0);
    // The fraction counts finished movies: at index 2 of 3 two are done, so it does not reach 1
    // while the last one is being scanned.
    EXPECT_DOUBLE_EQ(rules::batchProgressFraction(2, 3), 2.0 / 3.0);
    EXPECT_EQ(rules::batchCompleteToast(3, 1), QStringLiteral("Batch scan complete: 3 passed, 1 with alerts."));
    EXPECT_EQ(rules::noMoviesToast("/x/Deliveries"), QStringLiteral("No .mov/.mp4 files found in Deliveries."));
    // With a trailing slash the path's filename() is empty, so the folder's name has to be taken
    // from the part before it.
    EXPECT_EQ(rules::noMoviesToast("/x/Deliveries/"), QStringLiteral("No .mov/.mp4 files found in Deliveries."));
}

TEST(ViewModelRules, FixTexts) {
    struct Row {
        double milliseconds;
        const char* text;
    };
    // Below 1 ms the text has one decimal, from 1 ms on it is a rounded whole number: 12.6 gives
    // 13. The row with exactly 1.0 fixes which side the limit belongs to.
    for (const Row& row : {Row{0.4, "0.4 ms"}, Row{12.6, "13 ms"}, Row{0.04, "0.0 ms"}, Row{1.0, "1 ms"}}) {
        EXPECT_EQ(rules::patchDurationText(row.milliseconds), QString::fromUtf8(row.text)) << row.milliseconds;
    }

    GammaPatchResult result;
    result.outputURL = "/m/Spot_GammaFixed.mov";
    result.previousMetadata = test::tags(1, 2, 1);
    result.updatedMetadata = test::tags(1, 1, 1);
    result.elapsedMilliseconds = 0.4;
    // True means the movie itself was changed, so the text names no file; false names the output
    // file. Both show the tags before and after.
    EXPECT_EQ(rules::gammaFixToast(true, result),
              QStringLiteral("✅ Done! Updated in-place (1-2-1 → 1-1-1) in 0.4 ms · Lossless, no re-encode needed."));
    result.elapsedMilliseconds = 12.6;
    EXPECT_EQ(rules::gammaFixToast(false, result),
              QStringLiteral("✅ Done! Saved Spot_GammaFixed.mov (1-2-1 → 1-1-1) in 13 ms · Lossless, no re-encode needed."));

    GammaPatchResult restored;
    restored.updatedMetadata = test::tags(1, 2, 1);
    restored.elapsedMilliseconds = 12.6;
    // The undo text keeps one decimal: 12.6 ms stays 12.6 here, while the fix text above rounds
    // the same time to 13.
    EXPECT_EQ(rules::gammaUndoToast(restored), QStringLiteral("↩ Restored original NCLC tag (1-2-1) in 12.6 ms."));

    AudioFixResult audio;
    // The values have more digits than the text shows, so the rounding can be seen: -20.14 becomes
    // -20.1, -14.02 becomes -14.0, the peak -1.234 keeps two decimals as -1.23, and 2.26 s becomes
    // 2.3.
    audio.previousLUFS = -20.14;
    audio.updatedLUFS = -14.02;
    audio.updatedTruePeakdBTP = -1.234;
    audio.elapsedSeconds = 2.26;
    EXPECT_EQ(rules::audioFixToast(audio),
              QStringLiteral("✅ Audio Normalized (-20.1 → -14.0 LUFS · -1.23 dBTP) in 2.3s — Video Bit-Exact Passthrough!"));
}

TEST(ViewModelRules, RestoredColourFindingMatchesTheScansButForItsSuggestedFix) {
    // The finding is built from the tags alone, without a scan. Title and detail come from the
    // tags, while time, end frame and confidence are fixed, because a colour tag concerns the
    // whole movie and not a moment in it.
    const QCIssue restored = rules::restoredColorTagFinding(test::tags(1, 2, 1));
    EXPECT_EQ(restored.category, QCCategory::gammaShift);
    EXPECT_EQ(restored.severity, QCSeverity::critical);
    EXPECT_EQ(restored.title, "Mac QuickTime Gamma Shift Risk (1-2-1)");
    EXPECT_EQ(restored.detail, test::tags(1, 2, 1).humanExplanation());
    EXPECT_EQ(restored.timecode, "00:00:00:00");
    EXPECT_EQ(restored.startSeconds, 0.0);
    EXPECT_EQ(restored.endFrameIndex, 0);
    EXPECT_EQ(restored.confidence, 1.0);
    EXPECT_FALSE(restored.boundingBox.has_value());
    EXPECT_TRUE(restored.metadata.empty());
    EXPECT_EQ(restored.suggestedFix,
              "Click 'Fix Mac Gamma (0.1s)' to rewrite the container colr/nclc/gama atoms losslessly.");
}

TEST(ViewModelRules, ExportNamesAndTexts) {
    // Only the last ending is cut off, so "Spot.final.mov" keeps its ".final". The new ending
    // comes from the export format.
    EXPECT_EQ(rules::suggestedMarkerFileName("/m/Spot.final.mov", MarkerExportFormat::resolveCSV),
              QStringLiteral("Spot.final_Lumivane_Markers.csv"));
    EXPECT_EQ(rules::suggestedMarkerFileName("/m/Spot.mov", MarkerExportFormat::finalCutFCPXML),
              QStringLiteral("Spot_Lumivane_Markers.fcpxml"));
    EXPECT_EQ(rules::suggestedMarkerFileName("/m/Spot.mov", MarkerExportFormat::premiereEDL),
              QStringLiteral("Spot_Lumivane_Markers.edl"));
    EXPECT_EQ(rules::suggestedCertificateFileName("/m/Spot.final.mov"), QStringLiteral("Spot.final_QC_Certificate.pdf"));
    // A movie named as long as the file system allows: names that still fit, whole
    // characters, the usual ending.
    const std::filesystem::path longMovie = "/m/" + QString(125, QChar(0x00E9)).toStdString() + "a.mov";
    // The movie's name takes 255 bytes: 125 characters of two bytes each, plus five for "a.mov".
    // The marker ending needs 24 bytes and leaves 231 for the stem, an odd number, so a cut by
    // bytes alone would split a character. The certificate ending needs 19 and leaves 236.
    for (const auto& [suggested, ending] :
         {std::pair{rules::suggestedMarkerFileName(longMovie, MarkerExportFormat::finalCutFCPXML),
                    QStringLiteral("_Lumivane_Markers.fcpxml")},
          std::pair{rules::suggestedCertificateFileName(longMovie), QStringLiteral("_QC_Certificate.pdf")}}) {
        // The limit counts UTF-8 bytes; the length of the QString would count the two-byte
        // characters once and pass too easily.
        EXPECT_LE(suggested.toUtf8().size(), 255) << suggested.toStdString();
        EXPECT_TRUE(suggested.endsWith(ending)) << suggested.toStdString();
        // The name must not be shortened more than needed: 100 of the 125 characters have to
        // remain, which is 200 bytes.
        EXPECT_TRUE(suggested.startsWith(QString(100, QChar(0x00E9)))) << suggested.toStdString();
        // Half a character would turn into the replacement character when the bytes are decoded,
        // so finding none shows that the cut fell between characters.
        EXPECT_FALSE(suggested.contains(QChar::ReplacementCharacter)) << suggested.toStdString();
    }
    // The export texts show only the file's name, not the folder it was written to.
    EXPECT_EQ(rules::markerExportToast(7, "/out/Spot_Lumivane_Markers.csv"),
              QStringLiteral("Exported 7 timeline markers to Spot_Lumivane_Markers.csv"));
    EXPECT_EQ(rules::certificateExportToast("/out/Spot_QC_Certificate.pdf"),
              QStringLiteral("Exported Branded QC Certificate: Spot_QC_Certificate.pdf"));
}

}  // namespace
}  // namespace lumivane
