// Exports through save dialogs, and the revision diff: picking, comparing, the demo pair
// and the frames shown for a time.

#include <sys/stat.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "state/ViewModelHarness.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using test::eventually;
using test::finding;
using test::reportFor;
using test::ViewModelHarness;

// Runs exports and revision diffs through the view model, with dialogs that give prepared answers
// and a desktop that records what it is asked to show. An export is checked as soon as its call
// returns, while a diff works in the background and is awaited with eventually. Gates hold a
// comparison or a frame request at a known point, so that a second request meets the first one
// still running. The small builders supply the reports: one with three findings for the exports,
// one with changed segments for the diffs.
ScanReport spotReport() {
    return reportFor("/m/Spot.final.mov", {finding(QCCategory::flashFrame, 1.0, "Flash"),
                                           finding(QCCategory::audioLoudness, 2.0, "Loud"),
                                           finding(QCCategory::titleTypo, 3.0, "Typo")});
}

// Follows one export from dialog to file, toast and reveal, then a cancelled one. The suggested
// name drops only the last extension: Spot.final.mov becomes Spot.final_Lumivane_Markers.csv.
TEST(ViewModelExport, MarkerExportSuggestsItsNameWritesAndReveals) {
    ViewModelHarness h([](ViewModelEngines& e) { e.exportMarkers = nullptr; });  // the real writer
    test::TempDir out;
    h.vm->setReport(spotReport());
    h.vm->setLayerFilter(QCLayer::audio);  // the export covers every finding all the same

    // One answer for two exports: the second dialog finds none left and counts as cancelled.
    h.dialogs.answers = {out / "Spot.final_Lumivane_Markers.csv"};
    h.vm->exportMarkers(MarkerExportFormat::resolveCSV);
    ASSERT_EQ(h.dialogs.requests.size(), 1u);
    EXPECT_EQ(h.dialogs.requests[0].kind, FileDialogRequest::Kind::saveFile);
    EXPECT_EQ(h.dialogs.requests[0].title, QStringLiteral("Export DaVinci Resolve Markers (.csv)"));
    EXPECT_EQ(h.dialogs.requests[0].suggestedName, QStringLiteral("Spot.final_Lumivane_Markers.csv"));
    EXPECT_TRUE(h.dialogs.requests[0].nameFilters.isEmpty());
    EXPECT_TRUE(fs::is_regular_file(out / "Spot.final_Lumivane_Markers.csv"));
    EXPECT_EQ(h.vm->toastMessage(), QStringLiteral("Exported 3 timeline markers to Spot.final_Lumivane_Markers.csv"));
    EXPECT_EQ(h.desktop->revealed, std::vector<fs::path>{out / "Spot.final_Lumivane_Markers.csv"});

    h.vm->exportMarkers(MarkerExportFormat::finalCutFCPXML);  // cancelled
    EXPECT_EQ(h.dialogs.requests[1].suggestedName, QStringLiteral("Spot.final_Lumivane_Markers.fcpxml"));
    EXPECT_EQ(h.dialogs.requests[1].title, QStringLiteral("Export Final Cut Pro (.fcpxml)"));
    // Still the one reveal from the first export; a cancelled dialog is not an error either.
    EXPECT_EQ(h.desktop->revealed.size(), 1u);
    EXPECT_FALSE(h.vm->errorMessage().has_value());
}

// Both exports run with their real writers against a path that leads through a plain file, where
// no file can be created.
TEST(ViewModelExport, AnUnwritableTargetGivesAnErrorAndNoToast) {
    ViewModelHarness h([](ViewModelEngines& e) {
        e.exportMarkers = nullptr;
        e.exportCertificate = nullptr;
    });
    test::TempDir out;
    std::ofstream(out / "plain-file") << "x";  // root ignores modes: a file in the folder's place
    h.vm->setReport(spotReport());
    h.dialogs.answers = {out / "plain-file" / "markers.csv", out / "plain-file" / "certificate.pdf"};
    h.vm->exportMarkers(MarkerExportFormat::premiereEDL);
    ASSERT_TRUE(h.vm->errorMessage().has_value());
    // Cleared so that the error seen after the next export can only be the certificate's own.
    h.vm->setErrorMessage(std::nullopt);
    h.vm->exportPDFCertificate();
    EXPECT_TRUE(h.vm->errorMessage().has_value());
    EXPECT_FALSE(h.vm->toastMessage().has_value());
    EXPECT_TRUE(h.desktop->revealed.empty());
    EXPECT_TRUE(h.desktop->opened.empty());
}

