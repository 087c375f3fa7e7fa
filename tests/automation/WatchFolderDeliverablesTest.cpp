// What an unattended scan leaves beside the render, through the service: the QC
// sub-folder, the certificate and the marker file by the two switches, the alerts that
// follow either way, and folders and links planted where the files go.

#include <gtest/gtest.h>

#include <QString>

#include <cerrno>
#include <cstring>

#include "LumivaneKit/automation/WatchFolderDeliverables.h"
#include "LumivaneKit/pipeline/MarkerExporter.h"
#include "automation/AutomationHarness.h"
#include "support/FileSizeLimit.h"

namespace lumivane {
namespace {
namespace fs = std::filesystem;
using test::eventually;
using test::finding;
using test::reportFor;
using test::ServiceHarness;
using test::writeFile;

// Names are sorted because directory_iterator gives no fixed order. Links, hidden files and
// leftover temporary files are listed too, so comparing the whole list also proves that nothing
// extra was written. A folder that does not exist makes the iterator throw.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What already lies at the destination before the scan delivers its files.
enum class Planted { nothing, linkAtCertificate, linkedSubfolder, fileAsSubfolder };

// One combination of switches, scan result and obstacle, with what must be found afterwards.
// expectFiles is compared only when nothing is planted and a sub-folder is expected, or when the
// link lies at the certificate; the other rows leave it empty.
struct DeliverableCase {
    const char* name;
    bool pdf;
    bool markers;
    bool findings;
    Planted planted;
    // True when anything exists at the sub-folder's path, so a planted link or plain file counts
    // as well.
    bool expectSubfolder;
    std::vector<std::string> expectFiles;  // in the sub-folder, sorted
    bool expectCertificateURL;
};

TEST(WatchFolderDeliverables, SwitchesDecideTheFilesAndTheAlertsFollowEitherWay) {
    // The marker switch alone creates the sub-folder even when there are no findings, but the
    // folder then stays empty: a marker file is written only if there is something to mark.
    const std::vector<DeliverableCase> cases = {
        {"both off", false, false, true, Planted::nothing, false, {}, false},
        {"markers only, no findings", false, true, false, Planted::nothing, true, {}, false},
        {"markers only, findings", false, true, true, Planted::nothing, true, {"Spot_v3.final_Resolve_Markers.csv"}, false},
        {"certificate only", true, false, true, Planted::nothing, true, {"Spot_v3.final_QC_Certificate.pdf"}, true},
        {"both, link planted at the certificate", true, true, true, Planted::linkAtCertificate, true,
         {"Spot_v3.final_QC_Certificate.pdf", "Spot_v3.final_Resolve_Markers.csv"}, true},
        {"sub-folder is a link to another folder", true, true, true, Planted::linkedSubfolder, true, {}, false},
        {"sub-folder is a plain file", true, true, true, Planted::fileAsSubfolder, true, {}, false},
    };
    for (const DeliverableCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case, so that jobs, recorded alerts and files of an earlier case
        // cannot be counted again.
        ServiceHarness h;
        const bool findings = c.findings;
        h.scan = [findings](const fs::path& file, std::stop_token) {
            return findings ? reportFor(file, {finding(QCCategory::flashFrame, 1.0, "Flash Frame", QCSeverity::critical)})
                            : reportFor(file);
        };
        h.service->setAutoExportPDF(c.pdf);
        h.service->setAutoExportResolveMarkers(c.markers);
        // The blanks and the newline around the address are deliberate; the recorded webhook at
        // the end of the loop must have the trimmed form.
        h.service->setSlackWebhookURL("  https://hooks.example.test/services/T0/B0/abc \n");
        const fs::path qc = h.folder / "_Lumivane_QC";
        const fs::path elsewhere = h.scratch.path() / "elsewhere";
        fs::create_directories(elsewhere);
        writeFile(elsewhere / "precious.pdf", "someone else's file");
        // The obstacle has to be in place before the render appears, since the deliverables are
        // written as soon as its scan has ended.
        switch (c.planted) {
            case Planted::nothing: break;
            case Planted::linkAtCertificate:
                fs::create_directories(qc);
                fs::create_symlink(elsewhere / "precious.pdf", qc / "Spot_v3.final_QC_Certificate.pdf");
                break;
            case Planted::linkedSubfolder: fs::create_directory_symlink(elsewhere, qc); break;
            case Planted::fileAsSubfolder: writeFile(qc, "in the way"); break;
        }
        h.start();
        // The render is dropped after the start because a movie already in the folder when
        // watching begins is not scanned.
        writeFile(h.folder / "Spot_v3.final.mov", "render");
        // A report alone is not enough to go on: the checks below also read the files, the
        // notification and the webhook, so the service must be idle too. The test for an empty
        // list comes first because jobs()[0] needs an entry.
        ASSERT_TRUE(eventually([&] { return !h.service->jobs().empty() && h.service->jobs()[0].report && h.allIdle(); }));
        const WatchFolderJob& job = h.service->jobs()[0];

        // symlink_status() looks at the path itself without following a link, so a planted link is
        // seen as what it is.
        EXPECT_EQ(fs::exists(fs::symlink_status(qc)), c.expectSubfolder);
        if (c.planted == Planted::nothing && c.expectSubfolder) {
            EXPECT_EQ(entries(qc), c.expectFiles);
        }
        if (c.planted == Planted::linkAtCertificate) {
            EXPECT_EQ(entries(qc), c.expectFiles);
            // The link must have been replaced by a real file. Following it here would find the
            // regular file it pointed to and pass even if the link were still there.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(qc / "Spot_v3.final_QC_Certificate.pdf")));
            EXPECT_EQ(test::readFileBytes(qc / "Spot_v3.final_QC_Certificate.pdf").substr(0, 5), "%PDF-");
        }
        if (c.planted == Planted::fileAsSubfolder) {
            EXPECT_EQ(test::readFileBytes(qc), "in the way");
        }
        // Whatever lies elsewhere is never written through a link.
        EXPECT_EQ(entries(elsewhere), std::vector<std::string>{"precious.pdf"});
        EXPECT_EQ(test::readFileBytes(elsewhere / "precious.pdf"), "someone else's file");

        if (c.expectCertificateURL) {
            EXPECT_EQ(job.pdfExportedURL, qc / "Spot_v3.final_QC_Certificate.pdf");
        } else {
            EXPECT_FALSE(job.pdfExportedURL);
        }
        // A deliverable asked for and not written is said on the job.
        const bool planted = c.planted == Planted::linkedSubfolder || c.planted == Planted::fileAsSubfolder;
        // A link at the certificate's own path is no problem, since it is replaced and the file
        // gets written. Only an unusable sub-folder keeps the deliverables from being written.
        EXPECT_EQ(job.deliverablesProblem.has_value(), planted) << job.deliverablesProblem.value_or("");
        // The alerts do not depend on the files.
        EXPECT_EQ(h.notifications->posted.size(), 1u);
        // Asserted rather than expected, because the next line reads the first entry.
        ASSERT_EQ(h.record->webhookCount(), 1u);
        EXPECT_EQ(h.record->webhooks[0].first, "https://hooks.example.test/services/T0/B0/abc");
    }
}

TEST(WatchFolderDeliverables, MarkerFileIsTheResolveListWithCarriageReturnsAndOlderFilesAreReplaced) {
    test::TempDir dir;
    const fs::path render = dir / "Spot.mov";
    const ScanReport first = reportFor(render, {finding(QCCategory::flashFrame, 1.0, "Flash Frame")});
    // The second report differs from the first in the number and kind of its findings, so a marker
    // file left from the first write could not match the comparison below.
    const ScanReport second = reportFor(render, {finding(QCCategory::frozenFrame, 2.0, "Frozen Frame"),
                                                 finding(QCCategory::deadFrame, 3.0, "Dead Black")});
    ScanConfiguration config;
    ASSERT_TRUE(WatchFolderDeliverables::write(first, render, dir.path(), config, {true, true}).certificate);
    ASSERT_TRUE(WatchFolderDeliverables::write(second, render, dir.path(), config, {true, true}).certificate);
    const std::string csv = test::readFileBytes(dir / "_Lumivane_QC" / "Spot_Resolve_Markers.csv");
    EXPECT_EQ(csv, MarkerExporter::generateResolveCSV(second));
    EXPECT_NE(csv.find("\r\n"), std::string::npos);
    // No temporary file is left behind.
    EXPECT_EQ(entries(dir / "_Lumivane_QC"),
              (std::vector<std::string>{"Spot_QC_Certificate.pdf", "Spot_Resolve_Markers.csv"}));
    // Only the last extension is removed; the earlier dot belongs to the name.
    EXPECT_EQ(WatchFolderDeliverables::baseName("Spot_v3.final.mov"), "Spot_v3.final");
}

// The disk fills up while the deliverables are written: neither file is put in place
// (nor a temporary one left), the older certificate of the render stays as it was, no
// "Open PDF" is offered, and the job says what was not written and why; the verdict and
// the alerts stand.
TEST(WatchFolderDeliverables, AFullDiskLeavesNoPartialFileAndTheJobSaysWhy) {
    ServiceHarness h;
    h.scan = [](const fs::path& file, std::stop_token) {
        return reportFor(file, {finding(QCCategory::flashFrame, 1.0, "Flash Frame", QCSeverity::critical)});
    };
    const fs::path qc = h.folder / "_Lumivane_QC";
    fs::create_directories(qc);
    // An older certificate under the very name the new one would get, to show that a failed write
    // does not damage or remove it.
    writeFile(qc / "Spot_QC_Certificate.pdf", "last week's certificate");
    h.start();
    writeFile(h.folder / "Spot.mov", "render");
    {
        // The limit begins after the render is written, as that write would fail under it too, and
        // lasts until the service is idle, so both deliverables are attempted while no file can
        // grow. It ends with the block, before the results are checked.
        test::FileSizeLimit full(0);
        ASSERT_TRUE(eventually([&] { return !h.service->jobs().empty() && h.service->jobs()[0].report && h.allIdle(); }));
    }
    const WatchFolderJob& job = h.service->jobs()[0];
    EXPECT_EQ(entries(qc), std::vector<std::string>{"Spot_QC_Certificate.pdf"});
    EXPECT_EQ(test::readFileBytes(qc / "Spot_QC_Certificate.pdf"), "last week's certificate");
    // A certificate does lie at that path, but it belongs to an earlier scan, so the job must not
    // offer it as its own.
    EXPECT_FALSE(job.pdfExportedURL);
    ASSERT_TRUE(job.deliverablesProblem);
    // Taken from the C library, so the expected text matches the system's own wording for this
    // error.
    const std::string reason = std::strerror(EFBIG);
    EXPECT_EQ(*job.deliverablesProblem,
              "Certificate not written: Could not write \u201CSpot_QC_Certificate.pdf\u201D: " + reason +
                  " \u00B7 Marker file not written: Could not write \u201CSpot_Resolve_Markers.csv\u201D: " + reason);
    EXPECT_TRUE(job.isDone());
    EXPECT_EQ(h.notifications->posted.size(), 1u);
}

TEST(WatchFolderDeliverables, NamesTooLongForTheFileSystemAreShortenedApart) {
    const std::string suffix = "_QC_Certificate.pdf";
    // 248 bytes plus ".mov" is a valid file name of 252 bytes, but with the 19 bytes of the suffix
    // it would be 267, over the limit of 255.
    const std::string longBase(248, 'A');
    // Differs from longBase only after byte 240, beyond what a shortened name keeps. Cutting alone
    // would give both renders the same name, and one would overwrite the other's files.
    const std::string sameStart = longBase.substr(0, 240) + "BBBBBBBB";
    // "é" is two bytes; a cut must not split it.
    const std::string accented = std::string(235, 'C') + "\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9";
    struct Row {
        std::string base;
        bool shortened;
    };
    // The second row is the longest base that still fits: 236 bytes and the suffix of 19 make
    // exactly 255, so it must stay unchanged.
    const Row rows[] = {{"Spot_v3.final", false}, {std::string(255 - suffix.size(), 'D'), false},
                        {longBase, true},         {sameStart, true},
                        {accented, true}};
    std::vector<std::string> names;
    for (const Row& row : rows) {
        const std::string name = WatchFolderDeliverables::deliverableName(row.base, suffix);
        SCOPED_TRACE(name);
        EXPECT_LE(name.size(), 255u);
        EXPECT_EQ(name.substr(name.size() - suffix.size()), suffix);
        EXPECT_EQ(name == row.base + suffix, !row.shortened);
        if (row.shortened) {
            EXPECT_EQ(name.size(), 255u);
            // A shortened name is the start of the base, nine more bytes and the suffix. Here 255
            // - 19 - 9 leaves 227 bytes that must match the base.
            const std::string kept = name.substr(0, name.size() - suffix.size() - 9);
            EXPECT_EQ(row.base.compare(0, kept.size(), kept), 0) << "keeps the beginning of the name";
            // QString turns invalid UTF-8 into replacement characters, so a name with a split
            // character would not survive the round trip.
            EXPECT_EQ(QString::fromStdString(name).toStdString(), name) << "whole UTF-8 characters only";
        }
        // The same render keeps the same name from one scan to the next.
        EXPECT_EQ(WatchFolderDeliverables::deliverableName(row.base, suffix), name);
        names.push_back(name);
    }
    // std::unique only finds neighbouring duplicates, so the names are sorted first; if it returns
    // end(), all of them differ.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "every render keeps files of its own";
}

// A render whose name is 248 bytes long, or not UTF-8, gets both of its deliverables;
// the certificate shows the name, stray bytes replaced.
TEST(WatchFolderDeliverables, LongAndNonUTF8NamesGetBothFiles) {
    // The byte E9 is followed by an underscore, so it does not form a valid UTF-8 character.
    for (const std::string& base : {std::string(248, 'L'), std::string("Caf\xE9_Spot")}) {
        test::TempDir dir;
        // Only the path is made up here; no movie is written, as the deliverables are produced
        // from the report.
        const fs::path render = dir / (base + ".mov");
        ScanReport report = reportFor(render, {finding(QCCategory::flashFrame, 1.0, "Flash Frame")});
        const WatchFolderDeliverables::Outcome outcome =
            WatchFolderDeliverables::write(report, render, dir.path(), ScanConfiguration(), {true, true});
        // The message is evaluated only when the expectation fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(outcome.problems.empty()) << outcome.problems.front();
        ASSERT_TRUE(outcome.certificate);
        EXPECT_EQ(entries(dir / "_Lumivane_QC"),
                  (std::vector<std::string>{WatchFolderDeliverables::deliverableName(base, "_QC_Certificate.pdf"),
                                            WatchFolderDeliverables::deliverableName(base, "_Resolve_Markers.csv")}));
        // Reads the first page only and sends its text to standard output, where the test picks it
        // up.
        const auto text = test::runCommand({"pdftotext", "-l", "1", outcome.certificate->string(), "-"});
        ASSERT_EQ(text.exitCode, 0) << text.output;
        // For the long name just the first 20 characters are looked for, so the check does not
        // depend on how the page lays out the rest. The short name is compared in full, with its
        // stray byte shown as one replacement character.
        const std::string shown = base.size() > 100 ? base.substr(0, 20) : "Caf\uFFFD_Spot.mov";
        EXPECT_NE(text.output.find("File: " + shown), std::string::npos) << text.output;
    }
}

}  // namespace
}  // namespace lumivane
