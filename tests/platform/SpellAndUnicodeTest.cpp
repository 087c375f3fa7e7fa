/*
 * Checks helpers that count, compare, recase, trim and split UTF-8 text, then a spell checker
 * reached through one shared instance. The text tests pair an input with its exact result and
 * write most non-ASCII characters as byte escapes, so composed and decomposed spellings stay
 * distinct. The spelling tests name words to accept, reject and correct, so they hold only with an
 * English dictionary.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "LumivaneKit/platform/spell/SpellChecker.h"
#include "LumivaneKit/platform/spell/UnicodeText.h"

namespace lumivane {
namespace {

using unicode::WordKind;

TEST(UnicodeText, CountsUserPerceivedCharactersAndComparesCanonically) {
    EXPECT_EQ(unicode::graphemeCount("abc"), 3u);
    EXPECT_EQ(unicode::graphemeCount("e\xCC\x81t\xC3\xA9"), 3u);            // e + combining acute, t, é
    // Two code points of four bytes each form a single cluster, so neither bytes nor code points
    // give the right count.
    EXPECT_EQ(unicode::graphemeCount("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), 1u);  // thumbs up + skin tone
    EXPECT_EQ(unicode::graphemeCount(""), 0u);
    // The literal is split because a hex escape takes in every hex digit after it, and the a would
    // join \x81.
    const auto g = unicode::graphemes("e\xCC\x81" "a");
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0], "\xC3\xA9");  // composed form
    EXPECT_TRUE(unicode::canonicallyEquivalent("caf\xC3\xA9", "cafe\xCC\x81"));
    EXPECT_FALSE(unicode::canonicallyEquivalent("cafe", "caf\xC3\xA9"));
}

TEST(UnicodeText, CasesAndTrims) {
    EXPECT_EQ(unicode::toLower("BREAKING News \xC3\x84"), "breaking news \xC3\xA4");
    EXPECT_EQ(unicode::toUpper("stra\xC3\x9F" "e"), "STRASSE");  // full mapping
    EXPECT_EQ(unicode::trimWhitespace(" \t\n Hello world \r\n"), "Hello world");
    EXPECT_EQ(unicode::trimWhitespace("\xC2\xA0x\xC2\xA0"), "x");  // no-break spaces
    EXPECT_EQ(unicode::trimWhitespace("   "), "");
}

TEST(UnicodeText, SplitsWordsByCategoryKeepingInnerApostrophes) {
    using V = std::vector<std::string>;
    struct Case {
        std::string text;
        WordKind kind;
        std::size_t min;
        V words;
    } cases[] = {
        {"Rafeal Dunmore, CEO", WordKind::letters, 3, V{"Rafeal", "Dunmore", "CEO"}},
        {"Q3Results", WordKind::letters, 3, V{"Results"}},
        {"Q3Results", WordKind::alphanumerics, 3, V{"Q3Results"}},
        {"It doesn't matter, isn't it", WordKind::letters, 3, V{"doesn't", "matter", "isn't"}},
        {"our client's O'Brien", WordKind::letters, 3, V{"our", "client's", "O'Brien"}},
        {"doesn\xE2\x80\x99t", WordKind::letters, 3, V{"doesn\xE2\x80\x99t"}},
        {"'quoted' rock'n'roll ends'", WordKind::letters, 3, V{"quoted", "rock'n'roll", "ends"}},
        {"a ab abc", WordKind::letters, 3, V{"abc"}},
        {"Caf\xC3\xA9-Bar", WordKind::letters, 3, V{"Caf\xC3\xA9", "Bar"}},
    };
    // A word shorter than min is dropped: with letters, the digit cuts Q3Results into Q and
    // Results, and Q falls below 3.
    for (const auto& c : cases) EXPECT_EQ(unicode::splitWords(c.text, c.kind, c.min), c.words) << c.text;
}

TEST(SpellChecker, AcceptsDictionaryWordsAndContractionsAndGuessesTypos) {
    auto& checker = SpellChecker::shared();
    for (const char* word : {"welcome", "Breaking", "BREAKING", "doesn't", "isn't", "doesn\xE2\x80\x99t", "report"}) {
        EXPECT_TRUE(checker.isCorrect(word)) << word;
    }
    for (const char* word : {"Welcom", "Breakng", "recieve"}) EXPECT_FALSE(checker.isCorrect(word)) << word;
    const auto guesses = checker.guesses("recieve");
    ASSERT_FALSE(guesses.empty());
    EXPECT_EQ(guesses.front(), "receive");
    EXPECT_TRUE(checker.guesses("").empty());
}

TEST(SpellCheckerConcurrency, IsSafeToUseFromSeveralThreads) {
    std::vector<int> misses(4, 0);
    {
        // These threads join when the block closes, so misses is read only after the last write.
        // Each thread writes just its own element.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([t, &misses] {
                for (int i = 0; i < 5; ++i) {
                    // Calling shared() in the thread makes the first use concurrent too when this
                    // test runs alone.
                    if (!SpellChecker::shared().isCorrect("welcome")) ++misses[static_cast<std::size_t>(t)];
                    if (SpellChecker::shared().guesses("Welcom").empty()) ++misses[static_cast<std::size_t>(t)];
                }
            });
        }
    }
    EXPECT_EQ(std::count(misses.begin(), misses.end(), 0), 4);
}

}  // namespace
}  // namespace lumivane
