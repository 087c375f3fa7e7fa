/*
 * Defines how a quality-control finding and its parts behave: severity, layer, category, the box
 * in the picture and the issue that joins them. The enumerations are stored in JSON by title and
 * found again by searching allCases. A category's table row fixes its layer, so an issue writes
 * only the category and the layer follows from it. QCIssue::toJson calls the toJson of its parts,
 * and fromJson rebuilds them before passing everything through the constructor.
 */
#include "LumivaneKit/model/Finding.h"

#include <cmath>
#include <functional>
#include <limits>

#include "LumivaneKit/model/EnumSupport.h"
#include "LumivaneKit/model/Json.h"

namespace lumivane {

// ---- QCSeverity

const std::string& QCSeverity::rawValue() const noexcept {
    // Indexed by the enumerator's number, from Pass up to Critical. The colours in
    // resolveMarkerColor use the same order, so a new severity needs an entry at the same position
    // in both lists.
    static const std::string titles[] = {"Pass", "Info", "Warning", "Critical"};
    return titles[value_];
}

const std::string& QCSeverity::resolveMarkerColor() const noexcept {
    static const std::string colors[] = {"Green", "Cyan", "Yellow", "Red"};
    return colors[value_];
}

std::optional<QCSeverity> QCSeverity::fromRawValue(std::string_view text) {
    return detail::enumFromTitle(allCases(), text);
}

const std::array<QCSeverity, 4>& QCSeverity::allCases() {
    // Runs from critical down to pass, the reverse of the title table, so a position in this list
    // is not the enumerator's number. fromRawValue is unaffected because it compares titles.
    static const std::array<QCSeverity, 4> cases{critical, warning, info, pass};
    return cases;
}

Json QCSeverity::toJson() const { return rawValue(); }
QCSeverity QCSeverity::fromJson(const Json& json) { return detail::enumFromJson<QCSeverity>(json, "QCSeverity"); }

// ---- QCLayer

const std::string& QCLayer::rawValue() const noexcept {
    static const std::string titles[] = {"Technical & Color", "Audio Health", "AI Editor's Eye", "Privacy & Legal"};
    return titles[value_];
}

std::optional<QCLayer> QCLayer::fromRawValue(std::string_view text) { return detail::enumFromTitle(allCases(), text); }

const std::array<QCLayer, 4>& QCLayer::allCases() {
    static const std::array<QCLayer, 4> cases{technical, audio, aiEye, privacy};
    return cases;
}

Json QCLayer::toJson() const { return rawValue(); }
QCLayer QCLayer::fromJson(const Json& json) { return detail::enumFromJson<QCLayer>(json, "QCLayer"); }

// ---- QCCategory

namespace {

// What is fixed for a category: the title, which is also its JSON text, the name of its symbol,
// and the layer it belongs to.
struct CategoryInfo {
    std::string title;
    std::string systemImage;
    QCLayer layer;
};

const CategoryInfo& categoryInfo(QCCategory::Value value) {
    // A row is picked by the enumerator's number, so a row out of place would give a category the
    // title, symbol and layer of another. The rows are grouped by layer: six technical, six audio,
    // four for aiEye and one for privacy.
    static const CategoryInfo table[] = {
        {"Flash Frame", "bolt.trianglebadge.exclamationmark.fill", QCLayer::technical},
        {"Dead Black/White", "rectangle.slash.fill", QCLayer::technical},
        {"Frozen Frame", "snowflake", QCLayer::technical},
        {"Media Offline", "exclamationmark.octagon.fill", QCLayer::technical},
        {"Edge Blanking Sliver", "rectangle.inset.filled", QCLayer::technical},
        {"Mac Gamma Shift", "paintpalette.fill", QCLayer::technical},
        {"Audio Loudness", "waveform.badge.exclamationmark", QCLayer::audio},
        {"True-Peak Clipping", "speaker.wave.3.fill", QCLayer::audio},
        {"Mono Phase Cancellation", "waveform.path.ecg", QCLayer::audio},
        {"Dead Audio Channel", "ear.trianglebadge.exclamationmark", QCLayer::audio},
        {"Sudden Volume Jump", "chart.line.uptrend.xyaxis", QCLayer::audio},
        {"Lip-Sync Drift", "mouth.fill", QCLayer::audio},
        {"Stock Watermark", "c.circle.fill", QCLayer::aiEye},
        {"Lower-Third Typo", "textformat.abc.dottedunderline", QCLayer::aiEye},
        {"Social Safe-Zone Overlap", "iphone.badge.exclamationmark", QCLayer::aiEye},
        {"Duplicate B-Roll", "square.on.square.dashed", QCLayer::aiEye},
        {"Privacy / Legal Clearance", "eye.trianglebadge.exclamationmark.fill", QCLayer::privacy},
    };
    return table[value];
}

}  // namespace

const std::string& QCCategory::rawValue() const noexcept { return categoryInfo(value_).title; }
const std::string& QCCategory::systemImage() const noexcept { return categoryInfo(value_).systemImage; }
QCLayer QCCategory::layer() const noexcept { return categoryInfo(value_).layer; }

std::optional<QCCategory> QCCategory::fromRawValue(std::string_view text) {
    return detail::enumFromTitle(allCases(), text);
}

const std::array<QCCategory, 17>& QCCategory::allCases() {
    // A category has to be listed here to be readable from JSON, since fromRawValue searches
    // nothing else. The order matches the table above.
    static const std::array<QCCategory, 17> cases{
        flashFrame,    deadFrame,     frozenFrame, mediaOffline,   edgeBlanking,   gammaShift,
        audioLoudness, audioTruePeak, audioPhase,  audioChannel,   audioJump,      lipSync,
        stockWatermark, titleTypo,    safeZoneCollision, duplicateBRoll, privacyRadar,
    };
    return cases;
}

Json QCCategory::toJson() const { return rawValue(); }
QCCategory QCCategory::fromJson(const Json& json) { return detail::enumFromJson<QCCategory>(json, "QCCategory"); }

// ---- NormalizedBox

NormalizedBox NormalizedBox::fromVisionRect(double x, double y, double width, double height) {
    // Vision measures y from the bottom of the picture to the box's lower edge, while y here runs
    // from the top to its upper edge, so the height is subtracted too. With y 0.1 and height 0.2
    // the result is 1.0 - 0.1 - 0.2 = 0.7. The other three values stay the same.
    return NormalizedBox{x, 1.0 - y - height, width, height};
}

Json NormalizedBox::toJson() const {
    Json json = Json::object();
    json["x"] = json::number(x, "NormalizedBox.x");
    json["y"] = json::number(y, "NormalizedBox.y");
    json["width"] = json::number(width, "NormalizedBox.width");
    json["height"] = json::number(height, "NormalizedBox.height");
    return json;
}

NormalizedBox NormalizedBox::fromJson(const Json& json) {
    const json::ObjectReader r(json, "NormalizedBox");
    // The values are assigned by position, so this order must match the order of the struct's
    // members.
    return NormalizedBox{r.number("x"), r.number("y"), r.number("width"), r.number("height")};
}

// ---- QCIssue

QCIssue::QCIssue(Uuid id, QCCategory category, QCSeverity severity, std::string title, std::string detail,
                 std::string timecode, double startSeconds, std::optional<double> endSeconds, std::int64_t frameIndex,
                 std::optional<std::int64_t> endFrameIndex, double confidence,
                 std::optional<NormalizedBox> boundingBox, std::string suggestedFix,
                 std::map<std::string, std::string> metadata)
    : id(id),
      category(category),
      severity(severity),
      title(std::move(title)),
      detail(std::move(detail)),
      timecode(std::move(timecode)),
      startSeconds(startSeconds),
      endSeconds(endSeconds.value_or(startSeconds)),
      frameIndex(frameIndex),
      endFrameIndex(endFrameIndex.value_or(frameIndex)),
      confidence(confidence),
      boundingBox(boundingBox),
      suggestedFix(std::move(suggestedFix)),
      metadata(std::move(metadata)) {}

// Both end frames count: 10 to 14 gives 5. An issue built without an end frame has the start as
// its end and gives 1, and an end before the start also gives 1.
std::int64_t QCIssue::durationFrames() const noexcept {
    // The sum is done in 128 bits because it can exceed 64: an end at the largest int64 with a
    // start of -1 gives 2^63 + 1, which is then cut to the largest int64.
    const __int128 frames = static_cast<__int128>(endFrameIndex) - frameIndex + 1;
    if (frames < 1) return 1;
    if (frames > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(frames);
}

Json QCIssue::toJson() const {
    Json json = Json::object();
    json["id"] = id.uuidString();
    json["category"] = category.toJson();
    json["severity"] = severity.toJson();
    json["title"] = title;
    json["detail"] = detail;
    json["timecode"] = timecode;
    json["startSeconds"] = json::number(startSeconds, "QCIssue.startSeconds");
    json["endSeconds"] = json::number(endSeconds, "QCIssue.endSeconds");
    json["frameIndex"] = frameIndex;
    json["endFrameIndex"] = endFrameIndex;
    json["confidence"] = json::number(confidence, "QCIssue.confidence");
    // This is the one key that can be left out. The end values are written every time, as the
    // constructor fills them from the start when they are not given.
    if (boundingBox) json["boundingBox"] = boundingBox->toJson();
    json["suggestedFix"] = suggestedFix;
    // Made an object up front so that an empty map is still written as one; fromJson refuses
    // metadata of any other kind.
    Json meta = Json::object();
    for (const auto& [key, value] : metadata) meta[key] = value;
    json["metadata"] = std::move(meta);
    return json;
}

QCIssue QCIssue::fromJson(const Json& json) {
    const json::ObjectReader r(json, "QCIssue");
    const Json& meta = r.required("metadata");
    if (!meta.is_object()) r.fail("the key \"metadata\" must be an object of strings.");
    std::map<std::string, std::string> metadata;
    for (auto it = meta.begin(); it != meta.end(); ++it) {
        // The name passed along includes the entry's own key, which tells one metadata value from
        // another if it is not a string.
        metadata[it.key()] = json::asString(it.value(), "QCIssue.metadata." + it.key());
    }
    std::optional<NormalizedBox> box;
    if (r.has("boundingBox")) box = NormalizedBox::fromJson(r.required("boundingBox"));
    // The end values are read with the plain readers, not the optional ones, so the constructor's
    // fallback to the start is not used here. Nothing checks that the end follows the start;
    // durationFrames copes with that order.
    return QCIssue(r.uuid("id"), QCCategory::fromJson(r.required("category")),
                   QCSeverity::fromJson(r.required("severity")), r.string("title"), r.string("detail"),
                   r.string("timecode"), r.number("startSeconds"), r.number("endSeconds"), r.int64("frameIndex"),
                   r.int64("endFrameIndex"), r.number("confidence"), box, r.string("suggestedFix"),
                   std::move(metadata));
}

}  // namespace lumivane

std::size_t std::hash<lumivane::NormalizedBox>::operator()(const lumivane::NormalizedBox& box) const noexcept {
    // +0 and -0 compare equal, so they must hash alike.
    auto part = [](double v) { return std::hash<double>{}(v == 0.0 ? 0.0 : v); };
    std::size_t h = part(box.x);
    // Multiplying before each XOR makes the position of a value count, so boxes with x and y
    // swapped normally hash differently. The arithmetic is unsigned, so overflow simply wraps.
    for (double v : {box.y, box.width, box.height}) h = h * 1000003u ^ part(v);
    return h;
}
