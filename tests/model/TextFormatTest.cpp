#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>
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

// Whether the bytes are well-formed UTF-8 (no stray continuation byte, no cut sequence).
bool isUTF8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// A movie name of exactly `bytes` bytes: ASCII padding, then as many copies of `character`
// as fit, then ".mov", so that a cut falls among the multibyte characters.
std::string movieNameOf(std::size_t bytes, const std::string& character) {
    const std::size_t body = bytes - 4;
    std::string name(body % character.size(), 'a');
    for (std::size_t i = 0; i < body / character.size(); ++i) name += character;
    return name + ".mov";
}

// Every name a file is written under beside another (a temporary file, a corrected copy)
// fits the longest file name, keeps whole characters and the start of the name, keeps its
// tag or suffix whole, and differs for names that differ only past the cut.
TEST(FileNames, NamesMadeFromALongNameFitTheFileSystem) {
    struct Made {
        std::string what;
        std::string prefix, ending;  // the made name is prefix + (the base or a cut of it) + ending
        bool dropsExtension;         // the base is the name without ".mov"
        std::function<std::string(const std::string& base)> make;
    };
    const Made kinds[] = {
        {"temporary file", ".", ".lumivane.tmp", false,
         [](const std::string& b) { return temporaryNameBeside(b, ".lumivane.tmp"); }},
        {"random temporary file", ".", ".lumivane-demo-0123abcd.tmp", false,
         [](const std::string& b) { return temporaryNameBeside(b, ".lumivane-demo-0123abcd.tmp"); }},
        {"corrected copy", "", "_GammaFixed.mov", true,
         [](const std::string& b) { return fittedFileName(b, "_GammaFixed.mov"); }},
    };
    std::vector<std::string> names = {"Spot.mov", movieNameOf(200, "\u00E9")};
    for (const std::string character : {"a", "\u00E9", "\u65E5", "\U0001F3AC"}) {
        for (std::size_t bytes = 250; bytes <= kMaxFileNameBytes; ++bytes) {
            names.push_back(movieNameOf(bytes, character));
        }
    }
    // Two names alike up to their very last character.
    names.push_back(names.back().substr(0, names.back().size() - 8) + "\U0001F3A5.mov");

    for (const Made& kind : kinds) {
        SCOPED_TRACE(kind.what);
        std::set<std::string> made;
        for (const std::string& name : names) {
            SCOPED_TRACE(name + " (" + std::to_string(name.size()) + " bytes)");
            ASSERT_TRUE(isUTF8(name));
            const std::string base = kind.dropsExtension ? name.substr(0, name.size() - 4) : name;
            const std::string result = kind.make(base);
            EXPECT_LE(result.size(), kMaxFileNameBytes);
            EXPECT_TRUE(isUTF8(result));
            EXPECT_EQ(result.rfind(kind.prefix, 0), 0u);
            ASSERT_GE(result.size(), kind.ending.size());
            EXPECT_EQ(result.substr(result.size() - kind.ending.size()), kind.ending);
            if (kind.prefix.size() + base.size() + kind.ending.size() <= kMaxFileNameBytes) {
                EXPECT_EQ(result, kind.prefix + base + kind.ending) << "a name that fits is kept whole";
            } else {
                // The start of the name, "~", eight hex digits, the ending; as long as allowed
                // but for the bytes of a character that did not fit whole.
                const std::size_t kept = result.size() - kind.prefix.size() - 9 - kind.ending.size();
                EXPECT_EQ(base.compare(0, kept, result, kind.prefix.size(), kept), 0);
                EXPECT_EQ(result[kind.prefix.size() + kept], '~');
                EXPECT_EQ(result.find_first_not_of("0123456789abcdef", kind.prefix.size() + kept + 1),
                          result.size() - kind.ending.size());
                EXPECT_GT(result.size(), kMaxFileNameBytes - 4);
            }
            EXPECT_EQ(kind.make(base), result) << "the same name always gives the same result";
            EXPECT_TRUE(made.insert(result).second) << "another name gave the same result";
        }
    }
}

}  // namespace
}  // namespace lumivane
