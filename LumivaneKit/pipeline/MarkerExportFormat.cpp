/*
 * Backs each marker format with one row of fixed texts, which the accessors and the title lookup
 * all read.
 */
#include "LumivaneKit/pipeline/MarkerExportFormat.h"

namespace lumivane {
namespace {

struct FormatTexts {
    std::string title;
    std::string fileExtension;
    std::string shortName;
};

// The enum value is the row index, so the rows must keep the order of `Value`, and a new case
// needs a row here and an entry in allCases(). The table is static, so the returned references
// stay valid.
const FormatTexts& texts(MarkerExportFormat::Value value) {
    static const FormatTexts table[] = {
        {"DaVinci Resolve Markers (.csv)", "csv", "Resolve CSV"},
        {"Premiere / Avid / Resolve EDL (.edl)", "edl", "Premiere / Avid EDL"},
        {"Final Cut Pro (.fcpxml)", "fcpxml", "Final Cut FCPXML"},
    };
    return table[static_cast<int>(value)];
}

}  // namespace

const std::string& MarkerExportFormat::rawValue() const noexcept { return texts(value_).title; }
const std::string& MarkerExportFormat::fileExtension() const noexcept { return texts(value_).fileExtension; }
const std::string& MarkerExportFormat::shortName() const noexcept { return texts(value_).shortName; }

// The match is exact and case-sensitive; a short name or file extension gives nothing.
std::optional<MarkerExportFormat> MarkerExportFormat::fromRawValue(std::string_view title) {
    for (MarkerExportFormat format : allCases()) {
        if (format.rawValue() == title) return format;
    }
    return std::nullopt;
}

const std::array<MarkerExportFormat, 3>& MarkerExportFormat::allCases() {
    static const std::array<MarkerExportFormat, 3> cases{resolveCSV, premiereEDL, finalCutFCPXML};
    return cases;
}

}  // namespace lumivane