// Two exports with a change of settings between them show that agency and operator are read at
// each export, not kept from when the report was set.
TEST(ViewModelExport, CertificateTakesTheSettingsOfTheMomentAndOpens) {
    std::vector<std::string> agencies;
    ViewModelHarness h([&](ViewModelEngines& e) {
        e.exportCertificate = [&](const ScanReport&, const std::string& agency, const std::string& operatorName,
                                  const fs::path& destination) {
            // Joined with a slash so that one string shows both values, and an empty operator
            // still leaves a trace.
            agencies.push_back(agency + "/" + operatorName);
            std::ofstream(destination) << "%PDF";
        };
    });
    test::TempDir out;
    // Without a report the call must end before it asks for a file name.
    h.vm->exportPDFCertificate();  // no report: no dialog
    EXPECT_TRUE(h.dialogs.requests.empty());

    h.vm->setReport(spotReport());
    h.dialogs.answers = {out / "first.pdf", out / "second.pdf"};
    h.vm->exportPDFCertificate();
    ScanConfiguration config = h.vm->config();
    config.agencyName = "Nordlicht Post";
    config.operatorName = "Mira";
    h.vm->setConfig(config);
    h.vm->exportPDFCertificate();

    ASSERT_EQ(h.dialogs.requests.size(), 2u);
    EXPECT_EQ(h.dialogs.requests[0].title, QStringLiteral("Export Branded QC Certificate PDF"));
    EXPECT_EQ(h.dialogs.requests[0].suggestedName, QStringLiteral("Spot.final_QC_Certificate.pdf"));
    EXPECT_EQ(h.dialogs.requests[0].nameFilters, QStringList{QStringLiteral("PDF Document (*.pdf)")});
    // The first entry ends in a bare slash: the default settings name an agency but no operator.
    // The second has both values set in between.
    EXPECT_EQ(agencies, (std::vector<std::string>{"Ostrel Post Studio/", "Nordlicht Post/Mira"}));
    EXPECT_EQ(h.vm->toastMessage(), QStringLiteral("Exported Branded QC Certificate: second.pdf"));
    // A certificate is opened once written, whereas a marker file is revealed in its folder.
    EXPECT_EQ(h.desktop->opened, (std::vector<fs::path>{out / "first.pdf", out / "second.pdf"}));
}

// ---- Revision diff ------------------------------------------------------------------------

RevisionDiffReport diffWith(std::vector<double> segmentStarts) {
    RevisionDiffReport report;
    report.framesCompared = 100;
    // Each start makes a segment of one second, so {4.5, 7.0} gives 4.5 to 5.5 and 7.0 to 8.0. An
    // empty list gives a finished comparison that found no change.
    for (double start : segmentStarts) {
        RevisionChangeSegment segment;
        segment.startSeconds = start;
        segment.endSeconds = start + 1;
        report.segments.push_back(segment);
    }
    return report;
}

