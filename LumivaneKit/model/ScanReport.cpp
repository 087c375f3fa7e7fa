/*
 * Assembles a scan's result, orders its findings, derives the verdict from them and converts the
 * whole to and from JSON. A new report passes its findings through sortedForDisplay in the
 * constructor, whereas a loaded one gets them back in the order they were saved. Counts and
 * verdict are worked out from the current findings on each call and are not stored, so they follow
 * any later change to the list. Nested parts such as media facts, audio summary and titles convert
 * themselves.
 */
#include "LumivaneKit/model/ScanReport.h"

#include <algorithm>
#include <cmath>

#include "LumivaneKit/model/EnumSupport.h"
#include "LumivaneKit/model/Json.h"
#include "LumivaneKit/model/TextFormat.h"

namespace lumivane {

// ---- QCVerdict

const std::string& QCVerdict::rawValue() const noexcept {
    // Indexed by the enum value, so the order must stay passed, warnings, failed. Note that failed
    // reads "ACTION REQUIRED", and that toJson writes this text and not the enumerator's name.
    static const std::string titles[] = {"PASSED", "WARNINGS", "ACTION REQUIRED"};
    return titles[value_];
}

std::optional<QCVerdict> QCVerdict::fromRawValue(std::string_view text) {
    return detail::enumFromTitle(allCases(), text);
}

const std::array<QCVerdict, 3>& QCVerdict::allCases() {
    static const std::array<QCVerdict, 3> cases{passed, warnings, failed};
    return cases;
}

Json QCVerdict::toJson() const { return rawValue(); }
QCVerdict QCVerdict::fromJson(const Json& json) { return detail::enumFromJson<QCVerdict>(json, "QCVerdict"); }

// ---- DetectedTitleAppearance

Json DetectedTitleAppearance::toJson() const {
    Json json = Json::object();
    json["id"] = id.uuidString();
    json["text"] = text;
    json["startSeconds"] = json::number(startSeconds, "DetectedTitleAppearance.startSeconds");
    json["endSeconds"] = json::number(endSeconds, "DetectedTitleAppearance.endSeconds");
    json["timecode"] = timecode;
    json["frameIndex"] = frameIndex;
    json["boundingBox"] = boundingBox.toJson();
    return json;
}

DetectedTitleAppearance DetectedTitleAppearance::fromJson(const Json& json) {
    const json::ObjectReader r(json, "DetectedTitleAppearance");
    DetectedTitleAppearance t;
    // The saved id replaces the one in the new object, so a title keeps its identity across saving
    // and loading.
    t.id = r.uuid("id");
    t.text = r.string("text");
    t.startSeconds = r.number("startSeconds");
    t.endSeconds = r.number("endSeconds");
    t.timecode = r.string("timecode");
    t.frameIndex = r.int64("frameIndex");
    t.boundingBox = NormalizedBox::fromJson(r.required("boundingBox"));
    return t;
}

// ---- ScanReport

ScanReport::ScanReport(Uuid id, Date scannedAt, double scanDurationSeconds, std::int64_t framesAnalyzed,
                       VideoMediaInfo mediaInfo, AudioHealthSummary audioSummary, std::vector<QCIssue> issues,
                       std::vector<DetectedTitleAppearance> detectedTitles, DeliveryPreset preset,
                       std::optional<Date> gammaPatchedAt, std::optional<std::filesystem::path> patchedOutputURL)
    : id(id),
      scannedAt(scannedAt),
      scanDurationSeconds(scanDurationSeconds),
      framesAnalyzed(framesAnalyzed),
      mediaInfo(std::move(mediaInfo)),
      audioSummary(std::move(audioSummary)),
      issues(sortedForDisplay(std::move(issues))),
      detectedTitles(std::move(detectedTitles)),
      preset(preset),
      gammaPatchedAt(gammaPatchedAt),
      patchedOutputURL(std::move(patchedOutputURL)) {}

// Takes the list by value, so the constructor can move its findings in and receive the sorted list
// without copying them.
std::vector<QCIssue> ScanReport::sortedForDisplay(std::vector<QCIssue> issues) {
    // A strict weak ordering even with NaN start times: every NaN start sorts after
    // every number, and NaN starts count as equal among themselves.
    std::stable_sort(issues.begin(), issues.end(), [](const QCIssue& a, const QCIssue& b) {
        const bool aNaN = std::isnan(a.startSeconds);
        const bool bNaN = std::isnan(b.startSeconds);
        // When exactly one start is NaN, a comes first if b is the NaN one. Plain comparisons
        // would make NaN look equal to every number, which breaks the ordering std::stable_sort
        // requires.
        if (aNaN != bNaN) return bNaN;
        // Unequal times decide alone. Starts of 2.0 (warning), 1.0 and 2.0 (critical) end up as
        // 1.0, 2.0 (critical), 2.0 (warning).
        if (!aNaN && a.startSeconds != b.startSeconds) return a.startSeconds < b.startSeconds;
        // Reached with equal starts or two NaN starts. Equal ranks compare as neither before the
        // other, and the stable sort then keeps their incoming order.
        return a.severity.rank() > b.severity.rank();
    });
    return issues;
}

double ScanReport::effectiveFPS() const noexcept {
    // The negated test also catches a NaN duration, so the division runs with a positive divisor:
    // 1200 frames in 8 seconds give 150.
    if (!(scanDurationSeconds > 0)) return 0;
    return static_cast<double>(framesAnalyzed) / scanDurationSeconds;
}

std::int64_t ScanReport::criticalCount() const noexcept {
    return std::count_if(issues.begin(), issues.end(),
                         [](const QCIssue& i) { return i.severity == QCSeverity::critical; });
}

std::int64_t ScanReport::warningCount() const noexcept {
    return std::count_if(issues.begin(), issues.end(),
                         [](const QCIssue& i) { return i.severity == QCSeverity::warning; });
}

QCVerdict ScanReport::verdict() const noexcept {
    // Critical findings are checked first, so one of them outweighs any number of warnings. A list
    // with neither kind, including an empty one, passes.
    if (criticalCount() != 0) return QCVerdict::failed;
    if (warningCount() != 0) return QCVerdict::warnings;
    return QCVerdict::passed;
}

Json ScanReport::toJson() const {
    Json json = Json::object();
    json["id"] = id.uuidString();
    json["scannedAt"] = json::dateText(scannedAt);
    json["scanDurationSeconds"] = json::number(scanDurationSeconds, "ScanReport.scanDurationSeconds");
    json["framesAnalyzed"] = framesAnalyzed;
    json["mediaInfo"] = mediaInfo.toJson();
    json["audioSummary"] = audioSummary.toJson();
    // Findings are written in their current order, which fromJson preserves.
    Json findings = Json::array();
    for (const auto& issue : issues) findings.push_back(issue.toJson());
    json["issues"] = std::move(findings);
    Json titles = Json::array();
    for (const auto& title : detectedTitles) titles.push_back(title.toJson());
    json["detectedTitles"] = std::move(titles);
    json["preset"] = preset.toJson();
    // An unset value leaves its key out instead of writing null; fromJson reads these two keys
    // with the optional readers.
    if (gammaPatchedAt) json["gammaPatchedAt"] = json::dateText(*gammaPatchedAt);
    if (patchedOutputURL) json["patchedOutputURL"] = fileURLString(*patchedOutputURL);
    return json;
}

ScanReport ScanReport::fromJson(const Json& json) {
    const json::ObjectReader r(json, "ScanReport");
    std::vector<QCIssue> issues;
    for (const Json& issue : r.array("issues")) issues.push_back(QCIssue::fromJson(issue));
    std::vector<DetectedTitleAppearance> titles;
    for (const Json& title : r.array("detectedTitles")) titles.push_back(DetectedTitleAppearance::fromJson(title));

    // An empty list stands in for the findings because the constructor would sort them. They are
    // assigned afterwards, so a list saved as 5 s, 2 s loads as 5 s, 2 s and still compares equal
    // to the saved one, since operator== compares the lists in order.
    ScanReport report(r.uuid("id"), r.date("scannedAt"), r.number("scanDurationSeconds"), r.int64("framesAnalyzed"),
                      VideoMediaInfo::fromJson(r.required("mediaInfo")),
                      AudioHealthSummary::fromJson(r.required("audioSummary")), {}, std::move(titles),
                      DeliveryPreset::fromJson(r.required("preset")), r.optionalDate("gammaPatchedAt"),
                      r.optionalFileURL("patchedOutputURL"));
    report.issues = std::move(issues);  // stored order, not display order
    return report;
}

}  // namespace lumivane
