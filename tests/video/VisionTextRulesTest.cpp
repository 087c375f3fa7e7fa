#include <gtest/gtest.h>

#include <cmath>

#include "LumivaneKit/video/VisionAIEngine.h"

namespace lumivane::VisionAIEngine {
namespace {

SampledVideoFrame frameAt(double seconds, std::int64_t index = -1) {
    SampledVideoFrame f;
    f.timeSeconds = seconds;
    f.frameIndex = index >= 0 ? index : static_cast<std::int64_t>(seconds * 30);
    f.meanLuma = 0.5f;
    return f;
}

TitleHit hit(const std::string& text, double seconds, NormalizedBox box = {0.1, 0.1, 0.5, 0.05}) {
    return TitleHit{frameAt(seconds), text, box};
}

DetectedTitleAppearance title(const std::string& text, double start, NormalizedBox box = {0.1, 0.1, 0.5, 0.05}) {
    auto titles = deduplicateTitleAppearances({hit(text, start, box)}, 30);
    return titles.at(0);
}

TEST(VisionTitleRules, EditDistanceCountsUserPerceivedCharacters) {
    EXPECT_EQ(levenshteinDistance("abc", "abd"), 1);
    EXPECT_EQ(levenshteinDistance("abc", "xyz"), 3);
    EXPECT_EQ(levenshteinDistance("", "abcd"), 4);
    EXPECT_EQ(levenshteinDistance("abcd", ""), 4);
    EXPECT_EQ(levenshteinDistance("welcome to the show", "welcome to our show"), 3);
    EXPECT_EQ(levenshteinDistance("caf\xC3\xA9", "cafe\xCC\x81"), 0);  // canonically equivalent
    EXPECT_EQ(levenshteinDistance("caf\xC3\xA9", "cafe"), 1);
}

TEST(VisionTitleRules, ClustersHitsIntoTitles) {
    auto titles = deduplicateTitleAppearances({hit("Breaking news", 10.0), hit("Breaking news", 11.0), hit("Breaking news", 14.0)}, 30);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0].startSeconds, 10.0);
    EXPECT_EQ(titles[0].endSeconds, 11.0);
    EXPECT_EQ(titles[1].startSeconds, 14.0);

    EXPECT_EQ(deduplicateTitleAppearances({hit("Lower third", 1.0), hit("Lower third", 3.6)}, 30).size(), 1u);
    EXPECT_EQ(deduplicateTitleAppearances({hit("Lower third", 1.0), hit("Lower third", 3.61)}, 30).size(), 2u);

    titles = deduplicateTitleAppearances({hit("BREAKING NEWS", 1.0), hit("Breaking news", 1.5)}, 30);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].text, "BREAKING NEWS");
    for (auto order : {0, 1}) {
        auto hits = order == 0 ? std::vector<TitleHit>{hit("Breaking news", 1.0), hit("Breakng news", 1.5)}
                               : std::vector<TitleHit>{hit("Breakng news", 1.0), hit("Breaking news", 1.5)};
        titles = deduplicateTitleAppearances(hits, 30);
        ASSERT_EQ(titles.size(), 1u);
        EXPECT_EQ(titles[0].text, "Breaking news");
    }
    EXPECT_EQ(deduplicateTitleAppearances({hit("abc", 1.0), hit("abd", 1.2)}, 30).size(), 1u);
    EXPECT_EQ(deduplicateTitleAppearances({hit("abc", 1.0), hit("xyz", 1.2)}, 30).size(), 2u);
    EXPECT_EQ(deduplicateTitleAppearances({hit("welcome to the show", 1.0), hit("welcome to our show", 1.2)}, 30).size(), 1u);
    EXPECT_TRUE(deduplicateTitleAppearances({hit(" ok ", 1.0), hit("ok", 2.0)}, 30).empty());

    // Timecodes are non-drop at 29.97 (nominal 30) and come from the first hit.
    auto t = deduplicateTitleAppearances({TitleHit{frameAt(60.06, 1800), "  Credits  ", {0.2, 0.3, 0.4, 0.1}}}, 30);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].timecode, "00:01:00:00");
    EXPECT_EQ(t[0].text, "Credits");
    EXPECT_EQ(t[0].frameIndex, 1800);
    EXPECT_EQ(t[0].boundingBox, (NormalizedBox{0.2, 0.3, 0.4, 0.1}));
}