// First tries to compare and seek with only version A chosen, then runs a comparison and clicks
// again while the gate holds it.
TEST(ViewModelDiff, ComparingNeedsBothVersionsAndRunsOneAtATime) {
    test::Gate gate;
    test::Calls<double> framesAt;
    ViewModelHarness h([&](ViewModelEngines& e) {
        e.compareRevisions = [&](const fs::path& a, const fs::path& b, const RevisionDiffProgress& onProgress,
                                 std::stop_token) {
            // These checks also guard against the demo request further down: its generated files
            // would arrive here under other names.
            EXPECT_EQ(a, "/m/v3.mov");
            EXPECT_EQ(b, "/m/v4.mov");
            onProgress(0.03, "Loading V1 & V2 metadata in parallel…");
            gate.wait();
            onProgress(1.0, "Revision Diff complete (120 fps)");
            return diffWith({4.5, 7.0});
        };
        e.extractFramePair = [&](const fs::path&, const fs::path&, double seconds) {
            framesAt.add(seconds);
            return std::make_pair(test::solidImage(1), test::solidImage(2));
        };
    });
    // The answers are used in order: a path for version A, then an empty answer that stands for a
    // cancelled dialog.
    h.dialogs.answers = {fs::path("/m/v3.mov"), std::nullopt};
    h.vm->pickDiffFile(true);
    h.vm->pickDiffFile(false);  // cancelled: B stays unset
    EXPECT_EQ(h.dialogs.requests[0].title, QStringLiteral("Choose Version A (Previous Cut)"));
    EXPECT_EQ(h.dialogs.requests[1].title, QStringLiteral("Choose Version B (New Revision)"));
    EXPECT_EQ(h.vm->diffURLA(), fs::path("/m/v3.mov"));
    EXPECT_FALSE(h.vm->diffURLB().has_value());

    // The spy is set up before the calls, so a diff that began and ended at once would still be
    // counted. Zero means none began.
    QSignalSpy diffing(h.vm.get(), &LumivaneViewModel::isDiffingChanged);
    h.vm->runRevisionDiff();
    h.vm->seekDiff(2.0);
    test::settle();
    EXPECT_EQ(diffing.count(), 0);
    EXPECT_FALSE(h.vm->errorMessage().has_value());
    // Seeking needs both versions as well, so no frames were asked for.
    EXPECT_EQ(framesAt.count(), 0u);

    h.dialogs.answers = {fs::path("/m/v4.mov")};
    h.vm->pickDiffFile(false);
    h.vm->runRevisionDiff();
    EXPECT_TRUE(h.vm->isDiffing());
    // The values the call itself sets, read before the test waits for anything the worker reports.
    EXPECT_EQ(h.vm->diffStatus(), QStringLiteral("Starting hardware frame comparison…"));
    EXPECT_EQ(h.vm->diffProgress(), 0.05);
    // Waiting until the comparison is held at the gate makes sure that the two requests below meet
    // a running diff.
    ASSERT_TRUE(eventually([&] { return gate.waiting() == 1; }));
    h.vm->runRevisionDiff();  // a second click
    h.vm->runDemoRevisionDiff();
    gate.open();
    // The frames are extracted after the comparison, so the end of the diff alone does not mean
    // that they are there.
    ASSERT_TRUE(eventually([&] { return !h.vm->isDiffing() && h.vm->diffFrameARef(); }));
    EXPECT_EQ(h.vm->diffReport()->segments.size(), 2u);
    EXPECT_EQ(h.vm->diffStatus(), QStringLiteral("Revision Diff complete (120 fps)"));
    EXPECT_EQ(h.vm->diffProgress(), 1.0);
    // One request only, at 4.5, the start of the first segment. The second segment at 7.0 is left
    // for the user to choose.
    EXPECT_EQ(framesAt.all(), std::vector<double>{4.5});  // the first changed range
    EXPECT_FALSE(h.vm->diffHeatmap().isNull());
}

// One harness runs twice: a comparison without changes, then a failing one that has to clear the
// report left by the first.
TEST(ViewModelDiff, NoChangeShowsTheStartAndAFailureKeepsNoReport) {
    // A plain bool will do, as it is changed only between runs, while no comparison is reading it.
    bool fail = false;
    test::Calls<double> framesAt;
    ViewModelHarness h([&](ViewModelEngines& e) {
        e.compareRevisions = [&](const fs::path&, const fs::path&, const RevisionDiffProgress&, std::stop_token) {
            if (fail) throw LumivaneError("Lumivane.Diff", 1, "Both files must contain a video track.");
            return diffWith({});
        };
        e.extractFramePair = [&](const fs::path&, const fs::path&, double seconds) {
            framesAt.add(seconds);
            return std::make_pair(test::solidImage(1), ImageRef());  // B has no picture there
        };
    });
    h.vm->setDiffURLA(fs::path("/m/v3.mov"));
    h.vm->setDiffURLB(fs::path("/m/v4.mov"));
    // Old pictures are planted for B and the heatmap. B's extraction gives an empty image, so both
    // must be emptied rather than go on showing another moment.
    h.vm->setDiffFrameB(test::solidImage(9));
    h.vm->setDiffHeatmap(test::solidImage(9));
    h.vm->runRevisionDiff();
    ASSERT_TRUE(eventually([&] { return framesAt.count() == 1 && h.vm->diffFrameARef(); }));
    // With no segment to go to, the frames come from second 0.
    EXPECT_EQ(framesAt.all(), std::vector<double>{0.0});
    EXPECT_TRUE(h.vm->diffFrameB().isNull());
    EXPECT_TRUE(h.vm->diffHeatmap().isNull());

    fail = true;
    h.vm->runRevisionDiff();
    ASSERT_TRUE(eventually([&] { return !h.vm->isDiffing(); }));
    EXPECT_EQ(h.vm->errorMessage(), QStringLiteral("Both files must contain a video track."));
    // The first run left a report. After a failure it has to go, or it would pass for the result
    // of the failed run.
    EXPECT_FALSE(h.vm->diffReport().has_value());
}

