// The words of the notification and the webhook message, and which webhook settings are
// posted to.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "LumivaneKit/automation/WatchFolderAlerts.h"
#include "state/StateFixtures.h"

namespace lumivane {
namespace {
namespace fs = std::filesystem;
using test::finding;
using test::reportFor;

// The timecode is set after finding() has built the issue, so the exact strings expected below do
// not depend on how finding() fills it in.
QCIssue issueAt(const std::string& timecode, const std::string& title, QCSeverity severity, double start) {
    QCIssue issue = finding(QCCategory::flashFrame, start, title, severity);
    issue.timecode = timecode;
    return issue;
}

// The severity at index i becomes "Finding i+1" at second i: the third one is "Finding 3" at
// 00:00:02:00. The seconds are a "0" with the index appended, so lists of up to ten severities
// give well-formed timecodes. An empty list gives a report without findings.
ScanReport reportWith(const std::vector<QCSeverity>& severities, const std::string& file = "Spot_v3.mov") {
    std::vector<QCIssue> issues;
    for (std::size_t i = 0; i < severities.size(); ++i) {
        issues.push_back(issueAt("00:00:0" + std::to_string(i) + ":00", "Finding " + std::to_string(i + 1),
                                 severities[i], static_cast<double>(i)));
    }
    ScanReport report = reportFor(fs::path("/renders") / file, std::move(issues));
    // A loudness with a second decimal makes the rounding visible: the passing notification must
    // show it as "-14.0 LUFS".
    report.audioSummary.integratedLUFS = -14.04;
    return report;
}

// The title counts one severity, critical before warning, while the body takes the first two
// findings in report order. With warning, critical, critical the title says "2 Critical Alerts",
// yet the body starts with the warning and drops the third finding.
TEST(WatchFolderAlerts, NotificationTitleAndBodyFollowTheCounts) {
    using S = QCSeverity;
    struct Row {
        std::vector<QCSeverity> severities;
        std::string title;
        std::string body;
    };
    const std::vector<Row> rows = {
        {{S::warning, S::critical, S::critical}, "\xF0\x9F\x9A\xA8 2 Critical Alerts: Spot_v3.mov",
         "00:00:00:00 Finding 1 \xC2\xB7 00:00:01:00 Finding 2"},
        {{S::warning}, "\xE2\x9A\xA0\xEF\xB8\x8F 1 Warnings: Spot_v3.mov", "00:00:00:00 Finding 1"},
        {{S::info, S::warning, S::info}, "\xE2\x9A\xA0\xEF\xB8\x8F 1 Warnings: Spot_v3.mov",
         "00:00:00:00 Finding 1 \xC2\xB7 00:00:01:00 Finding 2"},
        {{}, "\xE2\x9C\x85 QC Passed: Spot_v3.mov",
         "0 issues \xC2\xB7 -14.0 LUFS \xC2\xB7 1-1-1 ready for client delivery."},
        // Info-only findings still pass, and the body still begins "0 issues".
        {{S::info, S::pass}, "\xE2\x9C\x85 QC Passed: Spot_v3.mov",
         "0 issues \xC2\xB7 -14.0 LUFS \xC2\xB7 1-1-1 ready for client delivery."},
    };
    for (const Row& row : rows) {
        const ScanReport report = reportWith(row.severities);
        const auto content = WatchFolderAlerts::notificationFor(report);
        EXPECT_EQ(content.title, row.title);
        EXPECT_EQ(content.body, row.body);
        // The report is kept in a variable because its own id is needed again here, to compare
        // with the notification's identifier.
        EXPECT_EQ(content.identifier, report.id.uuidString());
    }
}

TEST(WatchFolderAlerts, WebhookMessageMarksTheVerdictAndListsAtMostFiveFindings) {
    using S = QCSeverity;
    // The part shared by all rows, from the space after the emoji to the bracket before the
    // verdict. It is not escaped: webhookMessage() returns plain text, which is why "audio & AI"
    // keeps its ampersand in this test.
    const std::string head = " *Lumivane Watch-Folder QC* \xE2\x80\x94 `Spot_v3.mov` (";
    // Repeats the numbering of reportWith(), so line(4) is the bullet for 00:00:04:00 and "Finding
    // 5".
    const auto line = [](int i) {
        return "\xE2\x80\xA2 `00:00:0" + std::to_string(i) + ":00` *Finding " + std::to_string(i + 1) + "*";
    };
    struct Row {
        std::vector<QCSeverity> severities;
        std::string expected;
    };
    // In the last row the only critical finding is the sixth of seven. It is not listed, yet the
    // verdict is still ACTION REQUIRED, so the verdict must come from all findings and not just
    // from the five shown.
    const std::vector<Row> rows = {
        {{S::critical, S::warning}, ":rotating_light:" + head + "ACTION REQUIRED)\n" + line(0) + "\n" + line(1)},
        {{S::warning}, ":warning:" + head + "WARNINGS)\n" + line(0)},
        {{S::info}, ":white_check_mark:" + head + "PASSED)\n" + line(0)},
        {{}, ":white_check_mark:" + head + "PASSED)\nAll technical, gamma, audio & AI checks passed."},
        {{S::warning, S::warning, S::warning, S::warning, S::warning, S::critical, S::warning},
         ":rotating_light:" + head + "ACTION REQUIRED)\n" + line(0) + "\n" + line(1) + "\n" + line(2) + "\n" + line(3) +
             "\n" + line(4)},
    };
    for (const Row& row : rows) EXPECT_EQ(WatchFolderAlerts::webhookMessage(reportWith(row.severities)), row.expected);
}

TEST(WatchFolderAlerts, WebhookBodyIsOneEscapedTextMemberWhateverTheFileName) {
    // A name that would ping a whole channel is written as text.
    const auto channel = nlohmann::json::parse(*WatchFolderAlerts::webhookBody(reportWith({}, "<!channel>.mov")));
    ASSERT_EQ(channel.size(), 1u);
    // Escaping covers the whole message, fixed wording included, so "audio & AI" becomes "audio
    // &amp; AI" as well. The asterisks and backticks stay as they are, since they format the
    // message.
    EXPECT_EQ(channel["text"].get<std::string>(),
              ":white_check_mark: *Lumivane Watch-Folder QC* \xE2\x80\x94 `&lt;!channel&gt;.mov` (PASSED)\n"
              "All technical, gamma, audio &amp; AI checks passed.");

    // A name that is not valid UTF-8 cannot break the body.
    const std::optional<std::string> body = WatchFolderAlerts::webhookBody(reportWith({}, "clip\xFF\xFE.mov"));
    ASSERT_TRUE(body);
    const auto parsed = nlohmann::json::parse(*body);
    // Each of the two stray bytes becomes a replacement character of its own. By default
    // nlohmann::json throws when it serialises invalid UTF-8, so such bytes have to be dealt with
    // for a body to exist at all.
    EXPECT_NE(parsed["text"].get<std::string>().find("clip\xEF\xBF\xBD\xEF\xBF\xBD.mov"), std::string::npos);
}

TEST(WatchFolderAlerts, OnlyTrimmedHttpsAddressesArePostedTo) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
        {"https://hooks.example.test/services/T/B/x", "https://hooks.example.test/services/T/B/x"},
        {" \t https://hooks.example.test/x \r\n", "https://hooks.example.test/x"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"http://hooks.example.test/x", std::nullopt},
        {"HTTPS://hooks.example.test/x", std::nullopt},
        {"hooks.example.test/x", std::nullopt},
        {"not a url at all", std::nullopt},
        {"https://", std::nullopt},
    };
    for (const auto& [setting, expected] : rows) {
        // The brackets around the setting make leading and trailing white space visible when a row
        // fails.
        EXPECT_EQ(WatchFolderAlerts::webhookTarget(setting), expected) << "setting: [" << setting << "]";
    }
}

}  // namespace
}  // namespace lumivane
