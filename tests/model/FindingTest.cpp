/*
 * Covers what a finding is made of and how it is saved: severities, categories and layers with
 * their fixed titles, the normalized box, and the issue that combines them. The enum tests compare
 * each table with allCases by position and go from title to value and back. The issue tests first
 * settle how absent end values and frame counts are worked out, then send issues through JSON,
 * where enums appear as titles and the box may be missing. Reading is strict about keys and types
 * but allows a few harmless number and letter-case variants.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <vector>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/model/Json.h"

namespace lumivane {
namespace {

// Leaves out the end time, end frame and box, so issues made here show the defaults. The id is
// random, so two calls with the same arguments give unequal issues; copy one when equality
// matters.
QCIssue makeIssue(double start, QCSeverity severity = QCSeverity::warning) {
    return QCIssue(Uuid::random(), QCCategory::frozenFrame, severity, "Frozen", "Detail", "00:00:01:00", start,
                   std::nullopt, 24, std::nullopt, 0.8, std::nullopt, "Fix it", {});
}

TEST(QCSeverity, RanksOrderingAndTitles) {
    EXPECT_LT(QCSeverity(QCSeverity::pass), QCSeverity(QCSeverity::info));
    EXPECT_LT(QCSeverity(QCSeverity::info), QCSeverity(QCSeverity::warning));
    EXPECT_LT(QCSeverity(QCSeverity::warning), QCSeverity(QCSeverity::critical));
    // Equal severities must satisfy >=, which the strict comparisons above do not show.
    EXPECT_GE(QCSeverity(QCSeverity::critical), QCSeverity(QCSeverity::critical));

    std::vector<QCSeverity> all{QCSeverity::info, QCSeverity::pass, QCSeverity::critical, QCSeverity::warning};
    // Sorting with greater puts the worst finding first, so the order must follow the rank and not
    // the position in allCases.
    std::sort(all.begin(), all.end(), std::greater<>());
    EXPECT_EQ(std::vector<QCSeverity>(all.begin(), all.end()),
              (std::vector<QCSeverity>{QCSeverity::critical, QCSeverity::warning, QCSeverity::info, QCSeverity::pass}));

    struct Row {
        QCSeverity severity;
        int rank;
        const char* title;
        const char* color;
    };
    // allCases runs from worst to mildest while rank runs the other way: critical is at index 0
    // with rank 3, pass at index 3 with rank 0.
    const Row rows[] = {{QCSeverity::critical, 3, "Critical", "Red"},
                        {QCSeverity::warning, 2, "Warning", "Yellow"},
                        {QCSeverity::info, 1, "Info", "Cyan"},
                        {QCSeverity::pass, 0, "Pass", "Green"}};
    for (std::size_t i = 0; i < 4; ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(QCSeverity::allCases()[i], row.severity);
        EXPECT_EQ(row.severity.rank(), row.rank);
        EXPECT_EQ(row.severity.rawValue(), row.title);
        EXPECT_EQ(row.severity.resolveMarkerColor(), row.color);
        EXPECT_EQ(QCSeverity::fromRawValue(row.title), row.severity);
    }
}

// Identifiers such as aiEye or flashFrame are not titles, and letter case, stray spaces and empty
// text are not forgiven. Saved findings depend on the exact wording.
TEST(ModelEnums, TextIsExactlyOneTitle) {
    for (const char* text : {"critical", " Critical", "Critical ", "CRITICAL", ""}) {
        EXPECT_FALSE(QCSeverity::fromRawValue(text)) << text;
    }
    EXPECT_EQ(QCLayer::fromRawValue("AI Editor's Eye"), QCLayer::aiEye);
    EXPECT_FALSE(QCLayer::fromRawValue("aiEye"));
    EXPECT_EQ(QCCategory::fromRawValue("Dead Black/White"), QCCategory::deadFrame);
    EXPECT_FALSE(QCCategory::fromRawValue("flashFrame"));
    EXPECT_FALSE(QCCategory::fromRawValue("flash frame"));
}

TEST(QCCategory, TableOfTitlesSymbolsAndLayers) {
    struct Row {
        QCCategory category;
        const char* title;
        const char* symbol;
        QCLayer layer;
    };
    // The layer is derived from the category and not stored in an issue, so moving a category to
    // another layer also moves findings saved earlier.
    const Row rows[] = {
        {QCCategory::flashFrame, "Flash Frame", "bolt.trianglebadge.exclamationmark.fill", QCLayer::technical},
        {QCCategory::deadFrame, "Dead Black/White", "rectangle.slash.fill", QCLayer::technical},
        {QCCategory::frozenFrame, "Frozen Frame", "snowflake", QCLayer::technical},
        {QCCategory::mediaOffline, "Media Offline", "exclamationmark.octagon.fill", QCLayer::technical},
        {QCCategory::edgeBlanking, "Edge Blanking Sliver", "rectangle.inset.filled", QCLayer::technical},
        {QCCategory::gammaShift, "Mac Gamma Shift", "paintpalette.fill", QCLayer::technical},
        {QCCategory::audioLoudness, "Audio Loudness", "waveform.badge.exclamationmark", QCLayer::audio},
        {QCCategory::audioTruePeak, "True-Peak Clipping", "speaker.wave.3.fill", QCLayer::audio},
        {QCCategory::audioPhase, "Mono Phase Cancellation", "waveform.path.ecg", QCLayer::audio},
        {QCCategory::audioChannel, "Dead Audio Channel", "ear.trianglebadge.exclamationmark", QCLayer::audio},
        {QCCategory::audioJump, "Sudden Volume Jump", "chart.line.uptrend.xyaxis", QCLayer::audio},
        {QCCategory::lipSync, "Lip-Sync Drift", "mouth.fill", QCLayer::audio},
        {QCCategory::stockWatermark, "Stock Watermark", "c.circle.fill", QCLayer::aiEye},
        {QCCategory::titleTypo, "Lower-Third Typo", "textformat.abc.dottedunderline", QCLayer::aiEye},
        {QCCategory::safeZoneCollision, "Social Safe-Zone Overlap", "iphone.badge.exclamationmark", QCLayer::aiEye},
        {QCCategory::duplicateBRoll, "Duplicate B-Roll", "square.on.square.dashed", QCLayer::aiEye},
        {QCCategory::privacyRadar, "Privacy / Legal Clearance", "eye.trianglebadge.exclamationmark.fill",
         QCLayer::privacy},
    };
    // Stops the test on a size mismatch before the loop indexes allCases by row number. A new
    // category needs a row here, at its place in that order.
    ASSERT_EQ(QCCategory::allCases().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(QCCategory::allCases()[i], row.category) << i;
        EXPECT_EQ(row.category.rawValue(), row.title);
        EXPECT_EQ(row.category.systemImage(), row.symbol);
        EXPECT_EQ(row.category.layer(), row.layer) << row.title;
        EXPECT_EQ(QCCategory::fromRawValue(row.title), row.category);
        EXPECT_EQ(QCCategory::fromJson(row.category.toJson()), row.category);
    }
    const char* layers[] = {"Technical & Color", "Audio Health", "AI Editor's Eye", "Privacy & Legal"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(QCLayer::allCases()[i].rawValue(), layers[i]);
}

// The source rectangle has its origin at the bottom left and the box at the top left, so y becomes
// 1 - y - height while x and the size stay. For y 0.5 and height 0.25 that gives 0.25; for y 0 and
// height 0.1 it gives 0.9.
TEST(NormalizedBox, FromVisionRectFlipsTheVerticalAxis) {
    EXPECT_EQ(NormalizedBox::fromVisionRect(0.25, 0.5, 0.5, 0.25), (NormalizedBox{0.25, 0.25, 0.5, 0.25}));
    EXPECT_EQ(NormalizedBox::fromVisionRect(0, 0, 1, 1), (NormalizedBox{0, 0, 1, 1}));
    EXPECT_EQ(NormalizedBox::fromVisionRect(0.1, 0.0, 0.2, 0.1), (NormalizedBox{0.1, 0.9, 0.2, 0.1}));
    // The conversion to a rectangle neither scales nor clamps: values outside 0 to 1 pass through
    // unchanged.
    EXPECT_EQ((NormalizedBox{1, 2, 3, 4}.cgRect()), (Rect{1, 2, 3, 4}));
}

TEST(NormalizedBox, EqualityAndHash) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const NormalizedBox withNaN{nan, 0, 1, 1};
    EXPECT_FALSE(withNaN == withNaN);
    const NormalizedBox positive{0.0, 0.5, 1, 1};
    // 0.0 and -0.0 compare equal but differ in their bits. Equal boxes must hash alike or
    // unordered containers would treat them as two entries, so the hash cannot simply use the raw
    // bytes.
    const NormalizedBox negative{-0.0, 0.5, 1, 1};
    EXPECT_EQ(positive, negative);
    EXPECT_EQ(std::hash<NormalizedBox>{}(positive), std::hash<NormalizedBox>{}(negative));
}

TEST(QCIssue, AbsentEndValuesTakeTheStart) {
    // Start 2.5 and frame 24 come back as the end values too. Both end frames are counted, so a
    // single-frame issue lasts 24 - 24 + 1 = 1 frame.
    const QCIssue issue = makeIssue(2.5);
    EXPECT_EQ(issue.endSeconds, 2.5);
    EXPECT_EQ(issue.endFrameIndex, 24);
    EXPECT_EQ(issue.durationFrames(), 1);

    const QCIssue ranged(Uuid::random(), QCCategory::frozenFrame, QCSeverity::warning, "", "", "", 1.0, 3.0, 100,
                         109, 1.0, std::nullopt, "", {});
    EXPECT_EQ(ranged.endSeconds, 3.0);
    // 109 - 100 + 1 = 10, as the last frame belongs to the range.
    EXPECT_EQ(ranged.durationFrames(), 10);
}

// The count is end - start + 1, held between 1 and the largest 64-bit value. A reversed range such
// as 100 to 50 gives 1.
TEST(QCIssue, DurationFramesTable) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::int64_t start;
        std::int64_t end;
        std::int64_t expected;
    };
    // The extreme rows guard against signed overflow, which is undefined behaviour in C++. From 0
    // to the maximum the true count is one too many to fit, and -1 to the maximum less one has
    // that same length, so both give the maximum. From the minimum to the maximum the subtraction
    // alone would already overflow.
    const Case cases[] = {
        {100, 109, 10}, {100, 100, 1}, {100, 50, 1}, {kMin, kMax, kMax}, {kMax, kMin, 1}, {0, kMax, kMax},
        {-1, kMax - 1, kMax}, {kMin, kMin, 1},
    };
    for (const auto& c : cases) {
        const QCIssue issue(Uuid(), QCCategory::flashFrame, QCSeverity::info, "", "", "", 0, 0, c.start, c.end, 1,
                            std::nullopt, "", {});
        EXPECT_EQ(issue.durationFrames(), c.expected) << c.start << ".." << c.end;
    }
}

TEST(QCIssue, EqualityComparesEveryFieldIncludingId) {
    const QCIssue a = makeIssue(1.0);
    // A copy keeps the id, so the two are equal until a field is changed. Each variant below
    // alters one field, which makes that field the sole cause of the inequality.
    QCIssue b = a;
    EXPECT_EQ(a, b);
    b.id = Uuid::random();
    EXPECT_NE(a, b);

    QCIssue withBox = a;
    withBox.boundingBox = NormalizedBox{0, 0, 0.5, 0.5};
    EXPECT_NE(a, withBox);

    QCIssue withMetadata = a;
    withMetadata.metadata["firstTimecode"] = "00:00:01:00";
    EXPECT_NE(a, withMetadata);

    QCIssue nanStart = a;
    // The start time compares as a double, so with NaN the issue differs from itself.
    nanStart.startSeconds = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(nanStart, nanStart);
}

TEST(QCIssueJson, RoundTripInFieldOrder) {
    QCIssue issue(Uuid::random(), QCCategory::duplicateBRoll, QCSeverity::info, "Dup", "Same shot", "00:00:05:00",
                  5.0, 6.5, 120, 156, 0.75, NormalizedBox{0.1, 0.2, 0.3, 0.4}, "Swap it",
                  {{"firstTimecode", "00:00:01:00"}, {"firstSeconds", "1.00"}});
    const Json json = issue.toJson();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    // boundingBox sits between confidence and suggestedFix when present; it is the one key that
    // can be left out.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "category", "severity", "title", "detail", "timecode",
                                              "startSeconds", "endSeconds", "frameIndex", "endFrameIndex",
                                              "confidence", "boundingBox", "suggestedFix", "metadata"}));
    EXPECT_EQ(json["id"], issue.id.uuidString());
    EXPECT_EQ(json["category"], "Duplicate B-Roll");
    EXPECT_EQ(json["severity"], "Info");
    // Going through the text as well as the object also checks how the times and box values are
    // printed.
    EXPECT_EQ(QCIssue::fromJson(Json::parse(json.dump())), issue);

    issue.boundingBox.reset();
    const Json noBox = issue.toJson();
    EXPECT_FALSE(noBox.contains("boundingBox"));
    EXPECT_EQ(QCIssue::fromJson(noBox), issue);

    // A null box reads the same as no box, although the writer leaves the key out.
    Json nullBox = noBox;
    nullBox["boundingBox"] = nullptr;
    EXPECT_EQ(QCIssue::fromJson(nullBox), issue);

    // The stored end values are taken as they are, not defaulted.
    Json ends = noBox;
    // These ends lie before the issue's start of 5.0 seconds and frame 120. They are kept, which
    // shows that reading neither defaults nor corrects the order, so durationFrames has to cope
    // with such a range.
    ends["endSeconds"] = 1.0;
    ends["endFrameIndex"] = 3;
    const QCIssue read = QCIssue::fromJson(ends);
    EXPECT_EQ(read.endSeconds, 1.0);
    EXPECT_EQ(read.endFrameIndex, 3);
}

TEST(QCIssueJson, RefusesMissingKeysAndWrongTypes) {
    const Json good = makeIssue(1.0).toJson();
    // The list leaves out boundingBox, the single optional key. The end values are required here
    // even though the constructor can fill them in.
    const char* required[] = {"id",        "category",      "severity",   "title",        "detail",
                              "timecode",  "startSeconds",  "endSeconds", "frameIndex",   "endFrameIndex",
                              "confidence", "suggestedFix", "metadata"};
    for (const char* key : required) {
        Json missing = good;
        missing.erase(key);
        EXPECT_THROW(QCIssue::fromJson(missing), LumivaneError) << "without " << key;
        Json null = good;
        null[key] = nullptr;
        EXPECT_THROW(QCIssue::fromJson(null), LumivaneError) << "null " << key;
    }

    // 9223372036854775808 is one more than a signed 64-bit integer can hold, and true is not taken
    // as frame 1. Metadata must be an object whose values are text. A box that is present has to
    // be complete, with a number for each side: one without a height is refused, not dropped.
    const std::pair<const char*, Json> wrong[] = {
        {"id", "not-a-uuid"},
        {"id", 5},
        {"category", "flashFrame"},
        {"severity", "critical"},
        {"title", 3},
        {"startSeconds", "1.0"},
        {"frameIndex", 1.5},
        {"frameIndex", 1e30},
        {"frameIndex", true},
        {"endFrameIndex", 9223372036854775808ULL},
        {"confidence", false},
        {"metadata", Json::array()},
        {"metadata", Json{{"a", 1}}},
        {"boundingBox", Json{{"x", 0}, {"y", 0}, {"width", 1}}},
        {"boundingBox", Json{{"x", 0}, {"y", 0}, {"width", 1}, {"height", "1"}}},
    };
    for (const auto& [key, value] : wrong) {
        // A fresh valid copy each round keeps an earlier bad value from causing the throw.
        Json bad = good;
        bad[key] = value;
        EXPECT_THROW(QCIssue::fromJson(bad), LumivaneError) << key << " = " << value.dump();
    }
    EXPECT_THROW(QCIssue::fromJson(Json::array()), LumivaneError);
}

TEST(QCIssueJson, LenientWhereTheFormAllows) {
    Json json = makeIssue(1.0).toJson();
    json["startSeconds"] = 2;            // a JSON integer in a floating field
    json["frameIndex"] = 48.0;           // an integral number in an integer field
    json["futureField"] = "ignored";
    // Lower-cases the id's letters, which leaves the same UUID written in another way.
    std::string lower = json["id"];
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    json["id"] = lower;
    const QCIssue read = QCIssue::fromJson(json);
    EXPECT_EQ(read.startSeconds, 2.0);
    EXPECT_EQ(read.frameIndex, 48);
    // Compares the canonical text of both ids, so the test does not depend on which letter case
    // uuidString uses.
    EXPECT_EQ(read.id.uuidString(), Uuid::fromString(lower)->uuidString());
}

TEST(QCIssueJson, NonFiniteNumbersAreNotWritten) {
    // JSON has no way to write infinity. The helper passes no end time, so the value lands in both
    // startSeconds and endSeconds.
    QCIssue issue = makeIssue(std::numeric_limits<double>::infinity());
    try {
        (void)issue.toJson();
        // Writing has to fail as a whole and not put null in the field, which the strict reader
        // would refuse later.
        FAIL() << "expected an error";
    } catch (const LumivaneError& error) {
        EXPECT_EQ(error.domain(), "Lumivane.Model");
        // Code 2 marks a failure to write; the refused settings in the configuration tests carry
        // code 1 in the same domain.
        EXPECT_EQ(error.code(), 2);
    }
}

}  // namespace
}  // namespace lumivane
