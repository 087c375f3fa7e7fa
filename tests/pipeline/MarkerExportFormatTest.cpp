/*
 * Holds the list of marker formats against a table of literal titles, extensions and short names,
 * then checks which texts turn back into a format. The table is walked beside allCases() by index,
 * so the order of the formats is tested as well as their contents.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "LumivaneKit/pipeline/MarkerExportFormat.h"

namespace lumivane {
namespace {

TEST(MarkerExportFormat, CasesCarryTheirTitlesExtensionsAndShortNames) {
    struct Row {
        MarkerExportFormat format;
        const char* title;
        const char* extension;
        const char* shortName;
    };
    const Row rows[] = {
        {MarkerExportFormat::resolveCSV, "DaVinci Resolve Markers (.csv)", "csv", "Resolve CSV"},
        {MarkerExportFormat::premiereEDL, "Premiere / Avid / Resolve EDL (.edl)", "edl", "Premiere / Avid EDL"},
        {MarkerExportFormat::finalCutFCPXML, "Final Cut Pro (.fcpxml)", "fcpxml", "Final Cut FCPXML"},
    };
    // Stops the test on a different count, so the loop below cannot index past the end of
    // allCases().
    ASSERT_EQ(MarkerExportFormat::allCases().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(MarkerExportFormat::allCases()[i], row.format);
        EXPECT_EQ(row.format.rawValue(), row.title);
        EXPECT_EQ(row.format.id(), row.title);
        EXPECT_EQ(row.format.fileExtension(), row.extension);
        EXPECT_EQ(row.format.shortName(), row.shortName);
        EXPECT_EQ(MarkerExportFormat::fromRawValue(row.title), row.format);
    }
    // Goes through the hash and equality of the type: two formats that compared equal would
    // collapse into one entry.
    std::unordered_set<MarkerExportFormat> distinct(MarkerExportFormat::allCases().begin(),
                                                    MarkerExportFormat::allCases().end());
    EXPECT_EQ(distinct.size(), 3u);
}

TEST(MarkerExportFormat, OnlyAnExactTitleNamesAFormat) {
    // The near misses are an extension, a short name, a title in lower case and a title with a
    // trailing space, so the lookup may neither fold case nor trim.
    for (const char* text : {"", "csv", "Resolve CSV", "davinci resolve markers (.csv)", "Final Cut Pro (.fcpxml) "}) {
        EXPECT_FALSE(MarkerExportFormat::fromRawValue(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace lumivane
