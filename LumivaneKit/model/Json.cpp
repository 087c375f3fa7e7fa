/*
 * Converts single JSON values to C++ types and back, and throws a LumivaneError as soon as a value
 * doesn't fit exactly. The free `as...` functions check the kind and range of one value, and
 * ObjectReader looks up a key and passes the value on to them. Each error text carries a path made
 * of type name and key, so a failure in a nested document can be located. Dates travel as
 * fixed-layout UTC text, written by dateText and read back by parseDate. ObjectReader holds only a
 * reference to the object, so that object has to outlive the reader and any reference obtained
 * from it.
 */
#include "LumivaneKit/model/Json.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/TextFormat.h"

namespace lumivane::json {
namespace {

// Both powers of two are exact as doubles, while the largest 64-bit integers are not. The range
// checks therefore use a strict `<` against these limits.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

[[noreturn]] void failValue(const std::string& where, const std::string& expected) {
    throw LumivaneError(kErrorDomain, kDecodingFailed, "Invalid JSON: " + where + " must be " + expected + ".");
}

// The finiteness test is needed because truncating an infinity gives the same infinity, which
// would otherwise count as integral.
bool isIntegral(double v) { return std::isfinite(v) && std::trunc(v) == v; }

}  // namespace

void failDecoding(const std::string& typeName, const std::string& message) {
    throw LumivaneError(kErrorDomain, kDecodingFailed, "Invalid JSON for " + typeName + ": " + message);
}

bool asBool(const Json& value, const std::string& where) {
    if (!value.is_boolean()) failValue(where, "a boolean");
    return value.get<bool>();
}

std::string asString(const Json& value, const std::string& where) {
    if (!value.is_string()) failValue(where, "a string");
    return value.get<std::string>();
}

std::int64_t asInt64(const Json& value, const std::string& where) {
    // The library reports unsigned values as integers too, so they are excluded here and get their
    // own range check below.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        // A value above the signed maximum, such as 9223372036854775808, drops out of the branches
        // and reaches the failure at the end.
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(v);
        }
    } else if (value.is_number_float()) {
        const double v = value.get<double>();
        // The range is tested before the cast, since converting an out-of-range double to an
        // integer is undefined. -2^63 is accepted, but 9223372036854775807.0 rounds up to 2^63 as
        // a double and is refused.
        if (isIntegral(v) && v >= -kTwoTo63 && v < kTwoTo63) return static_cast<std::int64_t>(v);
    }
    failValue(where, "a 64-bit integer");
}

std::uint16_t asUInt16(const Json& value, const std::string& where) {
    bool ok = false;
    std::uint64_t v = 0;
    if (value.is_number_unsigned()) {
        v = value.get<std::uint64_t>();
        ok = true;
    } else if (value.is_number_integer()) {
        const auto s = value.get<std::int64_t>();
        ok = s >= 0;
        // A negative number wraps to a huge value here, but `ok` is already false, so it never
        // gets returned.
        v = static_cast<std::uint64_t>(s);
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        ok = isIntegral(d) && d >= 0 && d <= 65535.0;
        // The cast runs only for a double already known to be whole and in range; otherwise `v`
        // stays 0 and `ok` triggers the error.
        v = ok ? static_cast<std::uint64_t>(d) : 0;
    }
    if (!ok || v > 65535) failValue(where, "an integer from 0 to 65535");
    return static_cast<std::uint16_t>(v);
}

std::uint64_t asUInt64(const Json& value, const std::string& where) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // Unsigned values have already returned, so this branch sees signed storage only and has to
    // rule out negatives.
    if (value.is_number_integer()) {
        const auto s = value.get<std::int64_t>();
        if (s >= 0) return static_cast<std::uint64_t>(s);
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        if (isIntegral(d) && d >= 0 && d < kTwoTo64) return static_cast<std::uint64_t>(d);
    }
    failValue(where, "a non-negative 64-bit integer");
}

double asDouble(const Json& value, const std::string& where) {
    if (!value.is_number()) failValue(where, "a number");
    // Integers beyond 2^53 may be rounded to the nearest double.
    return value.get<double>();
}

