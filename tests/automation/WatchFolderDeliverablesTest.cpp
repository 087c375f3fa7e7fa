// What an unattended scan leaves beside the render, through the service: the QC
// sub-folder, the certificate and the marker file by the two switches, the alerts that
// follow either way, and folders and links planted where the files go.

#include <gtest/gtest.h>

#include "LumivaneKit/automation/WatchFolderDeliverables.h"
#include "LumivaneKit/pipeline/MarkerExporter.h"
#include "automation/AutomationHarness.h"

namespace lumivane {
namespace {
namespace fs = std::filesystem;
using test::eventually;
using test::finding;
using test::reportFor;
using test::ServiceHarness;
using test::writeFile;

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

enum class Planted { nothing, linkAtCertificate, linkedSubfolder, fileAsSubfolder };

struct DeliverableCase {
    const char* name;
    bool pdf;
    bool markers;
    bool findings;
    Planted planted;
    bool expectSubfolder;
    std::vector<std::string> expectFiles;  // in the sub-folder, sorted
    bool expectCertificateURL;
};

TEST(WatchFolderDeliverables, SwitchesDecideTheFilesAndTheAlertsFollowEitherWay) {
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
        ServiceHarness h;
        const bool findings = c.findings;
        h.scan = [findings](const fs::path& file, std::stop_token) {
            return findings ? reportFor(file, {finding(QCCategory::flashFrame, 1.0, "Flash Frame", QCSeverity::critical)})
                            : reportFor(file);
        };
        h.service->setAutoExportPDF(c.pdf);
        h.service->setAutoExportResolveMarkers(c.markers);
        h.service->setSlackWebhookURL("  https://hooks.example.test/services/T0/B0/abc \n");
        const fs::path qc = h.folder / "_Lumivane_QC";
        const fs::path elsewhere = h.scratch.path() / "elsewhere";
        fs::create_directories(elsewhere);
        writeFile(elsewhere / "precious.pdf", "someone else's file");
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
        writeFile(h.folder / "Spot_v3.final.mov", "render");
        ASSERT_TRUE(eventually([&] { return !h.service->jobs().empty() && h.service->jobs()[0].report && h.allIdle(); }));
        const WatchFolderJob& job = h.service->jobs()[0];

        EXPECT_EQ(fs::exists(fs::symlink_status(qc)), c.expectSubfolder);
        if (c.planted == Planted::nothing && c.expectSubfolder) {
            EXPECT_EQ(entries(qc), c.expectFiles);
        }
        if (c.planted == Planted::linkAtCertificate) {
            EXPECT_EQ(entries(qc), c.expectFiles);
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
        // The alerts do not depend on the files.
        EXPECT_EQ(h.notifications->posted.size(), 1u);
        ASSERT_EQ(h.record->webhookCount(), 1u);
        EXPECT_EQ(h.record->webhooks[0].first, "https://hooks.example.test/services/T0/B0/abc");
    }
}

TEST(WatchFolderDeliverables, MarkerFileIsTheResolveListWithCarriageReturnsAndOlderFilesAreReplaced) {
    test::TempDir dir;
    const fs::path render = dir / "Spot.mov";
    const ScanReport first = reportFor(render, {finding(QCCategory::flashFrame, 1.0, "Flash Frame")});
    const ScanReport second = reportFor(render, {finding(QCCategory::frozenFrame, 2.0, "Frozen Frame"),
                                                 finding(QCCategory::deadFrame, 3.0, "Dead Black")});
    ScanConfiguration config;
    ASSERT_TRUE(WatchFolderDeliverables::write(first, render, dir.path(), config, {true, true}));
    ASSERT_TRUE(WatchFolderDeliverables::write(second, render, dir.path(), config, {true, true}));
    const std::string csv = test::readFileBytes(dir / "_Lumivane_QC" / "Spot_Resolve_Markers.csv");
    EXPECT_EQ(csv, MarkerExporter::generateResolveCSV(second));
    EXPECT_NE(csv.find("\r\n"), std::string::npos);
    // No temporary file is left behind.
    EXPECT_EQ(entries(dir / "_Lumivane_QC"),
              (std::vector<std::string>{"Spot_QC_Certificate.pdf", "Spot_Resolve_Markers.csv"}));
    EXPECT_EQ(WatchFolderDeliverables::baseName("Spot_v3.final.mov"), "Spot_v3.final");
}

}  // namespace
}  // namespace lumivane