TEST(VisionTitleRules, ClientNearMissIsCriticalAndNamesTheClientSpelling) {
    const auto t = title("Rafeal Dunmore, CEO", 3.0);
    const auto issues = spellcheckTitles({t}, {"Rafael Dunmore"}, 30);
    ASSERT_EQ(issues.size(), 1u);
    const auto& i = issues[0];
    EXPECT_EQ(i.category, QCCategory::titleTypo);
    EXPECT_EQ(i.severity, QCSeverity::critical);
    EXPECT_EQ(i.title, "Client Name / Brand Typo: \"Rafeal\"");
    EXPECT_EQ(i.detail, "On-screen text at " + t.timecode +
                            " reads \"Rafeal Dunmore, CEO\". \"Rafeal\" is 1\xE2\x80\x93" "2 edits away from client proper noun \"Rafael\".");
    EXPECT_EQ(i.suggestedFix, "Correct \"Rafeal\" to \"Rafael\" in your lower-third / title graphic at " + t.timecode + ".");
    EXPECT_DOUBLE_EQ(i.confidence, 0.96);
    EXPECT_EQ(i.boundingBox, t.boundingBox);
    EXPECT_EQ(i.frameIndex, t.frameIndex);
    EXPECT_EQ(i.endFrameIndex, t.frameIndex);
}

TEST(VisionTitleRules, DictionaryTyposCarryHunspellGuesses) {
    const auto t = title("Welcom to the show", 2.0);
    const auto issues = spellcheckTitles({t}, {}, 30);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].severity, QCSeverity::warning);
    EXPECT_EQ(issues[0].title, "Possible On-Screen Typo: \"Welcom\"");
    EXPECT_NE(issues[0].detail.find("\"Welcom\" may be misspelled (suggestions: Welcome"), std::string::npos) << issues[0].detail;
    EXPECT_NE(issues[0].suggestedFix.find("(did you mean \"Welcome\"?) or add it to your Client Brand List."), std::string::npos);
    EXPECT_DOUBLE_EQ(issues[0].confidence, 0.87);
}

TEST(VisionTitleRules, CleanTextContractionsAndClientSpellingsGiveNothing) {
    const std::vector<std::string> clean = {
        "Welcome to the annual report", "It doesn't matter what isn't said", "Our client's finest hour",
        "Siobhan O'Brien, Director", "Rafael Dunmore, CEO", "Q3Results", "NASA and the ESA", "Contact us at team@example.com",
        "Visit https://exampel.org now", "Shot on iPhone for TikTok",
    };
    std::vector<DetectedTitleAppearance> titles;
    double t = 0;
    for (const auto& text : clean) titles.push_back(title(text, t += 6));
    const auto issues = spellcheckTitles(titles, {"Rafael Dunmore", "Siobhan O'Brien"}, 30);
    for (const auto& i : issues) ADD_FAILURE() << i.title << " / " << i.detail;
}

TEST(VisionTitleRules, ShortCapitalsAndBuckets) {
    // A four-letter all-capital word is never sent to the dictionary; five letters are.
    EXPECT_TRUE(spellcheckTitles({title("XQZT", 1.0)}, {}, 30).empty());
    EXPECT_EQ(spellcheckTitles({title("WELCM", 1.0)}, {}, 30).size(), 1u);
    // One finding per word and 5-second bucket of title starts.
    EXPECT_EQ(spellcheckTitles({title("Welcom home", 3.0), title("Welcom back", 4.9)}, {}, 30).size(), 1u);
    EXPECT_EQ(spellcheckTitles({title("Welcom home", 4.9), title("Welcom back", 5.0)}, {}, 30).size(), 2u);
    // A client near miss decides the word even when the dictionary knows a guess.
    const auto issues = spellcheckTitles({title("Brandx Studios", 1.0)}, {"Brandt"}, 30);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].severity, QCSeverity::critical);
    // A client noun of three letters exempts its spelling but never causes near misses.
    EXPECT_TRUE(spellcheckTitles({title("Zyx", 1.0)}, {"Zyx"}, 30).empty());
    for (const auto& i : spellcheckTitles({title("Zyq", 1.0)}, {"Zyx"}, 30)) EXPECT_NE(i.severity, QCSeverity::critical);
}

