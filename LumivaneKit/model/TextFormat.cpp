/*
 * Turns byte counts, paths and names into text, and file URL text back into paths. The URL pair
 * works byte by byte: one side escapes what falls outside its allowed set, the other undoes the
 * escapes and refuses malformed text instead of repairing it. The name helpers form a chain:
 * temporaryPathBeside calls temporaryNameBeside, which hands the dotted name to fittedFileName,
 * which shortens it with utf8Prefix and stableHash. No function keeps state between calls.
 */
#include "LumivaneKit/model/TextFormat.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>

namespace lumivane {

// Formats in two passes: the first vsnprintf only measures, the second writes into a string of
// exactly that length. A formatting error (negative length) gives an empty string, as does an
// empty result.
std::string formatText(const char* pattern, ...) {
    va_list arguments;
    va_start(arguments, pattern);
    va_list again;
    // vsnprintf uses up the list it is given, so the second pass needs a copy taken before the
    // first one runs.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, pattern, arguments);
    va_end(arguments);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        // The extra byte is for the terminator, which lands on the string's own terminating null.
        std::vsnprintf(text.data(), text.size() + 1, pattern, again);
    }
    va_end(again);
    return text;
}

std::string formatByteCount(std::int64_t bytes) {
    const bool negative = bytes < 0;
    // Magnitude without overflow for the most negative value.
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(bytes + 1)) + 1 : static_cast<std::uint64_t>(bytes);
    const std::string sign = negative ? "-" : "";

    if (magnitude < 1000) {
        return sign + std::to_string(magnitude) + (magnitude == 1 ? " byte" : " bytes");
    }

    struct Unit {
        const char* name;
        std::uint64_t size;  // bytes per unit
        int decimals;
    };
    static constexpr std::array<Unit, 6> units{{
        {"KB", 1000ULL, 0},
        {"MB", 1000000ULL, 1},
        {"GB", 1000000000ULL, 2},
        {"TB", 1000000000000ULL, 2},
        {"PB", 1000000000000000ULL, 2},
        {"EB", 1000000000000000000ULL, 2},
    }};

    std::size_t unit = 0;
    while (unit + 1 < units.size() && magnitude >= units[unit + 1].size) ++unit;

    // Runs at most twice. 999,999 bytes starts in KB, where (999999 + 500) / 1000 gives 1000, so
    // it moves to MB; there the step is 100,000, rounded is 10, and the text becomes "1 MB".
    for (;;) {
        const Unit& u = units[unit];
        std::uint64_t scale = 1;
        for (int i = 0; i < u.decimals; ++i) scale *= 10;
        const std::uint64_t step = u.size / scale;  // bytes per last shown digit
        // Round half away from zero; 128-bit keeps the addition from overflowing.
        const auto rounded = static_cast<std::uint64_t>(
            (static_cast<unsigned __int128>(magnitude) + step / 2) / step);
        // The bound on unit keeps the index inside the table; a 64-bit count stays below 10 EB, so
        // the last unit never needs a successor.
        if (rounded >= 1000 * scale && unit + 1 < units.size()) {
            ++unit;
            continue;
        }
        std::string text = std::to_string(rounded / scale);
        if (u.decimals > 0) {
            std::string fraction = std::to_string(rounded % scale);
            // Puts back leading zeros that to_string drops: 1,050,000,000 bytes gives rounded 105
            // and remainder 5, which must read "05" to print 1.05 GB. Trailing zeros may go only
            // after this padding.
            fraction.insert(0, static_cast<std::size_t>(u.decimals) - fraction.size(), '0');
            while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
            if (!fraction.empty()) text += "." + fraction;
        }
        return sign + text + " " + u.name;
    }
}

namespace {

// Leaves out '%', '?' and '#', so in a path they get escaped and are not read back as an escape, a
// query or a fragment. Explicit ranges keep the answer independent of the locale.
bool isURLPathCharacter(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'': case '(':
        case ')': case '*': case '+': case ',': case ';': case '=': case ':': case '@': case '/':
            return true;
        default:
            return false;
    }
}

