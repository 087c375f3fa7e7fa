#pragma once
// Unicode text helpers over ICU for the title checks: user-perceived characters
// (extended grapheme clusters), canonical equivalence, full lower- and upper-casing,
// trimming and splitting into words by general category. All texts are UTF-8;
// invalid bytes are taken as U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane::unicode {

/// The extended grapheme clusters of the text, each in canonical composed form
/// (NFC), so that two clusters are canonically equivalent exactly when equal.
std::vector<std::string> graphemes(std::string_view text);

/// Number of user-perceived characters.
std::size_t graphemeCount(std::string_view text);

/// True when both texts are canonically equivalent (equal after NFC).
bool canonicallyEquivalent(std::string_view a, std::string_view b);

/// Full Unicode case mapping, language-neutral.
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);

/// The text without white space and line breaks at either end.
std::string trimWhitespace(std::string_view text);

enum class WordKind {
    letters,        // general categories L and M
    alphanumerics,  // general categories L, M and N
};

/// Cuts the text at every character that is not of the kind, keeping the pieces of
/// at least `minCharacters` user-perceived characters, in order. An apostrophe
/// (U+0027 or U+2019) with a character of the kind on both sides belongs to the
/// word, so "doesn't", "client's" and "O'Brien" stay whole.
std::vector<std::string> splitWords(std::string_view text, WordKind kind, std::size_t minCharacters);

}  // namespace lumivane::unicode
