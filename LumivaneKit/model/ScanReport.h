#pragma once
// One scan's result: media facts, audio summary, the findings in display order,
// the on-screen titles found, the delivery preset and the record of a colour-tag fix.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LumivaneKit/model/DeliveryPreset.h"
#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/model/JsonFwd.h"
#include "LumivaneKit/model/MediaInfo.h"
#include "LumivaneKit/model/Uuid.h"

namespace lumivane {

using Date = std::chrono::system_clock::time_point;

/// The overall state of a report.
class QCVerdict {
public:
    enum Value : std::uint8_t { passed, warnings, failed };

    constexpr QCVerdict(Value value) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }
    constexpr Value value() const noexcept { return value_; }

    /// "PASSED", "WARNINGS", "ACTION REQUIRED".
    const std::string& rawValue() const noexcept;
    static std::optional<QCVerdict> fromRawValue(std::string_view text);
    static const std::array<QCVerdict, 3>& allCases();

    Json toJson() const;
    static QCVerdict fromJson(const Json& json);

private:
    Value value_;
};

/// One on-screen text, merged over the frames in which it stays visible.
struct DetectedTitleAppearance {
    Uuid id;
    std::string text;
    double startSeconds = 0;
    double endSeconds = 0;
    std::string timecode;
    std::int64_t frameIndex = 0;
    NormalizedBox boundingBox;

    friend bool operator==(const DetectedTitleAppearance&, const DetectedTitleAppearance&) = default;

    Json toJson() const;
    static DetectedTitleAppearance fromJson(const Json& json);
};

struct ScanReport {
    Uuid id;
    Date scannedAt;
    double scanDurationSeconds;
    std::int64_t framesAnalyzed;
    VideoMediaInfo mediaInfo;              // updated after a colour-tag fix
    AudioHealthSummary audioSummary;
    std::vector<QCIssue> issues;           // display order; replacing it stores the list as given
    std::vector<DetectedTitleAppearance> detectedTitles;
    DeliveryPreset preset;
    std::optional<Date> gammaPatchedAt;
    std::optional<std::filesystem::path> patchedOutputURL;

    /// Stores every field as given except `issues`, which it stores in display order
    /// (see sortedForDisplay).
    ScanReport(Uuid id, Date scannedAt, double scanDurationSeconds, std::int64_t framesAnalyzed,
               VideoMediaInfo mediaInfo, AudioHealthSummary audioSummary, std::vector<QCIssue> issues,
               std::vector<DetectedTitleAppearance> detectedTitles, DeliveryPreset preset,
               std::optional<Date> gammaPatchedAt = std::nullopt,
               std::optional<std::filesystem::path> patchedOutputURL = std::nullopt);

    /// framesAnalyzed / scanDurationSeconds when the duration is above 0, else 0.
    double effectiveFPS() const noexcept;
    std::int64_t criticalCount() const noexcept;
    std::int64_t warningCount() const noexcept;
    /// failed with any critical finding, else warnings with any warning, else passed.
    QCVerdict verdict() const noexcept;

    /// Display order: a stable sort by start time ascending and, at equal start times,
    /// by severity rank descending. Findings whose start time is NaN go after all
    /// others (most severe first among themselves).
    static std::vector<QCIssue> sortedForDisplay(std::vector<QCIssue> issues);

    friend bool operator==(const ScanReport&, const ScanReport&) = default;

    Json toJson() const;
    /// Keeps the findings in their stored order.
    static ScanReport fromJson(const Json& json);
};

}  // namespace lumivane

template <>
struct std::hash<lumivane::QCVerdict> {
    std::size_t operator()(lumivane::QCVerdict v) const noexcept { return v.value(); }
};
