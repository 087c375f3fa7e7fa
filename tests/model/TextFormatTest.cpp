#include <gtest/gtest.h>

#include <limits>
#include <unistd.h>

#include "LumivaneKit/model/TextFormat.h"

namespace lumivane {
namespace {

TEST(FormatText, PrintfStyleOfAnyLength) {
    EXPECT_EQ(formatText("%.1f LUFS", -14.04), "-14.0 LUFS");
    EXPECT_EQ(formatText("%d%% done", 40), "40% done");
    EXPECT_EQ(formatText("%s", ""), "");
    const std::string longName(5000, 'x');
    EXPECT_EQ(formatText("[%s]", longName.c_str()), "[" + longName + "]");
}

TEST(ByteCount, DecimalUnitsAsAFileManagerShowsThem) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},  // rounds up to 1000 KB: next unit
        {999'999, "1 MB"},
        {1'000'000, "1 MB"},
        {1'050'000, "1.1 MB"},  // half away from zero
        {12'400'000, "12.4 MB"},
        {12'449'999, "12.4 MB"},
        {999'950'000, "1 GB"},
        {1'250'000'000, "1.25 GB"},
        {1'200'000'000, "1.2 GB"},
        {1'005'000'000, "1.01 GB"},
        {2'000'000'000'000, "2 TB"},
        {3'456'000'000'000'000, "3.46 PB"},
        {std::numeric_limits<std::int64_t>::max(), "9.22 EB"},
        {-1, "-1 byte"},
        {-1500, "-2 KB"},
        {std::numeric_limits<std::int64_t>::min(), "-9.22 EB"},
    };
    for (auto [bytes, text] : cases) EXPECT_EQ(formatByteCount(bytes), text) << bytes;
}

TEST(FileURL, PercentEncodesTheAbsolutePath) {
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/a.mov", "file:///tmp/a.mov"},
        {"/Users/kim/My Movie (v2).mov", "file:///Users/kim/My%20Movie%20(v2).mov"},
        {"/tmp/100%#?.mov", "file:///tmp/100%25%23%3F.mov"},
        {"/tmp/Caf\u00e9.mov", "file:///tmp/Caf%C3%A9.mov"},
        {"/tmp/a+b,c;d=e@f:g~h!i$j&k'l*m.mov", "file:///tmp/a+b,c;d=e@f:g~h!i$j&k'l*m.mov"},
        {"/tmp/quote\"<>\\^`{|}.mov", "file:///tmp/quote%22%3C%3E%5C%5E%60%7B%7C%7D.mov"},
        {"/tmp/line\nbreak", "file:///tmp/line%0Abreak"},
    };
    for (auto [path, url] : cases) {
        EXPECT_EQ(fileURLString(path), url) << path;
        EXPECT_EQ(pathFromFileURLString(url), std::filesystem::path(path)) << url;
    }
}

TEST(FileURL, RelativePathsBecomeAbsolute) {
    const std::string url = fileURLString("clip.mov");
    ASSERT_EQ(url.rfind("file:///", 0), 0u) << url;
    EXPECT_EQ(pathFromFileURLString(url), std::filesystem::absolute("clip.mov"));
}

TEST(FileURL, ReadingRefusesOtherText) {
    EXPECT_EQ(pathFromFileURLString("file://localhost/tmp/a%20b.mov"), std::filesystem::path("/tmp/a b.mov"));
    EXPECT_EQ(pathFromFileURLString("file:///tmp/%c3%a9"), std::filesystem::path("/tmp/\u00e9"));
    for (const char* text : {"/tmp/a.mov", "file:/tmp/a.mov", "file://server/share/a.mov", "http://x/a.mov",
                             "file:///tmp/a%2", "file:///tmp/a%zz", "file:///tmp/a%00b", "file:///tmp/a?b",
                             "file:///tmp/a#b", "FILE:///tmp/a.mov", "", "file://"}) {
        EXPECT_FALSE(pathFromFileURLString(text)) << text;
    }
}

}  // namespace
}  // namespace lumivane