// A misreading comes and goes from one sampled frame to the next; a misspelling in the
// graphic is read the same way each time. Frames are sampled every second here.
TEST(VisionTitleRules, OnlySpellingsTheFramesBearOutAreReported) {
    const NormalizedBox lowerThird{0.1, 0.8, 0.6, 0.06}, within{0.3, 0.805, 0.35, 0.05}, above{0.1, 0.2, 0.6, 0.06};
    struct Case {
        const char* what;
        std::vector<TitleHit> hits;
        std::vector<std::string> typos;  // the words reported
    };
    const Case cases[] = {
        {"a misspelling read on every frame",
         {hit("Welcom to the show", 1, lowerThird), hit("Welcom to the show", 2, lowerThird), hit("Welcom to the show", 3, lowerThird)},
         {"Welcom"}},
        {"a misspelling read on both frames of a short title",
         {hit("Welcom to the show", 1, lowerThird), hit("Welcom to the show", 2, lowerThird)},
         {"Welcom"}},
        {"a longer misreading on one frame of three",
         {hit("Welcome to the show", 1, lowerThird), hit("Welcome to the shoow", 2, lowerThird), hit("Welcome to the show", 3, lowerThird)},
         {}},
        {"a misreading of part of the line, in a cluster of its own",
         {hit("Spring Collection Preview", 1, lowerThird), hit("pring Colection", 2, within), hit("Spring Collection Preview", 3, lowerThird)},
         {}},
        {"a misreading of part of the line on the last frame of the title",
         {hit("Spring Collection Preview", 1, lowerThird), hit("Spring Collection Preview", 2, lowerThird), hit("pring Colection", 3, within)},
         {}},
        {"a title sampled once, other text elsewhere around it",
         {hit("Annual Report", 1, above), hit("Welcom to the show", 2, lowerThird), hit("Annual Report", 3, above)},
         {"Welcom"}},
        {"a line read in pieces, then whole but for its start",
         {hit("Mou", 1, {0.03, 0.78, 0.12, 0.06}), hit("ount in Rescue Team", 1, {0.10, 0.74, 0.49, 0.14}),
          hit("jain Rescue Team", 2, {0.19, 0.74, 0.39, 0.13})},
         {}},
        {"a title sampled once between other captions at its place",
         {hit("Spring Collection", 1, lowerThird), hit("Welcom to the show", 2, lowerThird), hit("Thanks for watching", 3, lowerThird)},
         {"Welcom"}},
        {"a title sampled once, its word read right at its place on the frame before",
         {hit("Welcome", 1, lowerThird), hit("Welcom to the show", 2, lowerThird), hit("Thanks for watching", 3, lowerThird)},
         {}},
        {"a misspelling read whole, then split in two on a line read in pieces",
         {hit("Spring Collection", 1, lowerThird), hit("Local Goverment Office", 2, lowerThird),
          hit("Local Gover", 3, {0.1, 0.8, 0.25, 0.06}), hit("ment Office", 3, {0.37, 0.8, 0.25, 0.06})},
         {"Goverment"}},
        {"a piece of a misspelt word cut in two, read whole on the next frames",
         {hit("Reci", 1, {0.1, 0.8, 0.08, 0.06}), hit("eve", 1, {0.19, 0.8, 0.05, 0.06}),
          hit("Annual Repoit", 1, {0.26, 0.8, 0.4, 0.06}), hit("2 Recieve the Annual Report", 2, lowerThird),
          hit("Recieve the Annual Report", 3, lowerThird)},
         {"Recieve"}},
        {"two samples of one caption read two different wrong spellings",
         {hit("Spring Collection", 1, lowerThird), hit("Project Managment Team", 2, lowerThird),
          hit("Project Managemnt Team", 3, lowerThird), hit("Thanks for watching", 4, lowerThird)},
         {}},
        {"a title sampled twice, the other frame lost the misspelt word",
         {hit("Spring Collection", 1, lowerThird), hit("We Acheive Great Things", 2, lowerThird), hit("We Great Things", 3, lowerThird),
          hit("Thanks for watching", 4, lowerThird)},
         {"Acheive"}},
        {"a title sampled twice, the other frame read another word in the place of the misspelt one",
         {hit("Spring Collection", 1, lowerThird), hit("Seperate Entrance Ahead", 2, lowerThird),
          hit("Serer Entrance Ahead", 3, lowerThird), hit("Thanks for watching", 4, lowerThird)},
         {}},
        {"a title sampled twice, the word read right on the other frame",
         {hit("Spring Collection", 1, lowerThird), hit("Welcom to the show", 2, lowerThird), hit("Welcome to the show", 3, lowerThird)},
         {}},
        {"the end of a misspelt word, read on two frames after it was read whole",
         {hit("Spring Collection", 1, lowerThird), hit("Accomodation Included Tonight", 2, lowerThird),
          hit("odation Included Tonight", 3, lowerThird), hit("odation Included Tonight", 4, lowerThird)},
         {"Accomodation"}},
        {"the start of a word, read on two frames before it was read whole",
         {hit("Custo Service Desk", 1, lowerThird), hit("Custo Service Desk", 2, lowerThird),
          hit("Customer Service Desk", 3, lowerThird)},
         {}},
        {"a title sampled once, nothing read at its place four seconds later",
         {hit("Welcom to the show", 2, lowerThird), hit("Welcome home", 6, lowerThird)},
         {"Welcom"}},
    };
    const std::vector<std::int64_t> framesRead = {0, 30, 60, 90, 120, 150, 180};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UnconfirmedSpellings unconfirmed;
        const auto titles = deduplicateTitleAppearances(c.hits, 30, framesRead, {}, unconfirmed);
        // The titles themselves are those of the plain clustering.
        const auto plain = deduplicateTitleAppearances(c.hits, 30);
        ASSERT_EQ(titles.size(), plain.size());
        for (std::size_t i = 0; i < titles.size(); ++i) EXPECT_EQ(titles[i].text, plain[i].text);
        std::vector<std::string> reported;
        for (const auto& issue : spellcheckTitles(titles, {}, 30, unconfirmed)) {
            reported.push_back(issue.title.substr(issue.title.find('"') + 1, issue.title.rfind('"') - issue.title.find('"') - 1));
        }
        EXPECT_EQ(reported, c.typos);
    }
    // Client-name near misses are held to the same rule.
    const std::vector<TitleHit> hits = {hit("Rafael Dunmore, CEO", 1, lowerThird), hit("Rafeal Dunmore, CEO.", 2, lowerThird),
                                        hit("Rafael Dunmore, CEO", 3, lowerThird)};
    const std::vector<std::string> client = {"Rafael Dunmore"};
    UnconfirmedSpellings unconfirmed;
    auto titles = deduplicateTitleAppearances(hits, 30, framesRead, client, unconfirmed);
    EXPECT_TRUE(spellcheckTitles(titles, client, 30, unconfirmed).empty());
    unconfirmed.clear();
    titles = deduplicateTitleAppearances({hits[1], TitleHit{frameAt(3), hits[1].text, lowerThird}}, 30, framesRead, client, unconfirmed);
    EXPECT_EQ(spellcheckTitles(titles, client, 30, unconfirmed).size(), 1u);
    // The client's spelling read alone at the place on the frame before: a misreading,
    // though the dictionary does not know the name.
    unconfirmed.clear();
    titles = deduplicateTitleAppearances({hit("Dunmore", 1, lowerThird), hit("Rafael Dunmere, CEO", 2, lowerThird),
                                          hit("Thanks for watching", 3, lowerThird)},
                                         30, framesRead, client, unconfirmed);
    EXPECT_TRUE(spellcheckTitles(titles, client, 30, unconfirmed).empty());
}

