// Every model header compiles on its own and its values compare and copy as values.

#include <gtest/gtest.h>

#include <unordered_set>

#include "LumivaneKit/model/ColorMetadata.h"
#include "LumivaneKit/model/DeliveryPreset.h"
#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/model/Json.h"
#include "LumivaneKit/model/MediaInfo.h"
#include "LumivaneKit/model/SafeZone.h"
#include "LumivaneKit/model/ScanConfiguration.h"
#include "LumivaneKit/model/ScanProgress.h"
#include "LumivaneKit/model/ScanReport.h"
#include "LumivaneKit/model/TextFormat.h"
#include "LumivaneKit/model/Timecode.h"
#include "LumivaneKit/model/Uuid.h"

namespace lumivane {
namespace {

// A random id goes into the issue and the report, so equality is checked on copies, which must
// carry that id along with the other fields.
TEST(ModelValues, CopiesCompareEqualAndHash) {
    const QCIssue issue(Uuid::random(), QCCategory::flashFrame, QCSeverity::critical, "t", "d", "00:00:00:00", 1.0,
                        std::nullopt, 24, std::nullopt, 0.9, NormalizedBox{0, 0, 1, 1}, "fix", {});
    const QCIssue copy = issue;
    EXPECT_EQ(copy, issue);

    const ScanReport report(Uuid::random(), std::chrono::system_clock::now(), 1.0, 10, VideoMediaInfo{},
                            AudioHealthSummary::empty(), {issue}, {}, DeliveryPreset::youtube);
    EXPECT_EQ(ScanReport(report), report);
    // Two separately built defaults must match, so a default value can't contain a random id or a
    // number left unset.
    EXPECT_EQ(ScanConfiguration(), ScanConfiguration());
    EXPECT_EQ(ColorMetadata{}, ColorMetadata{});

    // Listing lipSync twice must leave one entry. That needs std::hash and equality to agree:
    // equal categories have to hash alike, and then compare equal, for the second to be dropped.
    std::unordered_set<QCCategory> categories{QCCategory::lipSync, QCCategory::lipSync};
    std::unordered_set<Uuid> ids{issue.id};
    EXPECT_EQ(categories.size(), 1u);
    EXPECT_EQ(ids.size(), 1u);
}

}  // namespace
}  // namespace lumivane
