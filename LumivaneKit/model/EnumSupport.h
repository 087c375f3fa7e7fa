#pragma once
// Shared plumbing of the model's enumerations, whose text form is their title.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "LumivaneKit/model/Json.h"

namespace lumivane::detail {

/// The case whose title is exactly `text`, or nothing.
template <class E, std::size_t N>
std::optional<E> enumFromTitle(const std::array<E, N>& cases, std::string_view text) {
    for (const E value : cases) {
        if (value.rawValue() == text) return value;
    }
    return std::nullopt;
}

/// Reads a JSON string holding one of the titles of E.
template <class E>
E enumFromJson(const Json& json, const char* typeName) {
    if (!json.is_string()) json::failDecoding(typeName, "expected a title string.");
    const auto& text = json.get_ref<const std::string&>();
    const auto value = E::fromRawValue(text);
    if (!value) json::failDecoding(typeName, "\"" + text + "\" is not one of its titles.");
    return *value;
}

}  // namespace lumivane::detail
