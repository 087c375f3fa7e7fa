#pragma once
// A 128-bit universally unique identifier. Identities of findings, reports and
// titles are random version-4 values; the text form is the 36-character hyphenated
// form in upper case ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumivane {

class Uuid {
public:
    /// The nil identifier (all zero). Use Uuid::random() for a new identity.
    constexpr Uuid() noexcept = default;
    explicit constexpr Uuid(const std::array<std::uint8_t, 16>& bytes) noexcept : bytes_(bytes) {}

    /// A fresh random (RFC 4122 version 4) identifier from the kernel's random source.
    static Uuid random();

    /// Parses the hyphenated text form (either letter case); nothing for any other text.
    static std::optional<Uuid> fromString(std::string_view text);

    /// The hyphenated text form in upper case.
    std::string uuidString() const;

    const std::array<std::uint8_t, 16>& bytes() const noexcept { return bytes_; }
    bool isNil() const noexcept;

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace lumivane

template <>
struct std::hash<lumivane::Uuid> {
    std::size_t operator()(const lumivane::Uuid& id) const noexcept;
};