TEST(VisionTitleRules, AWordReadOnOneFrameIsLookedAtAgainThere) {
    const NormalizedBox lowerThird{0.1, 0.8, 0.6, 0.06}, above{0.1, 0.2, 0.6, 0.06};
    const std::vector<std::int64_t> framesRead = {0, 30, 60, 90, 120};
    // Captions back to back at the lower third; the middle one is sampled once (frame 60).
    auto chain = [&](const std::string& middle) {
        return std::vector<TitleHit>{hit("Spring Collection", 1, lowerThird), hit(middle, 2, lowerThird),
                                     hit("Thanks for watching", 3, lowerThird)};
    };
    struct Case {
        const char* what;
        std::vector<TitleHit> hits;
        std::vector<OCRLine> again;      // what another reading of frame 60 gives
        std::vector<std::string> typos;  // the words reported
        int looks;                       // frames read again
        std::map<std::int64_t, std::vector<OCRLine>> others = {};  // what other frames give read again
    };
    auto samples = [&](const std::string& first, const std::string& second) {
        return std::vector<TitleHit>{hit("Spring Collection", 1, lowerThird), hit(first, 2, lowerThird), hit(second, 3, lowerThird),
                                     hit("Thanks for watching", 4, lowerThird)};
    };
    const Case cases[] = {
        {"read the same again", chain("Welcom to the show"), {{"Welcom to the show", 0.95f, lowerThird}}, {"Welcom"}, 1},
        {"read right again", chain("Welcom to the show"), {{"Welcome to the show", 0.95f, lowerThird}}, {}, 1},
        {"read right again, but not as text", chain("Welcom to the show"), {{"Welcome to the show", 0.3f, lowerThird}}, {"Welcom"}, 1},
        {"nothing read again", chain("Welcom to the show"), {}, {"Welcom"}, 1},
        {"the word spelt right read again elsewhere on the frame", chain("Welcom to the show"),
         {{"Welcome", 0.95f, above}, {"Welcom to the show", 0.95f, lowerThird}}, {"Welcom"}, 1},
        {"another word spelt right read in its place", chain("Welcom to the show"), {{"Hello to the show", 0.95f, lowerThird}},
         {"Welcom"}, 1},
        {"a short word read right again", chain("Wwe Acheive Great Things"), {{"We Acheive Great Things", 0.95f, lowerThird}},
         {"Acheive"}, 1},
        {"the end of a word the reader cut, read whole again", chain("ation Included Tonight"),
         {{"Accommodation Included Tonight", 0.95f, lowerThird}}, {}, 1},
        {"the misspelt word whole again, with more letters", chain("Welcom to the show"), {{"Welcomx to the show", 0.95f, lowerThird}},
         {"Welcom"}, 1},
        // The title's text is its longest reading; the words of the others are judged too.
        {"a misspelling read on two frames, then with a letter more: both one word misspelt",
         {hit("Welcom to the show", 1, lowerThird), hit("Welcom to the show", 2, lowerThird), hit("Welcomx to the show", 3, lowerThird)},
         {}, {"Welcom"}, 3},
        {"the misspelt word read again with a letter more that makes it plural", chain("Project Managment Team"),
         {{"Project Managments Team", 0.95f, lowerThird}}, {"Managment"}, 1},
        {"the end of a word the reader cut, read whole and misspelt again", chain("erment Office"),
         {{"Goverment Office", 0.95f, lowerThird}}, {}, 1},
        // Pieces of the word do not dispute it: it is looked at on its own frame.
        {"the other sample read the word in pieces", samples("Accomodation Included Tonight", "Acc odation Included Tonight"),
         {{"Accomodation Included Tonight", 0.95f, lowerThird}}, {"Accomodation"}, 1},
        {"two words in question on one frame: read again once", chain("Welcom to the showw"),
         {{"Welcome to the show", 0.95f, lowerThird}}, {}, 1},
        {"a misspelling two frames bear out is not looked at again",
         {hit("Welcom to the show", 1, lowerThird), hit("Welcom to the show", 2, lowerThird)},
         {{"Welcome to the show", 0.95f, lowerThird}}, {"Welcom"}, 0},
        {"a word spelt right is not looked at again", chain("Welcome to the show"), {{"Welcom to the show", 0.95f, lowerThird}}, {}, 0},
        // Each spelling is disputed by the other sample: both frames are read again.
        {"two samples read two wrong spellings; read again, the second reads the first's",
         samples("Project Managment Team", "Project Managemnt Team"), {{"Project Managment Team", 0.95f, lowerThird}}, {"Managment"},
         2, {{90, {{"Project Managment Team", 0.95f, lowerThird}}}}},
        {"two samples read two wrong spellings; read again, each reads its own",
         samples("Project Managment Team", "Project Managemnt Team"), {{"Project Managment Team", 0.95f, lowerThird}}, {}, 2,
         {{90, {{"Project Managemnt Team", 0.95f, lowerThird}}}}},
        // The title keeps its longest reading; the words of its shorter ones are judged too.
        {"the longer sample misread the word; read again, it reads the misspelling",
         samples("Project Managment Team", "Project iVianagment Team"), {}, {"Managment"}, 1,
         {{90, {{"Project Managment Team", 0.95f, lowerThird}}}}},
        {"the longer sample misread the word; read again, it misreads it again",
         samples("Project Managment Team", "Project iVianagment Team"), {}, {}, 1,
         {{90, {{"Project iVianagment Team", 0.95f, lowerThird}}}}},
        {"the next sample read the word spelt right; read again, it reads the misspelling",
         samples("Untill Next Season", "Until Next Season"), {}, {"Untill"}, 1, {{90, {{"Untill Next Season", 0.95f, lowerThird}}}}},
        {"the next sample read the word spelt right; read again, it does so again",
         samples("Untill Next Season", "Until Next Season"), {}, {}, 1, {{90, {{"Until Next Season", 0.95f, lowerThird}}}}},
        {"the next sample read the word spelt right; read again, it does so again, and the word's own frame reads it again",
         samples("Untill Next Season", "Until Next Season"), {{"Untill Next Season", 0.95f, lowerThird}}, {}, 1,
         {{90, {{"Until Next Season", 0.95f, lowerThird}}}}},
        // Another misspelling there that its frame does not read again: the word's own
        // frame reading it again bears it out.
        {"the other sample read another misspelling, not read again", samples("See You Tommorow Morning", "See You Tommerow Morning"),
         {{"See You Tommorow Morning", 0.95f, lowerThird}}, {"Tommorow"}, 2, {{90, {{"See You Temncrow Morning", 0.95f, lowerThird}}}}},
        {"the other sample read another misspelling, not read again; nor is the word", samples("See You Tommorow Morning", "See You Tommerow Morning"),
         {{"See You Tomorrow Morning", 0.95f, lowerThird}}, {}, 2, {{90, {{"See You Temncrow Morning", 0.95f, lowerThird}}}}},
        {"the next sample read it right; read again, it reads the misspelling at another place",
         samples("Untill Next Season", "Until Next Season"), {}, {}, 1, {{90, {{"Untill Next Season", 0.95f, above}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int looks = 0;
        const FrameReader readAgain = [&](const SampledVideoFrame& frame) {
            ++looks;
            if (frame.frameIndex == 60) return c.again;
            const auto other = c.others.find(frame.frameIndex);
            return other == c.others.end() ? std::vector<OCRLine>{} : other->second;
        };
        const CheckedTitles checked = checkTitleSpelling(c.hits, 30, framesRead, {}, readAgain);
        std::vector<std::string> reported;
        for (const auto& issue : checked.typos) {
            reported.push_back(issue.title.substr(issue.title.find('"') + 1, issue.title.rfind('"') - issue.title.find('"') - 1));
        }
        EXPECT_EQ(reported, c.typos);
        EXPECT_EQ(looks, c.looks);
        EXPECT_EQ(checked.titles.size(), deduplicateTitleAppearances(c.hits, 30).size());
    }
    // A finding for a word of a shorter reading quotes that reading.
    const FrameReader readsTheMisspelling = [&](const SampledVideoFrame&) {
        return std::vector<OCRLine>{{"Project Managment Team", 0.95f, lowerThird}};
    };
    const CheckedTitles shorter =
        checkTitleSpelling(samples("Project Managment Team", "Project iVianagment Team"), 30, framesRead, {}, readsTheMisspelling);
    ASSERT_EQ(shorter.typos.size(), 1u);
    EXPECT_NE(shorter.typos[0].detail.find("reads \"Project Managment Team\"."), std::string::npos) << shorter.typos[0].detail;
    // A client's name read once and its spelling read again: the dictionary does not know it.
    const std::vector<std::string> client = {"Rafael Dunmore"};
    const FrameReader readsTheName = [&](const SampledVideoFrame&) {
        return std::vector<OCRLine>{{"Rafael Dunmore, CEO", 0.95f, lowerThird}};
    };
    EXPECT_TRUE(checkTitleSpelling(chain("Rafeal Dunmore, CEO"), 30, framesRead, client, readsTheName).typos.empty());
    const FrameReader readsItAgain = [&](const SampledVideoFrame&) {
        return std::vector<OCRLine>{{"Rafeal Dunmore, CEO", 0.95f, lowerThird}};
    };
    EXPECT_EQ(checkTitleSpelling(chain("Rafeal Dunmore, CEO"), 30, framesRead, client, readsItAgain).typos.size(), 1u);
}

TEST(VisionSafeZoneRules, CollisionsAreRatedAndBucketed) {
    auto issues = detectSafeZoneCollisions({title("Caption", 1.0, {0.1, 0.7, 0.6, 0.1})}, SafeZonePlatform::tiktok);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].severity, QCSeverity::warning);
    EXPECT_EQ(issues[0].title, "Title Blocked by TikTok Caption & Music Bar (20% Overlap)");
    EXPECT_EQ(issues[0].detail, "On-screen graphic \"Caption\" at " + issues[0].timecode +
                                    " sits inside the TikTok (9:16) UI danger zone (TikTok Caption & Music Bar) and will be "
                                    "obscured on viewers' screens.");
    EXPECT_EQ(issues[0].suggestedFix,
              "Shift lower-third / subtitle inward above the TikTok Caption & Music Bar safe margin at " + issues[0].timecode + ".");
    EXPECT_DOUBLE_EQ(issues[0].confidence, 0.94);

    issues = detectSafeZoneCollisions({title("Caption", 1.0, {0.1, 0.9, 0.6, 0.05})}, SafeZonePlatform::youtubeLandscape);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].severity, QCSeverity::critical);
    EXPECT_EQ(issues[0].title, "Title Blocked by YouTube Bottom Scrub & Controls Bar (100% Overlap)");

    const NormalizedBox low{0.1, 0.9, 0.6, 0.05};
    EXPECT_EQ(detectSafeZoneCollisions({title("One", 3.9, low), title("Two", 4.1, low)}, SafeZonePlatform::youtubeLandscape).size(), 2u);
    EXPECT_EQ(detectSafeZoneCollisions({title("One", 4.1, low), title("Two", 7.9, low)}, SafeZonePlatform::youtubeLandscape).size(), 1u);
    EXPECT_EQ(detectSafeZoneCollisions({title("One", 4.1, low), title("Two", 4.2, {0.9, 0.02, 0.08, 0.05})},
                                       SafeZonePlatform::youtubeLandscape)
                  .size(),
              2u);
}

