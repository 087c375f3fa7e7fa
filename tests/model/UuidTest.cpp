/*
 * Checks that random identifiers are well formed and survive a round trip through text, and that
 * parsing accepts the hyphenated form alone, in either letter case.
 */
#include <gtest/gtest.h>

#include <set>

#include "LumivaneKit/model/Uuid.h"

namespace lumivane {
namespace {

TEST(Uuid, RandomValuesAreVersion4InUpperCaseText) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const Uuid id = Uuid::random();
        const std::string text = id.uuidString();
        // The fixed positions read below exist only if the length is right, so a wrong one ends
        // the test.
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(text[8], '-');
        EXPECT_EQ(text[13], '-');
        EXPECT_EQ(text[18], '-');
        EXPECT_EQ(text[23], '-');
        EXPECT_EQ(text[14], '4');  // version
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);  // RFC 4122 variant
        for (char c : text) EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << text;
        EXPECT_EQ(Uuid::fromString(text), id);
        seen.insert(text);
    }
    // A set drops duplicates, so any repeated value would leave fewer than 1000.
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Uuid, ParsingAndNil) {
    const auto id = Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // The texts with G and + have the right length, so checking length alone would not refuse
    // them.
    for (const char* text : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                             "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                             "E621E1F8-C36C-495A+93FC-0C247A3E6E5F", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5}"}) {
        EXPECT_FALSE(Uuid::fromString(text)) << text;
    }
    EXPECT_TRUE(Uuid().isNil());
    EXPECT_EQ(Uuid().uuidString(), "00000000-0000-0000-0000-000000000000");
    // The version digit 4 keeps a random value from being nil.
    EXPECT_FALSE(Uuid::random().isNil());
}

}  // namespace
}  // namespace lumivane