float asFloat(const Json& value, const std::string& where) {
    const double d = asDouble(value, where);
    // Only magnitude is checked: 1e39 is refused, while 0.1 is accepted and rounded to the nearest
    // float.
    if (std::fabs(d) > static_cast<double>(FLT_MAX)) failValue(where, "a number within single-precision range");
    return static_cast<float>(d);
}

std::vector<std::string> asStringArray(const Json& value, const std::string& where) {
    if (!value.is_array()) failValue(where, "an array of strings");
    std::vector<std::string> result;
    result.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The index goes into the path, so a bad third element of `T.names` is reported as
        // `T.names[2]`.
        result.push_back(asString(value[i], where + "[" + std::to_string(i) + "]"));
    }
    return result;
}

Json number(double value, const std::string& where) {
    // The library would write a non-finite number as null, which `required` later rejects as a
    // null key. Throwing here reports the problem at writing time.
    if (!std::isfinite(value)) {
        throw LumivaneError(kErrorDomain, kEncodingFailed,
                            "Cannot write " + where + " as JSON: the value is not a finite number.");
    }
    return Json(value);
}

Json number(float value, const std::string& where) {
    if (!std::isfinite(value)) {
        throw LumivaneError(kErrorDomain, kEncodingFailed,
                            "Cannot write " + where + " as JSON: the value is not a finite number.");
    }
    // The float is widened to double for storage, so 0.1f is held as roughly 0.100000001490116 and
    // narrows back to the same float.
    return Json(value);
}

std::string dateText(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto ns = time_point_cast<nanoseconds>(time);
    // Rounding down instead of towards zero keeps `rest` non-negative for times before 1970. One
    // nanosecond before the epoch gives day 1969-12-31 and a rest of 23:59:59.999999999.
    const auto day = floor<days>(ns);
    const year_month_day ymd{day};
    auto rest = ns - day;
    const auto h = duration_cast<hours>(rest);
    rest -= h;
    const auto m = duration_cast<minutes>(rest);
    rest -= m;
    const auto s = duration_cast<seconds>(rest);
    rest -= s;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%09lldZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(h.count()),
                  static_cast<int>(m.count()), static_cast<int>(s.count()), static_cast<long long>(rest.count()));
    return buffer;
}

std::optional<std::chrono::system_clock::time_point> parseDate(const std::string& text) {
    using namespace std::chrono;
    // YYYY-MM-DDTHH:MM:SS[.fraction]Z
    auto digits = [&](std::size_t pos, std::size_t count, int& out) {
        // Checked before any character is read, so a field running past the end fails instead of
        // indexing outside the text.
        if (pos + count > text.size()) return false;
        out = 0;
        for (std::size_t i = pos; i < pos + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    int Y = 0, M = 0, D = 0, h = 0, mi = 0, s = 0;
    // The order matters: the length test comes before the first direct index. Twenty characters is
    // the shortest valid form, 19 for date and time plus the closing Z.
    if (!digits(0, 4, Y) || text.size() < 20 || text[4] != '-' || !digits(5, 2, M) || text[7] != '-' ||
        !digits(8, 2, D) || text[10] != 'T' || !digits(11, 2, h) || text[13] != ':' || !digits(14, 2, mi) ||
        text[16] != ':' || !digits(17, 2, s)) {
        return std::nullopt;
    }
    std::size_t pos = 19;
    long long fractionNs = 0;
    if (text[pos] == '.') {
        ++pos;
        std::size_t count = 0;
        // Weight of the first fraction digit in nanoseconds, divided by ten after each digit. For
        // ".25" the sum is 2 * 100000000 + 5 * 10000000 = 250000000.
        long long scale = 100000000;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // A tenth fraction digit is refused rather than rounded away.
            if (count >= 9) return std::nullopt;
            fractionNs += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
            ++count;
        }
        if (count == 0) return std::nullopt;
    }
    // Z must be the last character. When the digits run to the end of the text, the length
    // comparison fails first and `text[pos]` is not read.
    if (pos + 1 != text.size() || text[pos] != 'Z') return std::nullopt;
    // A leap second written as 60 is refused, as is hour 24.
    if (h > 23 || mi > 59 || s > 59) return std::nullopt;
    const year_month_day ymd{year{Y}, month{static_cast<unsigned>(M)}, day{static_cast<unsigned>(D)}};
    // Catches dates with valid digits that don't exist, such as 2023-02-29 or month 13.
    if (!ymd.ok()) return std::nullopt;
    const auto t = sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} + nanoseconds{fractionNs};
    // On a platform whose clock ticks are coarser than a nanosecond, the cast drops the finer
    // digits.
    return time_point_cast<system_clock::duration>(t);
}

