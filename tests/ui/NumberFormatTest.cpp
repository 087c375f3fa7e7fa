// Numbers in the texts and files the program writes use a point whatever the user's
// locale: the program's start-up step is run under German settings, where the C library
// writes a decimal comma.

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include "LumivaneKit/audio/AudioHealthEngine.h"
#include "LumivaneKit/automation/WatchFolderAlerts.h"
#include "LumivaneKit/model/ColorMetadata.h"
#include "LumivaneKit/model/TextFormat.h"
#include "LumivaneKit/pipeline/QCCertificateExporter.h"
#include "LumivaneKit/ui/LumivaneApplication.h"
#include "LumivaneKit/ui/WatchFolderDashboardView.h"
#include "state/StateFixtures.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

/// The C library's locale for the length of a test, as QApplication sets it at start-up
/// from the user's settings; the earlier one comes back afterwards.
class UserLocale {
public:
    explicit UserLocale(const char* name) : previous_(std::setlocale(LC_ALL, nullptr)) {
        applied_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~UserLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;
    bool applied() const { return applied_; }

private:
    std::string previous_;
    bool applied_ = false;
};

TEST(NumberFormat, TextsAndFilesUseAPointUnderADecimalCommaLocale) {
    UserLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.applied()) << "the locale de_DE.UTF-8 is missing: scripts/install-deps.sh generates it";
    ASSERT_EQ(formatText("%.1f", -8.2), "-8,2") << "this locale writes a decimal comma";
    LumivaneApplication::formatNumbersWithAPoint();

    ScanReport report = test::reportFor("/renders/Spot.mov");
    report.audioSummary.hasAudio = true;
    report.audioSummary.integratedLUFS = -8.2;
    report.mediaInfo.colorMetadata = test::tags(1, 2, 1);
    report.mediaInfo.colorMetadata.gamaAtomValue = 2.2;
    const std::vector<QCIssue> audio =
        AudioHealthEngine::evaluateAudioIssues(report.audioSummary, {}, {}, {}, {}, {}, 2, 25, DeliveryPreset::youtube);
    ASSERT_FALSE(audio.empty());

    test::TempDir folder;
    const std::filesystem::path certificate = folder / "Spot_QC_Certificate.pdf";
    QCCertificateExporter::exportPDF(report, "Ostrel Post", "Dana", certificate);
    const auto pdf = test::runCommand({"pdftotext", certificate.string(), "-"});
    ASSERT_EQ(pdf.exitCode, 0) << pdf.output;

    struct Row {
        const char* writer;
        std::string text;
        const char* expected;
    };
    const Row rows[] = {
        {"loudness finding title", audio.front().title, "Audio Loudness -8.2 LUFS"},
        {"loudness finding detail", audio.front().detail, "by 5.8 dB"},
        {"gamma explanation", report.mediaInfo.colorMetadata.humanExplanation(), "gama 2.20"},
        {"watch-folder notification", WatchFolderAlerts::notificationFor(report).body, "-8.2 LUFS"},
        {"dashboard feed", WatchFolderDashboardView::reportLine(report).toStdString(), "-8.2 LUFS"},
        {"certificate", pdf.output, "-8.2 LUFS"},
    };
    for (const Row& row : rows) {
        EXPECT_NE(row.text.find(row.expected), std::string::npos) << row.writer << ": " << row.text;
    }
}

}  // namespace
}  // namespace lumivane
