/*
 * Checks how the model layer turns parsed JSON into C++ numbers and dates, and how it reports
 * values it refuses. Input mostly starts as text, so the parser picks the number's kind before a
 * reader converts it. Number readers and ObjectReader signal failure by throwing LumivaneError,
 * while parseDate returns an empty result that the tests check as false.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/Json.h"

namespace lumivane {
namespace {

TEST(JsonNumbers, IntegersAreStrict) {
    struct Case {
        const char* text;
        bool ok;
        std::int64_t value;
    };
    // A number counts as an integer by its value, not its spelling: 3.0 and 1e3 pass, 1.5 and -0.5
    // fail. The range is exact at both ends, so 9223372036854775807 is accepted and the next
    // integer up is refused instead of wrapping or rounding. Booleans, strings, null and arrays
    // are not converted.
    const Case cases[] = {
        {"0", true, 0},
        {"-42", true, -42},
        {"3.0", true, 3},
        {"1e3", true, 1000},
        {"9223372036854775807", true, std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", true, std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", false, 0},
        {"9.3e18", false, 0},
        {"1.5", false, 0},
        {"1e30", false, 0},
        {"-0.5", false, 0},
        {"true", false, 0},
        {"\"7\"", false, 0},
        {"null", false, 0},
        {"[1]", false, 0},
    };
    for (const auto& c : cases) {
        const Json value = Json::parse(c.text);
        if (c.ok) {
            EXPECT_EQ(json::asInt64(value, "v"), c.value) << c.text;
        } else {
            EXPECT_THROW(json::asInt64(value, "v"), LumivaneError) << c.text;
        }
    }
    EXPECT_EQ(json::asUInt64(Json::parse("18446744073709551615"), "v"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_THROW(json::asUInt64(Json::parse("-1"), "v"), LumivaneError);
    EXPECT_THROW(json::asUInt64(Json::parse("1.5"), "v"), LumivaneError);
    EXPECT_EQ(json::asUInt16(Json::parse("65535"), "v"), 65535);
    EXPECT_THROW(json::asUInt16(Json::parse("65536"), "v"), LumivaneError);
}

TEST(JsonNumbers, FloatingFieldsTakeAnyNumber) {
    EXPECT_EQ(json::asDouble(Json::parse("2"), "v"), 2.0);
    EXPECT_EQ(json::asDouble(Json::parse("-2.5e-3"), "v"), -2.5e-3);
    // The largest unsigned 64-bit integer has no exact double. Both sides round to 2^64, so this
    // field accepts the loss of precision that the integer readers refuse.
    EXPECT_EQ(json::asDouble(Json::parse("18446744073709551615"), "v"), 18446744073709551615.0);
    EXPECT_THROW(json::asDouble(Json::parse("\"2\""), "v"), LumivaneError);
    EXPECT_EQ(json::asFloat(Json::parse("0.38"), "v"), 0.38f);
    // 1e39 fits a double but exceeds the largest float, about 3.4e38, so narrowing must throw
    // rather than yield infinity.
    EXPECT_THROW(json::asFloat(Json::parse("1e39"), "v"), LumivaneError);
    // JSON has no spelling for NaN or infinity, so such values are refused on the way out too.
    EXPECT_THROW(json::number(std::numeric_limits<double>::quiet_NaN(), "v"), LumivaneError);
    EXPECT_THROW(json::number(-std::numeric_limits<double>::infinity(), "v"), LumivaneError);
}

TEST(JsonDates, RoundTripToTheNanosecond) {
    using namespace std::chrono;
    // The instant one nanosecond before 1970 shows that seconds must be rounded down, not toward
    // zero: -1 ns is 23:59:59 plus 999999999 ns on the previous day. 2096 is a leap year, so 29
    // February is valid there.
    const system_clock::time_point times[] = {
        system_clock::time_point(nanoseconds(0)),
        system_clock::time_point(nanoseconds(1714555800123456789LL)),
        system_clock::time_point(nanoseconds(-1)),  // just before 1970
        time_point_cast<system_clock::duration>(sys_days{year{2096} / 2 / 29} + hours{23} + minutes{59} + seconds{59}),
        system_clock::now(),
    };
    for (auto t : times) EXPECT_EQ(json::parseDate(json::dateText(t)), t) << json::dateText(t);
    EXPECT_EQ(json::dateText(system_clock::time_point(nanoseconds(0))), "1970-01-01T00:00:00.000000000Z");
    EXPECT_EQ(json::dateText(system_clock::time_point(nanoseconds(-1))), "1969-12-31T23:59:59.999999999Z");
    EXPECT_EQ(json::parseDate("2024-05-01T09:30:00Z"),
              json::parseDate("2024-05-01T09:30:00.000000000Z"));
    EXPECT_EQ(json::parseDate("2024-05-01T09:30:00.5Z"),
              json::parseDate("2024-05-01T09:30:00.500000000Z"));
    // Each text breaks one rule: no time, no Z, a day February lacks, hour 24, a point without
    // digits, ten fraction digits, a space for the T, a numeric offset, and a doubled Z.
    for (const char* text : {"2024-05-01", "2024-05-01T09:30:00", "2024-02-30T00:00:00Z", "2024-05-01T24:00:00Z",
                             "2024-05-01T09:30:00.Z", "2024-05-01T09:30:00.1234567890Z", "2024-05-01 09:30:00Z",
                             "2024-05-01T09:30:00+02:00", "2024-05-01T09:30:00ZZ"}) {
        EXPECT_FALSE(json::parseDate(text)) << text;
    }
}

TEST(JsonObjects, ErrorsNameTheTypeAndKey) {
    const Json object = Json::parse(R"({"a": 1, "n": null})");
    const json::ObjectReader reader(object, "Sample");
    EXPECT_TRUE(reader.has("a"));
    // A key holding null counts as absent, just like one that isn't there.
    EXPECT_FALSE(reader.has("n"));
    EXPECT_FALSE(reader.has("zzz"));
    try {
        (void)reader.string("a");
        // FAIL() returns from the test, so a read that wrongly succeeds can't slip past the catch
        // block.
        FAIL();
    } catch (const LumivaneError& error) {
        EXPECT_EQ(error.domain(), "Lumivane.Model");
        EXPECT_EQ(error.code(), 1);
        EXPECT_NE(std::string(error.what()).find("Sample.a"), std::string::npos) << error.what();
    }
    try {
        (void)reader.int64("missing");
        FAIL();
    } catch (const LumivaneError& error) {
        EXPECT_NE(std::string(error.what()).find("\"missing\""), std::string::npos) << error.what();
    }
    const Json array = Json::array();
    // A non-object is refused on construction, before a key is asked for.
    EXPECT_THROW(json::ObjectReader(array, "Sample"), LumivaneError);
}

}  // namespace
}  // namespace lumivane