ObjectReader::ObjectReader(const Json& value, std::string typeName) : object_(value), typeName_(std::move(typeName)) {
    // Checking once here lets every later lookup rely on having an object.
    if (!object_.is_object()) failDecoding(typeName_, "expected a JSON object.");
}

bool ObjectReader::has(const char* key) const {
    const auto it = object_.find(key);
    return it != object_.end() && !it->is_null();
}

const Json& ObjectReader::required(const char* key) const {
    const auto it = object_.find(key);
    // `fail` does not return, so the end iterator is never dereferenced below.
    if (it == object_.end()) fail(std::string("the key \"") + key + "\" is missing.");
    if (it->is_null()) fail(std::string("the key \"") + key + "\" is null.");
    return *it;
}

std::string ObjectReader::where(const char* key) const { return typeName_ + "." + key; }

void ObjectReader::fail(const std::string& message) const { failDecoding(typeName_, message); }

// In these getters `required` reports a missing or null key, and the conversion reports a wrong
// kind or range.
bool ObjectReader::boolean(const char* key) const { return asBool(required(key), where(key)); }
std::string ObjectReader::string(const char* key) const { return asString(required(key), where(key)); }
std::int64_t ObjectReader::int64(const char* key) const { return asInt64(required(key), where(key)); }
std::uint16_t ObjectReader::uint16(const char* key) const { return asUInt16(required(key), where(key)); }
std::uint64_t ObjectReader::uint64(const char* key) const { return asUInt64(required(key), where(key)); }
double ObjectReader::number(const char* key) const { return asDouble(required(key), where(key)); }
float ObjectReader::float32(const char* key) const { return asFloat(required(key), where(key)); }
std::vector<std::string> ObjectReader::stringArray(const char* key) const {
    return asStringArray(required(key), where(key));
}

// The elements are not checked. The result refers into the caller's JSON and is not a copy.
const Json& ObjectReader::array(const char* key) const {
    const Json& value = required(key);
    if (!value.is_array()) failValue(where(key), "an array");
    return value;
}

std::chrono::system_clock::time_point ObjectReader::date(const char* key) const {
    // A value that isn't a string fails inside `string`; text that is a string but not a date
    // fails on the next line.
    const auto parsed = parseDate(string(key));
    if (!parsed) failValue(where(key), "a UTC date text such as 2024-05-01T09:30:00.000000000Z");
    return *parsed;
}

Uuid ObjectReader::uuid(const char* key) const {
    const auto id = Uuid::fromString(string(key));
    if (!id) failValue(where(key), "a UUID text");
    return *id;
}

std::filesystem::path ObjectReader::fileURL(const char* key) const {
    const auto parsed = pathFromFileURLString(string(key));
    if (!parsed) failValue(where(key), "a file:// URL");
    return *parsed;
}

std::optional<std::string> ObjectReader::optionalString(const char* key) const {
    // Only a missing or null key counts as absent. A present value of the wrong kind still throws,
    // here and in the other optional getters.
    if (!has(key)) return std::nullopt;
    return string(key);
}
std::optional<std::uint16_t> ObjectReader::optionalUInt16(const char* key) const {
    if (!has(key)) return std::nullopt;
    return uint16(key);
}
std::optional<std::uint64_t> ObjectReader::optionalUInt64(const char* key) const {
    if (!has(key)) return std::nullopt;
    return uint64(key);
}
std::optional<double> ObjectReader::optionalNumber(const char* key) const {
    if (!has(key)) return std::nullopt;
    return number(key);
}
std::optional<bool> ObjectReader::optionalBoolean(const char* key) const {
    if (!has(key)) return std::nullopt;
    return boolean(key);
}
std::optional<std::chrono::system_clock::time_point> ObjectReader::optionalDate(const char* key) const {
    if (!has(key)) return std::nullopt;
    return date(key);
}
std::optional<std::filesystem::path> ObjectReader::optionalFileURL(const char* key) const {
    if (!has(key)) return std::nullopt;
    return fileURL(key);
}

}  // namespace lumivane::json