TEST(VisionWatermarkRules, HitsCollapseIntoRunsPerAgency) {
    auto wm = [](const std::string& agency, double t) { return WatermarkHit{frameAt(t), agency, agency + " text", {0.3, 0.4, 0.2, 0.05}}; };
    auto issues = collapseWatermarkHits({wm("Shutterstock", 10.0), wm("Shutterstock", 13.0), wm("Shutterstock", 16.5)}, 30);
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0].startSeconds, 10.0);
    EXPECT_EQ(issues[0].endSeconds, 13.0);
    EXPECT_EQ(issues[0].endFrameIndex, 390);
    EXPECT_EQ(issues[0].title, "Unlicensed Shutterstock Watermark Found");
    EXPECT_EQ(issues[0].detail,
              "Detected semi-transparent Shutterstock preview watermark (\"Shutterstock text\") in frame at 00:00:10:00. "
              "Delivering watermarked stock footage risks client rejection and copyright claims.");
    EXPECT_EQ(issues[0].suggestedFix, "Replace preview clip at 00:00:10:00 with licensed clean master from Shutterstock.");
    EXPECT_EQ(issues[0].severity, QCSeverity::critical);
    EXPECT_DOUBLE_EQ(issues[0].confidence, 0.95);
    EXPECT_EQ(collapseWatermarkHits({wm("Alamy", 10.0), wm("Pond5", 11.0), wm("Alamy", 12.0)}, 30).size(), 3u);
}

