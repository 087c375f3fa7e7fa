/*
 * Checks scan reports from construction to JSON and back, together with the progress value sent
 * during a scan. Building a report sorts its findings for display; assigning to the list
 * afterwards, or reading a report from JSON, keeps the given order. Counts, verdict and speed are
 * derived from the stored fields. The helpers fill in everything a test doesn't care about,
 * leaving start time, severity, title, duration and frame count to vary.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/Json.h"
#include "LumivaneKit/model/ScanProgress.h"
#include "LumivaneKit/model/ScanReport.h"

namespace lumivane {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each call draws a new random id, so two findings with the same arguments are still different;
// tests that need equality copy one instead. The title is what identifies a finding once a list
// has been reordered.
QCIssue finding(double start, QCSeverity severity, std::string title) {
    return QCIssue(Uuid::random(), QCCategory::flashFrame, severity, std::move(title), "", "", start, std::nullopt,
                   0, std::nullopt, 1.0, std::nullopt, "", {});
}

VideoMediaInfo sampleMedia() {
    VideoMediaInfo m;
    m.url = "/tmp/Client Spot v4.mov";
    m.fileName = "Client Spot v4.mov";
    m.fileSizeBytes = 12'400'000;
    m.durationSeconds = 10.0;
    m.frameRate = 23.976;
    m.totalFrames = 240;
    m.width = 1920;
    m.height = 1080;
    m.codecFourCC = "avc1";
    m.codecDisplayName = "H.264";
    m.videoBitrateMbps = 9.9;
    m.audioChannels = 2;
    m.audioSampleRate = 48000;
    m.hasAudioTrack = true;
    m.containerExtension = "mov";
    m.colorMetadata.hasColrAtom = true;
    m.colorMetadata.colrType = "nclc";
    m.colorMetadata.colorPrimaries = 1;
    m.colorMetadata.transferFunction = 1;
    m.colorMetadata.matrixCoefficients = 1;
    m.sha256Short = "0123456789abcdef";
    return m;
}

// Findings pass through the ScanReport constructor, so the list in the result may be in a
// different order from the argument. The duration is the time the scan took, separate from the 10
// seconds of the sample media.
ScanReport makeReport(std::vector<QCIssue> issues, double duration = 2.0, std::int64_t frames = 240) {
    return ScanReport(Uuid::random(), std::chrono::system_clock::now(), duration, frames, sampleMedia(),
                      AudioHealthSummary::empty(), std::move(issues), {}, DeliveryPreset::euBroadcast);
}

std::vector<std::string> titles(const std::vector<QCIssue>& issues) {
    std::vector<std::string> result;
    for (const auto& issue : issues) result.push_back(issue.title);
    return result;
}

TEST(ScanReportOrder, SortsByStartThenMostSevereFirstStably) {
    struct Case {
        const char* name;
        std::vector<QCIssue> input;
        std::vector<std::string> expected;
    };
    // In the worked example, both findings at 1.0 come before those at 2.0. The two infos tie on
    // start and severity and keep their input order, while at 2.0 the critical one moves ahead of
    // the warning. Plus and minus zero compare equal, so severity decides between them. NaN starts
    // follow even infinity, and are then ordered among themselves by severity.
    const Case cases[] = {
        {"worked example",
         {finding(2.0, QCSeverity::warning, "2w"), finding(1.0, QCSeverity::info, "1i"),
          finding(2.0, QCSeverity::critical, "2c"), finding(1.0, QCSeverity::info, "1i-second")},
         {"1i", "1i-second", "2c", "2w"}},
        {"already in order",
         {finding(0.5, QCSeverity::critical, "a"), finding(0.5, QCSeverity::pass, "b"),
          finding(3.0, QCSeverity::warning, "c")},
         {"a", "b", "c"}},
        {"one start and one severity keep their order",
         {finding(1.0, QCSeverity::info, "a"), finding(1.0, QCSeverity::info, "b"),
          finding(1.0, QCSeverity::info, "c"), finding(1.0, QCSeverity::info, "d")},
         {"a", "b", "c", "d"}},
        {"plus and minus zero are one start time",
         {finding(0.0, QCSeverity::info, "+0"), finding(-0.0, QCSeverity::critical, "-0")},
         {"-0", "+0"}},
        {"negative starts first",
         {finding(1.0, QCSeverity::pass, "a"), finding(-1.0, QCSeverity::pass, "b")},
         {"b", "a"}},
        {"NaN starts go last, most severe first, stable among equals",
         {finding(kNaN, QCSeverity::info, "nan-info"), finding(3.0, QCSeverity::info, "3"),
          finding(kNaN, QCSeverity::critical, "nan-crit"), finding(1.0, QCSeverity::warning, "1"),
          finding(kNaN, QCSeverity::info, "nan-info-2"), finding(std::numeric_limits<double>::infinity(),
                                                                 QCSeverity::pass, "inf")},
         {"1", "3", "inf", "nan-crit", "nan-info", "nan-info-2"}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(titles(makeReport(c.input).issues), c.expected) << c.name;
    }
}

TEST(ScanReportOrder, ManyNaNStartsSortSafely) {
    // A large mixed list exercises the merge paths of the stable sort.
    std::vector<QCIssue> issues;
    for (int i = 0; i < 2000; ++i) {
        // One entry in three has a NaN start, and the rest share the 101 values from 0 to 100, so
        // ties are plentiful. A comparison using plain less-than would treat NaN as equal to every
        // number, which breaks the consistent ordering std::stable_sort requires and makes its
        // behaviour undefined.
        const double start = (i % 3 == 0) ? kNaN : static_cast<double>((i * 7919) % 101);
        issues.push_back(finding(start, QCSeverity::allCases()[static_cast<std::size_t>(i % 4)], std::to_string(i)));
    }
    const auto sorted = ScanReport::sortedForDisplay(issues);
    ASSERT_EQ(sorted.size(), issues.size());
    bool seenNaN = false;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const auto& a = sorted[i - 1];
        const auto& b = sorted[i];
        // Once the left neighbour is NaN, the flag stays set and each later start must be NaN as
        // well. This catches a number stranded behind the NaN block.
        seenNaN = seenNaN || std::isnan(a.startSeconds);
        if (seenNaN) {
            EXPECT_TRUE(std::isnan(b.startSeconds)) << i;
        } else if (!std::isnan(b.startSeconds)) {
            EXPECT_LE(a.startSeconds, b.startSeconds);
            if (a.startSeconds == b.startSeconds) {
                // A higher rank means more severe, so ranks may only fall or stay level within one
                // start time.
                EXPECT_GE(a.severity.rank(), b.severity.rank());
            }
        }
    }
}

TEST(ScanReport, CountsAndVerdict) {
    struct Case {
        std::vector<QCSeverity> severities;
        std::int64_t critical;
        std::int64_t warning;
        QCVerdict verdict;
    };
    // The worst severity present decides the verdict: one critical finding fails the report
    // however many warnings accompany it, and info or pass findings leave it passed. The two
    // counts are independent, so the last row has 2 critical and 1 warning.
    const Case cases[] = {
        {{}, 0, 0, QCVerdict::passed},
        {{QCSeverity::info, QCSeverity::pass, QCSeverity::info}, 0, 0, QCVerdict::passed},
        {{QCSeverity::warning}, 0, 1, QCVerdict::warnings},
        {{QCSeverity::info, QCSeverity::warning, QCSeverity::warning}, 0, 2, QCVerdict::warnings},
        {{QCSeverity::critical}, 1, 0, QCVerdict::failed},
        {{QCSeverity::pass, QCSeverity::warning, QCSeverity::critical, QCSeverity::critical}, 2, 1,
         QCVerdict::failed},
    };
    for (const auto& c : cases) {
        std::vector<QCIssue> issues;
        for (auto s : c.severities) issues.push_back(finding(1.0, s, ""));
        const ScanReport report = makeReport(issues);
        EXPECT_EQ(report.criticalCount(), c.critical);
        EXPECT_EQ(report.warningCount(), c.warning);
        EXPECT_EQ(report.verdict(), c.verdict);
    }
    EXPECT_EQ(QCVerdict(QCVerdict::failed).rawValue(), "ACTION REQUIRED");
    EXPECT_EQ(QCVerdict::fromRawValue("WARNINGS"), QCVerdict::warnings);
    // Raw values match case exactly, so "Passed" isn't recognised and the lookup comes back empty.
    EXPECT_FALSE(QCVerdict::fromRawValue("Passed"));
}

TEST(ScanReport, EffectiveFPS) {
    // Speed is frames analysed divided by scan time: 240 / 2.0 = 120. The media's own length of 10
    // seconds would give 24. A zero, negative or NaN duration yields 0 instead of infinity, a
    // negative speed or NaN.
    EXPECT_EQ(makeReport({}, 2.0, 240).effectiveFPS(), 120.0);
    EXPECT_EQ(makeReport({}, 0.0, 240).effectiveFPS(), 0.0);
    EXPECT_EQ(makeReport({}, -1.0, 240).effectiveFPS(), 0.0);
    EXPECT_EQ(makeReport({}, kNaN, 240).effectiveFPS(), 0.0);
}

TEST(ScanReport, AssigningFindingsKeepsTheirOrder) {
    ScanReport report = makeReport({finding(1.0, QCSeverity::info, "a")});
    // Sorting belongs to the constructor, not the field, so a caller who replaces the list decides
    // its order and must sort it if display order is wanted.
    report.issues = {finding(5.0, QCSeverity::info, "late"), finding(1.0, QCSeverity::critical, "early")};
    EXPECT_EQ(titles(report.issues), (std::vector<std::string>{"late", "early"}));
}

TEST(ScanReport, EqualityCoversTheOptionalFields) {
    const ScanReport a = makeReport({finding(1.0, QCSeverity::info, "a")});
    // Starting from a copy means id and scan time already match, so each inequality below comes
    // from the single field that was changed.
    ScanReport b = a;
    EXPECT_EQ(a, b);
    b.patchedOutputURL = std::filesystem::path("/tmp/Client Spot v4_GammaFixed.mov");
    EXPECT_NE(a, b);
    ScanReport c = a;
    c.gammaPatchedAt = std::chrono::system_clock::now();
    EXPECT_NE(a, c);
    ScanReport d = a;
    d.id = Uuid::random();
    EXPECT_NE(a, d);
}

TEST(ScanReportJson, RoundTripKeepsStoredOrder) {
    ScanReport report = makeReport({finding(1.0, QCSeverity::info, "a"), finding(2.0, QCSeverity::critical, "b")});
    report.detectedTitles.push_back(DetectedTitleAppearance{Uuid::random(), "ACME Corp", 1.0, 3.5, "00:00:01:00",
                                                            24, NormalizedBox{0.1, 0.8, 0.5, 0.1}});
    report.gammaPatchedAt = std::chrono::system_clock::time_point(std::chrono::nanoseconds(1714555800123456789LL));
    // The space, the hash and the percent sign must be escaped in the URL; an unescaped hash would
    // start a fragment and cut the path short. The parentheses stay as they are.
    report.patchedOutputURL = std::filesystem::path("/tmp/Spot #1 (100%).mov");
    // Swapping the two makes the order differ from what the constructor would produce. If reading
    // sorted the findings again, the comparison with the original and the title check below would
    // both fail.
    report.issues = {report.issues[1], report.issues[0]};  // out of display order

    const Json json = report.toJson();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "scannedAt", "scanDurationSeconds", "framesAnalyzed", "mediaInfo",
                                              "audioSummary", "issues", "detectedTitles", "preset", "gammaPatchedAt",
                                              "patchedOutputURL"}));
    EXPECT_EQ(json["preset"], "EU Broadcast (EBU R128)");
    // The nanosecond count is 1714555800 whole seconds plus 123456789 ns, and all nine fraction
    // digits must appear in the text.
    EXPECT_EQ(json["gammaPatchedAt"], "2024-05-01T09:30:00.123456789Z");
    EXPECT_EQ(json["patchedOutputURL"], "file:///tmp/Spot%20%231%20(100%25).mov");

    const ScanReport read = ScanReport::fromJson(Json::parse(json.dump()));
    EXPECT_EQ(read, report);
    EXPECT_EQ(titles(read.issues), (std::vector<std::string>{"b", "a"}));

    ScanReport plain = makeReport({});
    const Json plainJson = plain.toJson();
    // Unset optional fields are left out when written, but a reader must accept an explicit null
    // as unset too. Both forms give the same report.
    EXPECT_FALSE(plainJson.contains("gammaPatchedAt"));
    EXPECT_FALSE(plainJson.contains("patchedOutputURL"));
    Json nulls = plainJson;
    nulls["gammaPatchedAt"] = nullptr;
    nulls["patchedOutputURL"] = nullptr;
    EXPECT_EQ(ScanReport::fromJson(nulls), plain);
}

TEST(ScanReportJson, RefusesMissingKeysWrongTypesAndBadNestedValues) {
    // This report sets neither optional field, so they don't appear among its keys and the loop
    // removes only required ones.
    const Json good = makeReport({finding(1.0, QCSeverity::info, "a")}).toJson();
    for (auto it = good.begin(); it != good.end(); ++it) {
        Json missing = good;
        missing.erase(it.key());
        EXPECT_THROW(ScanReport::fromJson(missing), LumivaneError) << "without " << it.key();
    }
    // Dates must be text, so a numeric timestamp is refused, as is month 13. An optional field may
    // be absent, but once present it has to be valid: a bare path and a web address both throw
    // rather than being read as unset.
    const std::pair<const char*, Json> wrong[] = {
        {"scannedAt", "yesterday"},
        {"scannedAt", 1714555800},
        {"framesAnalyzed", 2.5},
        {"preset", "Netflix"},
        {"issues", Json::object()},
        {"detectedTitles", Json::array({Json::object()})},
        {"gammaPatchedAt", "2024-13-01T00:00:00Z"},
        {"patchedOutputURL", "/tmp/not-a-url.mov"},
        {"patchedOutputURL", "https://example.invalid/a.mov"},
    };
    for (const auto& [key, value] : wrong) {
        Json bad = good;
        bad[key] = value;
        EXPECT_THROW(ScanReport::fromJson(bad), LumivaneError) << key << " = " << value.dump();
    }
    Json badIssue = good;
    // Errors deep inside a nested value reject the whole report; the faulty finding is not
    // skipped.
    badIssue["issues"][0].erase("endFrameIndex");
    EXPECT_THROW(ScanReport::fromJson(badIssue), LumivaneError);
    Json badMedia = good;
    badMedia["mediaInfo"]["width"] = "1920";
    EXPECT_THROW(ScanReport::fromJson(badMedia), LumivaneError);
}

TEST(DetectedTitleAppearance, JsonRequiresAllSevenKeys) {
    const DetectedTitleAppearance title{Uuid::random(), "Jane Doe", 1.0, 2.0, "00:00:01:00", 24,
                                        NormalizedBox{0.1, 0.8, 0.4, 0.1}};
    const Json json = title.toJson();
    EXPECT_EQ(DetectedTitleAppearance::fromJson(json), title);
    for (auto it = json.begin(); it != json.end(); ++it) {
        Json missing = json;
        missing.erase(it.key());
        EXPECT_THROW(DetectedTitleAppearance::fromJson(missing), LumivaneError) << it.key();
    }
    // The id takes part in equality, so two appearances with the same text, times and box still
    // differ.
    DetectedTitleAppearance other = title;
    other.id = Uuid::random();
    EXPECT_NE(other, title);
}

TEST(ScanProgress, ClampsTheFraction) {
    // NaN needs a case of its own: it is neither below 0 nor above 1, so two range checks would
    // let it through. It becomes 0, while the infinities go to the nearer end.
    const std::pair<double, double> cases[] = {
        {1.7, 1.0}, {-0.2, 0.0}, {kNaN, 0.0}, {0.5, 0.5}, {1.0, 1.0}, {0.0, 0.0},
        {std::numeric_limits<double>::infinity(), 1.0}, {-std::numeric_limits<double>::infinity(), 0.0},
    };
    for (auto [input, expected] : cases) {
        // The fraction isn't derived from the frame counts: 10 of 100 frames are passed each time,
        // yet the result follows the given input.
        const ScanProgress progress("Decoding", input, 10, 100, 240.0);
        EXPECT_EQ(progress.fractionCompleted, expected) << input;
        EXPECT_EQ(progress.phase, "Decoding");
        EXPECT_EQ(progress.framesProcessed, 10);
        EXPECT_EQ(progress.totalFrames, 100);
        EXPECT_EQ(progress.currentFPS, 240.0);
    }
}

}  // namespace
}  // namespace lumivane