// Row 2 is clicked first but held back, so its frames come after those of row 1. The late answer
// must not replace the row clicked last.
TEST(ViewModelDiff, QuickRowClicksShowTheLastClickedRow) {
    test::Gate rowTwo;
    ViewModelHarness h([&](ViewModelEngines& e) {
        e.extractFramePair = [&](const fs::path&, const fs::path&, double seconds) {
            if (seconds == 2.0) rowTwo.wait();  // row 2's frames arrive last
            // The pixel value names the row: second 1.0 gives 10, second 2.0 gives 20.
            const auto value = static_cast<std::uint8_t>(seconds * 10);
            return std::make_pair(test::solidImage(value), test::solidImage(value));
        };
    });
    h.vm->setDiffURLA(fs::path("/m/v3.mov"));
    h.vm->setDiffURLB(fs::path("/m/v4.mov"));
    h.vm->seekDiff(2.0);
    // Row 2 must already be inside its extraction before row 1 is clicked. Row 1 then has to
    // finish beside it, since the gate is still closed.
    ASSERT_TRUE(eventually([&] { return rowTwo.waiting() == 1; }));
    h.vm->seekDiff(1.0);
    ASSERT_TRUE(eventually([&] { return h.vm->diffFrameARef() != nullptr; }));
    rowTwo.open();
    // No waiter left means that row 2 has passed the gate; settle then gives its frames the chance
    // to arrive and be turned down.
    ASSERT_TRUE(eventually([&] { return rowTwo.waiting() == 0; }));
    test::settle();
    EXPECT_EQ(h.vm->diffFrameARef()->pixels[0], 10);
    EXPECT_EQ(h.vm->diffFrameBRef()->pixels[0], 10);
}

TEST(ViewModelDiff, DemoPairIsWrittenPrivatelyAndCompared) {
    test::Calls<std::string> written;
    // Kept outside the inner scope so that the folder can still be looked for after the harness is
    // gone.
    std::optional<fs::path> folder;
    {
        ViewModelHarness h([&](ViewModelEngines& e) {
            e.generateDemoMaster = [&](const fs::path& location, bool fixedRevision, std::stop_token) {
                written.add(location.filename().string() + (fixedRevision ? " fixed" : " planted"));
                std::ofstream(location) << "demo";
            };
            e.compareRevisions = [](const fs::path&, const fs::path&, const RevisionDiffProgress&, std::stop_token) {
                return diffWith({1.0});
            };
        });
        QStringList statuses;
        QObject::connect(h.vm.get(), &LumivaneViewModel::diffStatusChanged,
                         [&] { statuses.append(h.vm->diffStatus()); });
        h.vm->runDemoRevisionDiff();
        ASSERT_TRUE(eventually([&] { return h.vm->diffReport().has_value() && !h.vm->isDiffing(); }));
        std::vector<std::string> files = written.all();
        // Sorted because the test does not ask in which order the two movies are written.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"ClientCommercial_v3.mov planted",
                                                   "ClientCommercial_v4_Fixed.mov fixed"}));
        folder = h.vm->diffURLA()->parent_path();
        EXPECT_EQ(h.vm->diffURLA()->filename(), "ClientCommercial_v3.mov");
        EXPECT_EQ(*h.vm->diffURLB(), *folder / "ClientCommercial_v4_Fixed.mov");
        EXPECT_TRUE(folder->filename().string().starts_with("LumivaneDiffDemo-"));
        struct stat info {};
        ASSERT_EQ(::stat(folder->c_str(), &info), 0);
        // The mask keeps the permission bits only: 0700 gives the owner full access and everyone
        // else none.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(statuses, (QStringList{QStringLiteral("Generating Demo V3 (buggy) vs. V4 (client notes fixed)…"),
                                         QStringLiteral("Starting hardware frame comparison…")}));
    }
    // The harness was destroyed at the end of the scope above, and the demo folder has to go with
    // it.
    EXPECT_FALSE(fs::exists(*folder));
}

}  // namespace
}  // namespace lumivane