TEST(VisionPrivacyRules, CredentialsAreFoundAndNeverShownReadably) {
    struct Case {
        std::string line, secret, kind;
    } cases[] = {
        {"key sk-AbCdEfGhIjKlMnOpQrSt123", "AbCdEfGhIjKlMnOpQrSt123", "Exposed API Key (sk-...)"},
        {"AKIAIOSFODNN7EXAMPLE", "IOSFODNN7EXAMPLE", "Exposed AWS Access Key"},
        {"token ghp_abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwxyz0123", "Exposed GitHub Token"},
        {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0", "hbGciOiJIUzI1NiJ9", "Exposed JWT Token"},
        {"Password: hunter2xyz", "hunter2xyz", "Readable Credential on Screen"},
        {"API_KEY = 9f8e7d6c5b4a", "9f8e7d6c5b4a", "Readable Credential on Screen"},
        {"secret key:s3cr3tv4lue", "s3cr3tv4lue", "Readable Credential on Screen"},
    };
    for (const auto& c : cases) {
        const auto found = inspectPrivacyText(c.line, {"Acme"});
        ASSERT_TRUE(found) << c.line;
        EXPECT_EQ(found->first, c.kind);
        EXPECT_EQ(found->second.find(c.secret), std::string::npos) << found->second;
        EXPECT_EQ(maskSecrets(c.line).find(c.secret), std::string::npos);
        EXPECT_TRUE(containsSecret(c.line));
    }
    // Recognition that breaks a key apart does not hide it, and does not leak it.
    const auto broken = inspectPrivacyText("ghp_ R8vQ2mZk4LwT9xYb3NcJ7pHf", {});
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->first, "Exposed GitHub Token");
    EXPECT_EQ(broken->second.find("R8vQ2mZk"), std::string::npos);
    EXPECT_TRUE(containsSecret("sk-Tq84Zr2LmM9Xv3Nb/7Kc5Wd"));
    EXPECT_EQ(maskSecrets("key sk-Tq84Zr2Lm9Xv3Nb/7Kc5Wd here").find("Zr2Lm9"), std::string::npos);
    EXPECT_EQ(maskSecrets("Plain words stay as they are"), "Plain words stay as they are");
    // The credential wins over a competitor name on the same line.
    EXPECT_EQ(inspectPrivacyText("Acme password=topsecret", {"Acme"})->first, "Readable Credential on Screen");
    // Competitors: trimmed, case-insensitive, at least 3 characters; the kind keeps the name as entered.
    auto c = inspectPrivacyText("  Brought to you by ACME Corp ", {"  Acme  "});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->first, "Unintended Competitor Brand (  Acme  )");
    EXPECT_EQ(c->second, "Brought to you by ACME Corp");
    EXPECT_FALSE(inspectPrivacyText("Brought to you by AB", {"AB"}));
    EXPECT_FALSE(inspectPrivacyText("abc", {"abc"}));
    EXPECT_FALSE(inspectPrivacyText("Nothing to see here", {"Acme"}));
    // Snippets are at most 36 characters.
    auto longLine = inspectPrivacyText("password: hunter2xyz and a very long tail of further words", {});
    ASSERT_TRUE(longLine);
    EXPECT_LE(longLine->second.size(), 36u * 3);
}