// Returns -1 for anything but a hex digit, so callers must test the result before combining two
// digits.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string fileURLString(const std::filesystem::path& path) {
    std::filesystem::path absolute = path;
    if (!absolute.is_absolute()) {
        std::error_code error;
        absolute = std::filesystem::absolute(path, error);
        if (error) absolute = std::filesystem::path("/") / path;
    }
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text = "file://";
    // Reading bytes as unsigned keeps c >> 4 within 0 to 15 for bytes above 0x7F; the UTF-8 bytes
    // C3 A9 become "%C3%A9".
    for (const unsigned char c : absolute.native()) {
        if (isURLPathCharacter(c)) {
            text.push_back(static_cast<char>(c));
        } else {
            text.push_back('%');
            text.push_back(digits[c >> 4]);
            text.push_back(digits[c & 0x0F]);
        }
    }
    return text;
}

std::optional<std::filesystem::path> pathFromFileURLString(std::string_view text) {
    constexpr std::string_view scheme = "file://";
    if (text.substr(0, scheme.size()) != scheme) return std::nullopt;
    std::string_view rest = text.substr(scheme.size());
    constexpr std::string_view localhost = "localhost";
    if (rest.substr(0, localhost.size()) == localhost) rest.remove_prefix(localhost.size());
    if (rest.empty() || rest.front() != '/') return std::nullopt;

    std::string decoded;
    decoded.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '%') {
            // Both digits must exist before they are read: for a text ending in "%4", i + 2 equals
            // the size and the text is refused.
            if (i + 2 >= rest.size()) return std::nullopt;
            const int high = hexValue(rest[i + 1]);
            const int low = hexValue(rest[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            const char byte = static_cast<char>(high * 16 + low);
            // A zero byte would end the path early in system calls that take C strings.
            if (byte == '\0') return std::nullopt;
            decoded.push_back(byte);
            i += 2;
        } else if (c == '?' || c == '#') {
            return std::nullopt;
        } else {
            decoded.push_back(c);
        }
    }
    return std::filesystem::path(decoded);
}

std::string asciiUppercased(std::string text) {
    // The cast is required: toupper is undefined for negative values other than EOF, and a plain
    // char may be negative above 0x7F.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Example: the bytes 61 C3 A9 cut at 2 would split the second character; the byte at 2 is a
// continuation byte, so the cut moves to 1. When the whole text fits, there is no byte at the cut
// and nothing is inspected.
std::string utf8Prefix(std::string_view text, std::size_t maxBytes) {
    std::size_t cut = std::min(text.size(), maxBytes);
    // Back up over continuation bytes to the start of the character the cut falls in.
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut));
}

namespace {

/// FNV-1a, 64 bits: a fixed hash, so a name keeps the same shortened form from one run
/// to the next.
std::uint64_t stableHash(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : text) {
        // The cast stops a negative char from sign-extending into the upper bits, which would make
        // the hash depend on whether char is signed.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace

// The hash covers the whole base, including the part cut away. With a 300-byte base and the suffix
// ".pdf", the tag takes 9 bytes and the suffix 4, so at most 242 bytes of the base remain.
std::string fittedFileName(std::string_view base, std::string_view suffix) {
    if (base.size() + suffix.size() <= kMaxFileNameBytes) return std::string(base) + std::string(suffix);
    char tag[16];
    std::snprintf(tag, sizeof tag, "~%08x", static_cast<unsigned>(stableHash(base) & 0xffffffffu));
    const std::size_t fixed = suffix.size() + std::string_view(tag).size();
    // The sizes are unsigned, so the comparison comes first; a plain subtraction would wrap to a
    // huge room for an overlong suffix.
    const std::size_t room = fixed < kMaxFileNameBytes ? kMaxFileNameBytes - fixed : 0;
    return utf8Prefix(base, room) + tag + std::string(suffix);
}

std::string temporaryNameBeside(std::string_view name, std::string_view tag) {
    // The dot goes on before fitting, so it counts towards the limit and is part of what is
    // hashed.
    return fittedFileName("." + std::string(name), tag);
}

std::filesystem::path temporaryPathBeside(const std::filesystem::path& file, std::string_view tag) {
    return file.parent_path() / temporaryNameBeside(file.filename().string(), tag);
}

// Only the last extension counts ("a.tar.gz" gives "gz"), and a name whose only dot comes first,
// such as ".profile", has none.
std::string lowercasedExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

}  // namespace lumivane
