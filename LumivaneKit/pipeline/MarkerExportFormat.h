#pragma once
// The three timeline-marker file formats a report can be exported to.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumivane {

class MarkerExportFormat {
public:
    enum Value : std::uint8_t { resolveCSV, premiereEDL, finalCutFCPXML };

    constexpr MarkerExportFormat(Value value) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }
    constexpr Value value() const noexcept { return value_; }

    /// The display title, also the format's identity: "DaVinci Resolve Markers (.csv)", ...
    const std::string& rawValue() const noexcept;
    const std::string& id() const noexcept { return rawValue(); }
    /// "csv", "edl", "fcpxml" (no dot).
    const std::string& fileExtension() const noexcept;
    /// "Resolve CSV", "Premiere / Avid EDL", "Final Cut FCPXML".
    const std::string& shortName() const noexcept;

    /// The format whose title is exactly `title`, or nothing.
    static std::optional<MarkerExportFormat> fromRawValue(std::string_view title);
    /// In declaration order.
    static const std::array<MarkerExportFormat, 3>& allCases();

private:
    Value value_;
};

}  // namespace lumivane

template <>
struct std::hash<lumivane::MarkerExportFormat> {
    std::size_t operator()(lumivane::MarkerExportFormat f) const noexcept { return f.value(); }
};