TEST(VisionPrivacyRules, AddressesAndPromoCodesAreNotCredentials) {
    struct Case {
        std::string line;
        bool credential;
    } cases[] = {
        {"Visit shop.acme.com/SPRING2024", false},
        {"www.shutterstock.com/video/clip-4471932-aerial-city", false},
        {"Use code SPRINGSALE2024XYZ at checkout", false},
        {"Order no. 2024-118-AB-77 ships today", false},
        {"Password: hunter2xyz", true},
        {"ghp_ R8vQ2mZk4LwT9xYb3NcJ7pHf", true},
        {"Visit shop.acme.com/SPRING2024 api key = 9f8e7d6c", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(containsSecret(c.line), c.credential) << c.line;
        EXPECT_EQ(inspectPrivacyText(c.line, {}).has_value(), c.credential) << c.line;
    }
}

TEST(VisionPrivacyRules, HitsOfAKindAreReportedAtMostOncePerThreeSeconds) {
    auto ph = [](const std::string& kind, double t) { return PrivacyHit{frameAt(t), kind, "snip", {0.1, 0.1, 0.2, 0.05}}; };
    EXPECT_EQ(collapsePrivacyHits({ph("A", 1.0), ph("A", 3.9)}, 30).size(), 1u);
    EXPECT_EQ(collapsePrivacyHits({ph("A", 1.0), ph("A", 4.0)}, 30).size(), 2u);
    EXPECT_EQ(collapsePrivacyHits({ph("A", 1.0), ph("B", 1.0)}, 30).size(), 2u);
    const auto issues = collapsePrivacyHits({ph("Exposed GitHub Token", 2.0)}, 30);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].title, "Privacy Radar: Exposed GitHub Token");
    EXPECT_EQ(issues[0].detail, "Readable sensitive content (\"snip\") spotted on screen at 00:00:02:00.");
    EXPECT_EQ(issues[0].suggestedFix, "Apply a tracked Gaussian blur / mosaic mask over this region at 00:00:02:00 before publishing.");
    EXPECT_EQ(issues[0].category, QCCategory::privacyRadar);
    EXPECT_DOUBLE_EQ(issues[0].confidence, 0.91);
}

TEST(VisionStageRates, FrameRatesForTimecodesAndLipSync) {
    EXPECT_EQ(nominalFPS(29.97), 30);
    EXPECT_EQ(nominalFPS(23.976), 24);
    EXPECT_EQ(nominalFPS(12.5), 13);
    EXPECT_EQ(nominalFPS(0.5), 1);
    EXPECT_EQ(nominalFPS(0.0), 1);
    EXPECT_EQ(nominalFPS(std::nan("")), 1);
    EXPECT_DOUBLE_EQ(stageFPS(29.97), 29.97);
    EXPECT_DOUBLE_EQ(stageFPS(0.0), 1.0);
}

}  // namespace
}  // namespace lumivane::VisionAIEngine
