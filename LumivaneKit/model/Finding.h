#pragma once
// The finding vocabulary (severity, layer, category), the picture-relative box and
// the finding record that every check reports.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "LumivaneKit/model/Geometry.h"
#include "LumivaneKit/model/JsonFwd.h"
#include "LumivaneKit/model/Uuid.h"

namespace lumivane {

/// How serious a finding is. The underlying values are the ranks, so the built-in
/// comparisons order severities by rank: pass < info < warning < critical.
class QCSeverity {
public:
    enum Value : std::uint8_t { pass = 0, info = 1, warning = 2, critical = 3 };

    constexpr QCSeverity(Value value) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }
    constexpr Value value() const noexcept { return value_; }

    /// 3 for critical down to 0 for pass.
    constexpr int rank() const noexcept { return static_cast<int>(value_); }
    /// The title: "Critical", "Warning", "Info", "Pass".
    const std::string& rawValue() const noexcept;
    /// The marker colour word of Resolve CSV and EDL markers: "Red", "Yellow", "Cyan", "Green".
    const std::string& resolveMarkerColor() const noexcept;
    /// The severity of exactly one title (case-sensitive), or nothing.
    static std::optional<QCSeverity> fromRawValue(std::string_view text);
    /// critical, warning, info, pass.
    static const std::array<QCSeverity, 4>& allCases();

    Json toJson() const;
    static QCSeverity fromJson(const Json& json);

private:
    Value value_;
};

/// The four groups of checks the user can filter by.
class QCLayer {
public:
    enum Value : std::uint8_t { technical, audio, aiEye, privacy };

    constexpr QCLayer(Value value) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }
    constexpr Value value() const noexcept { return value_; }

    /// "Technical & Color", "Audio Health", "AI Editor's Eye", "Privacy & Legal".
    const std::string& rawValue() const noexcept;
    static std::optional<QCLayer> fromRawValue(std::string_view text);
    static const std::array<QCLayer, 4>& allCases();

    Json toJson() const;
    static QCLayer fromJson(const Json& json);

private:
    Value value_;
};

/// The kind of defect a finding reports.
class QCCategory {
public:
    enum Value : std::uint8_t {
        flashFrame,
        deadFrame,
        frozenFrame,
        mediaOffline,
        edgeBlanking,
        gammaShift,
        audioLoudness,
        audioTruePeak,
        audioPhase,
        audioChannel,
        audioJump,
        lipSync,
        stockWatermark,
        titleTypo,
        safeZoneCollision,
        duplicateBRoll,
        privacyRadar,
    };

    constexpr QCCategory(Value value) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }
    constexpr Value value() const noexcept { return value_; }

    /// The display title, e.g. "Flash Frame".
    const std::string& rawValue() const noexcept;
    /// The symbol name the views show beside the category.
    const std::string& systemImage() const noexcept;
    QCLayer layer() const noexcept;
    static std::optional<QCCategory> fromRawValue(std::string_view text);
    static const std::array<QCCategory, 17>& allCases();

    Json toJson() const;
    static QCCategory fromJson(const Json& json);

private:
    Value value_;
};

/// A rectangle in picture-relative units, origin at the top-left corner, y downwards.
/// Neither clamped nor validated.
struct NormalizedBox {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    /// From a picture-relative rectangle whose origin is the bottom-left corner with y
    /// growing upwards (as text recognition delivers it): (x, 1 - y - height, width, height).
    static NormalizedBox fromVisionRect(double x, double y, double width, double height);
    static NormalizedBox fromVisionRect(const Rect& rect) {
        return fromVisionRect(rect.x, rect.y, rect.width, rect.height);
    }

    /// The same four values as a rectangle, for drawing.
    Rect cgRect() const { return Rect{x, y, width, height}; }

    /// Floating-point equality of all four fields (a NaN field is never equal).
    friend bool operator==(const NormalizedBox&, const NormalizedBox&) = default;

    Json toJson() const;
    static NormalizedBox fromJson(const Json& json);
};

/// One finding. Built once and replaced, never edited.
struct QCIssue {
    Uuid id;
    QCCategory category;
    QCSeverity severity;
    std::string title;
    std::string detail;
    std::string timecode;
    double startSeconds;
    double endSeconds;
    std::int64_t frameIndex;
    std::int64_t endFrameIndex;
    double confidence;
    std::optional<NormalizedBox> boundingBox;
    std::string suggestedFix;
    std::map<std::string, std::string> metadata;

    /// The fourteen fields in order; an absent `endSeconds` takes `startSeconds`, an
    /// absent `endFrameIndex` takes `frameIndex`.
    QCIssue(Uuid id, QCCategory category, QCSeverity severity, std::string title, std::string detail,
            std::string timecode, double startSeconds, std::optional<double> endSeconds, std::int64_t frameIndex,
            std::optional<std::int64_t> endFrameIndex, double confidence, std::optional<NormalizedBox> boundingBox,
            std::string suggestedFix, std::map<std::string, std::string> metadata);

    /// max(1, endFrameIndex - frameIndex + 1); saturates at the largest 64-bit value.
    std::int64_t durationFrames() const noexcept;

    /// All fourteen fields, `id` included.
    friend bool operator==(const QCIssue&, const QCIssue&) = default;

    Json toJson() const;
    /// Takes the end values as stored (no defaulting).
    static QCIssue fromJson(const Json& json);
};

}  // namespace lumivane

template <>
struct std::hash<lumivane::QCSeverity> {
    std::size_t operator()(lumivane::QCSeverity v) const noexcept { return v.value(); }
};
template <>
struct std::hash<lumivane::QCLayer> {
    std::size_t operator()(lumivane::QCLayer v) const noexcept { return v.value(); }
};
template <>
struct std::hash<lumivane::QCCategory> {
    std::size_t operator()(lumivane::QCCategory v) const noexcept { return v.value(); }
};
template <>
struct std::hash<lumivane::NormalizedBox> {
    std::size_t operator()(const lumivane::NormalizedBox& box) const noexcept;
};
