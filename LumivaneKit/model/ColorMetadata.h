#pragma once
// The colour tags of a movie's primary video sample entry, their four-way gamma
// health verdict, the three tag sets the colour-tag patcher writes, and the result
// of one patch.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "LumivaneKit/model/JsonFwd.h"

namespace lumivane {

class GammaHealthStatus {
public:
    enum Value : std::uint8_t { matchedQuickTime, macGammaShiftRisk, missingColorTags, hdrWorkflow };

    constexpr GammaHealthStatus(Value value) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }
    constexpr Value value() const noexcept { return value_; }

    /// "QuickTime Matched (Rec.709-A)", "Mac Gamma Shift Risk", "Missing NCLC Color Tags",
    /// "HDR / Wide Gamut".
    const std::string& rawValue() const noexcept;
    static std::optional<GammaHealthStatus> fromRawValue(std::string_view text);
    static const std::array<GammaHealthStatus, 4>& allCases();

    Json toJson() const;
    static GammaHealthStatus fromJson(const Json& json);

private:
    Value value_;
};

/// The three code points of a `colr` atom.
struct NclcTriplet {
    std::uint16_t primaries = 0;
    std::uint16_t transfer = 0;
    std::uint16_t matrix = 0;
    friend bool operator==(const NclcTriplet&, const NclcTriplet&) = default;
};

class GammaPatchTarget {
public:
    enum Value : std::uint8_t { rec709QuickTime, rec709Broadcast, srgbWeb };

    constexpr GammaPatchTarget(Value value) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }
    constexpr Value value() const noexcept { return value_; }

    /// The display title, e.g. "sRGB / Web (1-13-1) — Browser Consistency".
    const std::string& rawValue() const noexcept;
    const std::string& id() const noexcept { return rawValue(); }
    /// 1-1-1, 1-2-1 or 1-13-1.
    NclcTriplet nclcTriplet() const noexcept;
    /// 1.96, 2.4 or 2.2.
    double gammaAtomValue() const noexcept;
    /// "1-1-1 (Rec.709-A)", "1-2-1 (Gamma 2.4)", "1-13-1 (sRGB)".
    const std::string& shortLabel() const noexcept;
    static std::optional<GammaPatchTarget> fromRawValue(std::string_view text);
    static const std::array<GammaPatchTarget, 3>& allCases();

    Json toJson() const;
    static GammaPatchTarget fromJson(const Json& json);

private:
    Value value_;
};

/// The colour tags as the movie atom reader finds them. The record keeps whatever
/// code points the file holds.
struct ColorMetadata {
    bool hasColrAtom = false;
    std::optional<std::string> colrType;               // "nclc" or "nclx"
    std::optional<std::uint16_t> colorPrimaries;       // 1 = Rec.709, 9 = Rec.2020
    std::optional<std::uint16_t> transferFunction;     // 1 = Rec.709, 2 unspecified, 13 sRGB, 16 PQ, 18 HLG
    std::optional<std::uint16_t> matrixCoefficients;   // 1 = Rec.709
    std::optional<bool> fullRangeFlag;                 // nclx only
    bool hasGamaAtom = false;
    std::optional<double> gamaAtomValue;               // e.g. 2.2
    std::optional<std::uint64_t> colrAtomFileOffset;   // first byte of the atom header
    std::optional<std::uint64_t> gamaAtomFileOffset;
    std::optional<std::string> videoSampleEntryFourCC; // e.g. "avc1"

    /// "1-1-1" style text of primaries, transfer and matrix; "Untagged" when any is absent.
    std::string nclcTripletString() const;
    /// Transfer 16 or 18, or primaries 9.
    bool isHDR() const noexcept;
    GammaHealthStatus gammaStatus() const noexcept;
    /// One sentence explaining the status to the user.
    std::string humanExplanation() const;

    /// Field by field; a NaN gamma is never equal.
    friend bool operator==(const ColorMetadata&, const ColorMetadata&) = default;

    Json toJson() const;
    static ColorMetadata fromJson(const Json& json);
};

/// What one colour-tag patch or restore returns.
struct GammaPatchResult {
    std::filesystem::path outputURL;
    bool patchedInPlace = false;
    bool insertedNewAtom = false;
    ColorMetadata previousMetadata;
    ColorMetadata updatedMetadata;
    double elapsedMilliseconds = 0;
};

}  // namespace lumivane

template <>
struct std::hash<lumivane::GammaHealthStatus> {
    std::size_t operator()(lumivane::GammaHealthStatus v) const noexcept { return v.value(); }
};
template <>
struct std::hash<lumivane::GammaPatchTarget> {
    std::size_t operator()(lumivane::GammaPatchTarget v) const noexcept { return v.value(); }
};
