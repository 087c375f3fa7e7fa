/*
 * Turns UTF-8 input into ICU's UTF-16 strings, works on those, and converts the results back to
 * UTF-8. Cluster splitting and equivalence share one NFC step, while trimming and word splitting
 * walk the text by code point and test character properties. Word splitting also relies on the
 * cluster count to apply its minimum length. The functions keep no state of their own between
 * calls.
 */
#include "LumivaneKit/platform/spell/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace lumivane::unicode {

namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// ICU owns the returned instance, so callers must not delete it; null means the NFC data could not
// be loaded.
const icu::Normalizer2* nfc() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
}

// Falls back to the text as it was when normalising fails, so comparisons then work on the raw
// code points.
icu::UnicodeString normalized(const icu::UnicodeString& s) {
    const icu::Normalizer2* n = nfc();
    if (!n) return s;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = n->normalize(s, status);
    return U_SUCCESS(status) ? out : s;
}

// U_GET_GC_MASK yields a single bit for the character's general category, so one AND tests a whole
// group of categories.
bool isLetterOrMark(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0; }
bool isAlphanumeric(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0; }
bool isApostrophe(UChar32 c) { return c == 0x27 || c == 0x2019; }
bool isSpace(UChar32 c) { return u_isUWhiteSpace(c) || c == 0x0A || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029; }

}  // namespace

std::vector<std::string> graphemes(std::string_view text) {
    std::vector<std::string> out;
    const icu::UnicodeString s = fromUtf8(text);
    if (s.isEmpty()) return out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) {
        // No break rules: one cluster per code point.
        for (std::int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
            out.push_back(toUtf8(normalized(icu::UnicodeString(s.char32At(i)))));
        }
        return out;
    }
    it->setText(s);
    std::int32_t start = it->first();
    // Each pass takes the span between two neighbouring boundaries. For "e" followed by U+0301 the
    // boundaries are 0 and 2, and the pair comes out as the single character "é".
    for (std::int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        out.push_back(toUtf8(normalized(icu::UnicodeString(s, start, end - start))));
    }
    return out;
}

std::size_t graphemeCount(std::string_view text) { return graphemes(text).size(); }

bool canonicallyEquivalent(std::string_view a, std::string_view b) {
    return normalized(fromUtf8(a)) == normalized(fromUtf8(b));
}

std::string toLower(std::string_view text) {
    icu::UnicodeString s = fromUtf8(text);
    s.toLower(icu::Locale::getRoot());
    return toUtf8(s);
}

// The result may be longer than the input: "ß" becomes "SS".
std::string toUpper(std::string_view text) {
    icu::UnicodeString s = fromUtf8(text);
    s.toUpper(icu::Locale::getRoot());
    return toUtf8(s);
}

std::string trimWhitespace(std::string_view text) {
    const icu::UnicodeString s = fromUtf8(text);
    std::int32_t begin = 0, end = s.length();
    while (begin < end && isSpace(s.char32At(begin))) begin = s.moveIndex32(begin, 1);
    while (end > begin) {
        // Indices count UTF-16 units, so moveIndex32 steps back over a whole surrogate pair
        // instead of landing in its middle.
        std::int32_t prev = s.moveIndex32(end, -1);
        if (!isSpace(s.char32At(prev))) break;
        end = prev;
    }
    return toUtf8(icu::UnicodeString(s, begin, end - begin));
}

std::vector<std::string> splitWords(std::string_view text, WordKind kind, std::size_t minCharacters) {
    const auto belongs = kind == WordKind::letters ? isLetterOrMark : isAlphanumeric;
    const icu::UnicodeString s = fromUtf8(text);
    std::vector<std::string> words;
    icu::UnicodeString current;
    auto flush = [&] {
        if (!current.isEmpty()) {
            std::string word = toUtf8(current);
            // Length is counted in clusters, so a letter with a separate combining accent counts
            // as one, not two.
            if (graphemeCount(word) >= minCharacters) words.push_back(std::move(word));
            current.remove();
        }
    };
    for (std::int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
        const UChar32 c = s.char32At(i);
        if (belongs(c)) {
            current.append(c);
            continue;
        }
        // With an empty word so far, or no fitting character next, the apostrophe acts as a
        // separator: "rock 'n' roll" gives "rock", "n" and "roll", and a minimum of 2 drops the
        // "n".
        if (isApostrophe(c) && !current.isEmpty()) {
            const std::int32_t next = s.moveIndex32(i, 1);
            if (next < s.length() && belongs(s.char32At(next))) {
                current.append(c);
                continue;
            }
        }
        flush();
    }
    flush();
    return words;
}

}  // namespace lumivane::unicode
