#pragma once
// Strict reading and careful writing of the JSON forms of the value model.
//
// Reading rules, shared by every type:
// - every required key must be present and not null; a key whose value may be absent
//   is read as absent when it is missing or null;
// - a value of the wrong kind fails: a string is not a number, 0 is not a boolean;
// - an integer field takes a JSON integer, or a JSON number with no fractional part
//   that fits the field (so 1.5 and 1e30 are refused, 3.0 is read as 3);
// - a floating field takes any JSON number, integers included;
// - keys a type does not know are ignored.
// Failures throw LumivaneError with the domain "Lumivane.Model" (code 1 for reading,
// code 2 for writing a number that is not finite, which JSON cannot hold).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LumivaneKit/model/Uuid.h"

namespace lumivane {

using Json = nlohmann::ordered_json;

namespace json {

inline constexpr const char* kErrorDomain = "Lumivane.Model";
inline constexpr int kDecodingFailed = 1;
inline constexpr int kEncodingFailed = 2;

/// Throws the reading error for `typeName`.
[[noreturn]] void failDecoding(const std::string& typeName, const std::string& message);

// Conversions of one JSON value; `where` names the value in the error text.
bool asBool(const Json& value, const std::string& where);
std::string asString(const Json& value, const std::string& where);
std::int64_t asInt64(const Json& value, const std::string& where);
std::uint16_t asUInt16(const Json& value, const std::string& where);
std::uint64_t asUInt64(const Json& value, const std::string& where);
double asDouble(const Json& value, const std::string& where);
float asFloat(const Json& value, const std::string& where);
std::vector<std::string> asStringArray(const Json& value, const std::string& where);

/// A finite double as a JSON number; NaN and infinities throw (JSON has no form for them).
Json number(double value, const std::string& where);
Json number(float value, const std::string& where);

/// Time points as UTC text with nanoseconds: "2024-05-01T09:30:00.250000000Z".
std::string dateText(std::chrono::system_clock::time_point time);
/// The inverse of dateText; also takes fewer fraction digits or none. Nothing for other text.
std::optional<std::chrono::system_clock::time_point> parseDate(const std::string& text);

/// Reads the keys of one JSON object of the type `typeName`.
class ObjectReader {
public:
    /// Throws when `value` is not an object.
    ObjectReader(const Json& value, std::string typeName);
    /// The reader keeps a reference: it must not be made from a temporary.
    ObjectReader(Json&& value, std::string typeName) = delete;

    /// True when the key is present and not null.
    bool has(const char* key) const;
    /// The value of a required key (present and not null), or a reading error.
    const Json& required(const char* key) const;

    bool boolean(const char* key) const;
    std::string string(const char* key) const;
    std::int64_t int64(const char* key) const;
    std::uint16_t uint16(const char* key) const;
    std::uint64_t uint64(const char* key) const;
    double number(const char* key) const;
    float float32(const char* key) const;
    std::vector<std::string> stringArray(const char* key) const;
    /// A required array value.
    const Json& array(const char* key) const;
    std::chrono::system_clock::time_point date(const char* key) const;
    /// An identifier written as its hyphenated text.
    Uuid uuid(const char* key) const;
    /// A file location written as a file:// URL.
    std::filesystem::path fileURL(const char* key) const;

    std::optional<std::string> optionalString(const char* key) const;
    std::optional<std::uint16_t> optionalUInt16(const char* key) const;
    std::optional<std::uint64_t> optionalUInt64(const char* key) const;
    std::optional<double> optionalNumber(const char* key) const;
    std::optional<bool> optionalBoolean(const char* key) const;
    std::optional<std::chrono::system_clock::time_point> optionalDate(const char* key) const;
    std::optional<std::filesystem::path> optionalFileURL(const char* key) const;

    const std::string& typeName() const { return typeName_; }
    std::string where(const char* key) const;
    [[noreturn]] void fail(const std::string& message) const;

private:
    const Json& object_;
    std::string typeName_;
};

}  // namespace json
}  // namespace lumivane
