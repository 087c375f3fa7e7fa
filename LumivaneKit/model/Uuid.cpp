/*
 * Creates random identifiers, converts them to and from hyphenated text and hashes them.
 * Uuid::random relies on fillRandom either filling all 16 bytes or throwing, then overwrites the
 * version and variant bits. fromString and uuidString use the same byte order, so a round trip
 * through text can change only letter case.
 */
#include "LumivaneKit/model/Uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "LumivaneKit/model/Errors.h"

namespace lumivane {
namespace {

// Fills the buffer from getrandom(); falls back to /dev/urandom when the call is
// unavailable. Never returns partially filled data.
void fillRandom(std::uint8_t* out, std::size_t count) {
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t n = ::getrandom(out + filled, count - filled, 0);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
            continue;
        }
        // A signal can interrupt the call before it delivers anything; that is retried, while any
        // other failure goes on to the fallback.
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    if (filled == count) return;

    if (std::FILE* file = std::fopen("/dev/urandom", "rb")) {
        // Continues after the bytes already obtained instead of starting over.
        const std::size_t n = std::fread(out + filled, 1, count - filled, file);
        std::fclose(file);
        filled += n;
    }
    if (filled != count) {
        throw LumivaneError("Lumivane.Model", 3, "No random source is available to make a unique identifier.");
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr bool isHyphenPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

Uuid Uuid::random() {
    std::array<std::uint8_t, 16> bytes{};
    fillRandom(bytes.data(), bytes.size());
    // Only the upper four bits are replaced: 0xA7 becomes 0x47. In the text this is the digit
    // after the second hyphen.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    // Only the top two bits are replaced: 0xE5 becomes 0xA5, so the digit after the third hyphen
    // is 8, 9, A or B.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::fromString(std::string_view text) {
    // 32 digits and 4 hyphens. The fixed length also keeps the reads of text[i + 1] below in
    // range.
    if (text.size() != 36) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t byteIndex = 0;
    for (std::size_t i = 0; i < 36;) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        // Each group has an even number of digits, so a pair never straddles a hyphen position and
        // byteIndex ends at exactly 16.
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[byteIndex++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::uuidString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // Byte positions 4, 6, 8 and 10 correspond to text positions 8, 13, 18 and 23 in
        // isHyphenPosition.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes_[i] >> 4]);
        text.push_back(digits[bytes_[i] & 0x0F]);
    }
    return text;
}

bool Uuid::isNil() const noexcept {
    for (std::uint8_t b : bytes_) {
        if (b != 0) return false;
    }
    return true;
}

}  // namespace lumivane

std::size_t std::hash<lumivane::Uuid>::operator()(const lumivane::Uuid& id) const noexcept {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, id.bytes().data(), 8);
    std::memcpy(&b, id.bytes().data() + 8, 8);
    // Multiplying one half keeps identifiers with two equal halves from all hashing to 0, as a
    // plain XOR would. The halves are read in the machine's byte order, so the value can differ
    // between platforms.
    return static_cast<std::size_t>(a ^ (b * 0x9E3779B97F4A7C15ULL));
}
