// Title intelligence: on-screen text hits clustered into titles, the titles' words
// checked against the client's proper nouns and the English dictionary.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "LumivaneKit/model/Timecode.h"
#include "LumivaneKit/platform/spell/SpellChecker.h"
#include "LumivaneKit/platform/spell/UnicodeText.h"
#include "LumivaneKit/video/VisionAIEngine.h"

namespace lumivane::VisionAIEngine {

const std::vector<std::string>& spellingIgnoreList() {
    static const std::vector<std::string> words{
        "youtube", "tiktok", "instagram", "vimeo", "davinci", "prores", "rec709", "lufs", "podcast", "livestream", "iphone",
        "macos",   "ipad",   "airpods",   "lumivane", "ceo", "cfo", "cto", "coo", "vp", "svp", "evp", "llc", "inc", "hq",
        "pr",      "ai",     "vr",        "ar",       "uhd", "hdr", "sdr", "fps"};
    return words;
}

namespace {

std::int64_t levenshtein(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.empty()) return static_cast<std::int64_t>(b.size());
    if (b.empty()) return static_cast<std::int64_t>(a.size());
    const std::size_t m = b.size();
    std::vector<std::int64_t> previous(m + 1), current(m + 1);
    for (std::size_t j = 0; j <= m; ++j) previous[j] = static_cast<std::int64_t>(j);
    for (std::size_t i = 0; i < a.size(); ++i) {
        current[0] = static_cast<std::int64_t>(i + 1);
        for (std::size_t j = 0; j < m; ++j) {
            const std::int64_t cost = a[i] == b[j] ? 0 : 1;
            current[j + 1] = std::min({previous[j] + cost, current[j] + 1, previous[j + 1] + 1});
        }
        std::swap(previous, current);
    }
    return previous[m];
}

std::string bucket(double seconds, double width) {
    return std::to_string(static_cast<long long>(std::trunc(seconds / width)));
}

struct Cluster {
    std::string text;
    std::string norm;
    std::vector<std::string> normChars;
    std::size_t textLength;
    std::int64_t startFrame;
    double startSec;
    double endSec;
    NormalizedBox box;
    std::vector<std::size_t> members;  // the hits it took, by index
};

// The hits clustered into titles, in creation order.
std::vector<Cluster> clusterHits(const std::vector<TitleHit>& hits) {
    std::vector<Cluster> clusters;
    for (std::size_t h = 0; h < hits.size(); ++h) {
        const TitleHit& hit = hits[h];
        const std::string trimmed = unicode::trimWhitespace(hit.text);
        const std::string norm = unicode::toLower(trimmed);
        auto normChars = unicode::graphemes(norm);
        if (normChars.size() < 3) continue;
        const std::size_t trimmedLength = unicode::graphemeCount(trimmed);
        const double t = hit.frame.timeSeconds;
        Cluster* taker = nullptr;
        for (auto it = clusters.rbegin(); it != clusters.rend(); ++it) {
            if (t - it->endSec > 2.6) continue;
            const std::int64_t d = levenshtein(it->normChars, normChars);
            const std::int64_t m = static_cast<std::int64_t>(std::min(it->normChars.size(), normChars.size()));
            if ((m <= 9 && d <= 2) || (m >= 10 && d <= m / 5)) {
                taker = &*it;
                break;
            }
        }
        if (taker) {
            taker->endSec = std::max(taker->endSec, t);
            if (trimmedLength > taker->textLength) {
                taker->text = trimmed;
                taker->textLength = trimmedLength;
                taker->norm = norm;
                taker->normChars = std::move(normChars);
            }
            taker->members.push_back(h);
        } else {
            clusters.push_back(
                Cluster{trimmed, norm, std::move(normChars), trimmedLength, hit.frame.frameIndex, t, t, hit.box, {h}});
        }
    }
    return clusters;
}

std::vector<DetectedTitleAppearance> titlesOf(const std::vector<Cluster>& clusters, std::int64_t nominalFPS) {
    std::vector<DetectedTitleAppearance> titles;
    titles.reserve(clusters.size());
    for (const auto& c : clusters) {
        titles.push_back(DetectedTitleAppearance{Uuid::random(), c.text, c.startSec, c.endSec,
                                                 Timecode::formatFrame(c.startFrame, nominalFPS, false), c.startFrame, c.box});
    }
    return titles;
}

// The words the spell check looks at, by their lower-case form, each as first read.
std::map<std::string, std::string> wordsOf(const std::string& text) {
    std::map<std::string, std::string> out;
    for (auto& word : unicode::splitWords(text, unicode::WordKind::letters, 3)) out.emplace(unicode::toLower(word), std::move(word));
    return out;
}

// The lower-case client tokens the spell check takes as spelt right.
std::set<std::string> clientTokens(const std::vector<std::string>& clientProperNouns) {
    std::set<std::string> out;
    for (const auto& noun : clientProperNouns) {
        for (const auto& token : unicode::splitWords(noun, unicode::WordKind::alphanumerics, 3)) out.insert(unicode::toLower(token));
    }
    return out;
}

// Most of the words of the shorter reading are in the other as well.
bool mostWordsInCommon(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::size_t common = 0;
    for (const auto& [lower, asRead] : a) common += b.count(lower);
    return 2 * common > std::min(a.size(), b.size());
}

// Whether `whole` starts or ends with `piece`.
bool startsOrEnds(const std::string& whole, const std::string& piece) {
    return whole.size() >= piece.size() &&
           (whole.compare(0, piece.size(), piece) == 0 || whole.compare(whole.size() - piece.size(), piece.size(), piece) == 0);
}

// Two lines read at one place: on one row (they share at least half the height of the
// lower one, so two lines of a title, one above the other, are two places) and no
// further apart across than the taller is high (a line read in pieces is one place).
bool samePlace(const NormalizedBox& a, const NormalizedBox& b) {
    const double apart = std::max(a.x, b.x) - std::min(a.x + a.width, b.x + b.width);
    const double down = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return apart <= std::max(a.height, b.height) && down > 0 && 2 * down >= std::min(a.height, b.height);
}

NormalizedBox unionOf(const NormalizedBox& a, const NormalizedBox& b) {
    const double left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    return {left, top, std::max(a.x + a.width, b.x + b.width) - left, std::max(a.y + a.height, b.y + b.height) - top};
}

}  // namespace

std::int64_t levenshteinDistance(const std::string& a, const std::string& b) {
    // Graphemes come in composed form, so canonically equivalent characters compare equal.
    return levenshtein(unicode::graphemes(a), unicode::graphemes(b));
}

std::vector<DetectedTitleAppearance> deduplicateTitleAppearances(const std::vector<TitleHit>& hits,
                                                                 std::int64_t nominalFPS) {
    return titlesOf(clusterHits(hits), nominalFPS);
}

namespace {

// A word of a title's text that one sampled frame alone read: borne out so far, or, when
// `against` holds the frames that read otherwise there, not.
struct ReadOnce {
    Uuid title;
    std::string word;     // lower case
    std::size_t hit;      // a hit of that frame at the place
    NormalizedBox place;  // the row that frame read where it read the word
    // A hit of each frame that read otherwise, with the words it read there that this
    // frame did not (lower case).
    std::vector<std::pair<std::size_t, std::set<std::string>>> against;
    bool readRightThere = false;  // one of them read a word spelt right close to it
};

// A word the spell check takes as spelt right: the dictionary's, a client's or one it
// never checks; and the dictionary's best guess for a word. The dictionary is asked only
// when a word needs it, once a word.
class SpeltRight {
public:
    explicit SpeltRight(const std::vector<std::string>& clientProperNouns)
        : ignore_(spellingIgnoreList().begin(), spellingIgnoreList().end()), client_(clientTokens(clientProperNouns)) {}

    bool operator()(const std::string& lower, const std::string& asRead) {
        if (ignore_.count(lower) || client_.count(lower)) return true;
        auto known = dictionary_.find(asRead);
        if (known == dictionary_.end()) known = dictionary_.emplace(asRead, SpellChecker::shared().isCorrect(asRead)).first;
        return known->second;
    }

    /// The first of the dictionary's guesses for a word, in lower case; empty when it has none.
    const std::string& bestGuess(const std::string& asRead) {
        auto known = guesses_.find(asRead);
        if (known == guesses_.end()) {
            const auto guesses = SpellChecker::shared().guesses(asRead);
            known = guesses_.emplace(asRead, guesses.empty() ? std::string{} : unicode::toLower(guesses.front())).first;
        }
        return known->second;
    }

private:
    std::set<std::string> ignore_, client_;
    std::map<std::string, bool> dictionary_;
    std::map<std::string, std::string> guesses_;
};

// The texts the frames of each title read other than the title's own text, in the order
// read, once each.
using OtherReadings = std::map<Uuid, std::vector<std::string>>;

// Whether `piece` (lower case) is the start or end of the longer word `whole` (lower case;
// `asRead` as read) that a reader cut it from: `whole` is spelt right, or misspelt as the
// spell check would name it for another word than the piece ("Goverment" for "erment";
// not "PleagpRecieve" for "recieve", nor "Welcomx" for "welcom": both "Welcome").
bool cutFrom(const std::string& piece, const std::string& whole, const std::string& asRead, SpeltRight& speltRight) {
    if (unicode::graphemeCount(whole) <= unicode::graphemeCount(piece) || !startsOrEnds(whole, piece)) return false;
    if (speltRight(whole, asRead)) return true;
    // Another word: not the piece's guess, nor that with an ending of two letters at most
    // ("Managments" is "Managment" read with a letter more: "management's", "management").
    const std::string& meant = speltRight.bestGuess(asRead);
    if (meant.empty() || levenshteinDistance(whole, meant) > 2) return false;
    const std::string& pieceMeant = speltRight.bestGuess(piece);
    const auto& shorter = pieceMeant.size() < meant.size() ? pieceMeant : meant;
    const auto& longer = pieceMeant.size() < meant.size() ? meant : pieceMeant;
    return pieceMeant.empty() || longer.size() > shorter.size() + 2 || longer.compare(0, shorter.size(), shorter) != 0;
}

std::vector<DetectedTitleAppearance> judgeTitles(const std::vector<TitleHit>& hits, std::int64_t nominalFPS,
                                                 const std::vector<std::int64_t>& framesRead, SpeltRight& speltRight,
                                                 UnconfirmedSpellings& unconfirmed, std::vector<ReadOnce>* readOnce,
                                                 OtherReadings* otherReadings) {
    const std::vector<Cluster> clusters = clusterHits(hits);
    std::vector<DetectedTitleAppearance> titles = titlesOf(clusters, nominalFPS);
    // The words of each hit: by their lower-case form, each as first read, and in order.
    std::vector<std::map<std::string, std::string>> hitWords(hits.size());
    std::vector<std::vector<std::string>> inOrder(hits.size());
    for (std::size_t h = 0; h < hits.size(); ++h) {
        for (auto& word : unicode::splitWords(hits[h].text, unicode::WordKind::letters, 3)) {
            inOrder[h].push_back(unicode::toLower(word));
            hitWords[h].emplace(inOrder[h].back(), std::move(word));
        }
    }
    // The words each hit reads split in two: two words of its text one after the other,
    // or the last word of a line read in pieces and the first of the piece to its right.
    std::vector<std::map<std::string, std::pair<std::string, std::string>>> readSplit(hits.size());  // joined: its pieces
    for (std::size_t h = 0; h < hits.size(); ++h) {
        for (std::size_t i = 0; i + 1 < inOrder[h].size(); ++i) {
            readSplit[h].emplace(inOrder[h][i] + inOrder[h][i + 1], std::pair{inOrder[h][i], inOrder[h][i + 1]});
        }
        for (std::size_t k = 0; k < hits.size(); ++k) {
            if (k == h || inOrder[h].empty() || inOrder[k].empty() || hits[k].frame.frameIndex != hits[h].frame.frameIndex ||
                hits[k].box.x <= hits[h].box.x || !samePlace(hits[h].box, hits[k].box)) {
                continue;
            }
            const std::pair pieces{inOrder[h].back(), inOrder[k].front()};
            readSplit[h].emplace(pieces.first + pieces.second, pieces);
            readSplit[k].emplace(pieces.first + pieces.second, pieces);
        }
    }
    auto reads = [&](std::size_t h, const std::string& word) { return hitWords[h].count(word) || readSplit[h].count(word); };
    // The frames sampled just before and just after a frame.
    auto neighbours = [&](std::int64_t frame) {
        std::vector<std::int64_t> out;
        const auto at = std::lower_bound(framesRead.begin(), framesRead.end(), frame);
        if (at != framesRead.begin()) out.push_back(*std::prev(at));
        const auto after = at != framesRead.end() && *at == frame ? std::next(at) : at;
        if (after != framesRead.end()) out.push_back(*after);
        return out;
    };
    for (std::size_t c = 0; c < clusters.size(); ++c) {
        const Cluster& cluster = clusters[c];
        std::set<std::int64_t> titleFrames;
        for (const std::size_t m : cluster.members) titleFrames.insert(hits[m].frame.frameIndex);
        // The words of every reading of the title are judged: a word a frame read right
        // is not lost because another frame read the title longer and wrong.
        std::set<std::string> titleWords;
        for (const std::size_t m : cluster.members) {
            for (const auto& entry : hitWords[m]) titleWords.insert(entry.first);
            const std::string text = unicode::trimWhitespace(hits[m].text);
            if (otherReadings && text != cluster.text) {
                auto& others = (*otherReadings)[titles[c].id];
                if (std::find(others.begin(), others.end(), text) == others.end()) others.push_back(text);
            }
        }
        for (const std::string& word : titleWords) {
            // Where the title's own hits read the word (with whatever else was read on
            // that row of the frame: a line read in pieces), and every frame the word
            // was read on, whole or split in two, at the title or at one of those places.
            std::vector<NormalizedBox> places;
            for (const std::size_t m : cluster.members) {
                if (!reads(m, word)) continue;
                NormalizedBox place = hits[m].box;
                for (const auto& other : hits) {
                    if (other.frame.frameIndex == hits[m].frame.frameIndex && samePlace(other.box, hits[m].box)) {
                        place = unionOf(place, other.box);
                    }
                }
                places.push_back(place);
            }
            auto atAPlace = [&](std::size_t h) {
                return std::any_of(places.begin(), places.end(),
                                   [&](const NormalizedBox& p) { return samePlace(hits[h].box, p); });
            };
            std::set<std::int64_t> seenOn;
            for (std::size_t h = 0; h < hits.size(); ++h) {
                if (!reads(h, word)) continue;
                if (std::find(cluster.members.begin(), cluster.members.end(), h) != cluster.members.end() || atAPlace(h)) {
                    seenOn.insert(hits[h].frame.frameIndex);
                }
            }
            // The words read at those places on a frame:
            auto readAt = [&](std::int64_t f) {
                std::map<std::string, std::string> words;
                for (std::size_t h = 0; h < hits.size(); ++h) {
                    if (hits[h].frame.frameIndex == f && atAPlace(h)) words.insert(hitWords[h].begin(), hitWords[h].end());
                }
                return words;
            };
            // A piece of a longer word that another sample of the title, or a frame
            // sampled just before or after, read there whole is not a word of its own,
            // however many frames read the piece ("odation" where "Accomodation" was read).
            std::set<std::int64_t> wholeOn = titleFrames;
            for (const std::int64_t f : seenOn) {
                for (const std::int64_t n : neighbours(f)) wholeOn.insert(n);
            }
            const bool piece = std::any_of(wholeOn.begin(), wholeOn.end(), [&](std::int64_t f) {
                const auto there = readAt(f);
                return std::any_of(there.begin(), there.end(),
                                   [&](const auto& w) { return cutFrom(word, w.first, w.second, speltRight); });
            });
            if (piece) {
                unconfirmed[titles[c].id].insert(word);
                continue;
            }
            if (seenOn.size() != 1) continue;
            // Read on one frame only.
            const std::int64_t frame = *seenOn.begin();
            const auto here = readAt(frame);
            // A misreading, when a frame sampled just before or after read there a word
            // spelt right that is within two edits of it, or read whole the word it is a
            // piece of (the reader cut a word in two on this frame). Unconfirmed too when
            // the title was sampled again and that frame read there a word this one did
            // not: its frames disagree, and one frame does not bear the word out, even
            // when the other read it wrong too but differently: two readings that do not
            // agree are what misreadings of a word spelt right look like as well (a
            // second look settles it: see checkTitleSpelling). The
            // title was sampled again on the frames the clustering took into it, and on a
            // neighbouring frame that read there mostly the same words (a line the
            // clustering split). A frame of the title that read only words this one read
            // as well lost the word and says nothing about its spelling; other text there
            // (the next caption at the same place) or nothing says nothing either: then
            // the word is taken as read.
            std::set<std::string> wholeWords;  // this word joined to a piece beside it
            for (std::size_t h = 0; h < hits.size(); ++h) {
                if (hits[h].frame.frameIndex != frame || !atAPlace(h)) continue;
                for (const auto& [joined, pieces] : readSplit[h]) {
                    if (pieces.first == word || pieces.second == word) wholeWords.insert(joined);
                }
            }
            bool misread = false;
            std::map<std::int64_t, std::map<std::string, std::string>> again;  // the other samples of the title, as read there
            for (const std::int64_t other : titleFrames) {
                if (other != frame) again.emplace(other, readAt(other));
            }
            std::map<std::int64_t, std::set<std::string>> against;  // the frames that read otherwise there, and what
            auto readRight = [&](const std::map<std::string, std::string>& there) {
                return std::any_of(there.begin(), there.end(), [&](const auto& w) {
                    return wholeWords.count(w.first) || (levenshteinDistance(w.first, word) <= 2 && speltRight(w.first, w.second));
                });
            };
            for (const std::int64_t other : neighbours(frame)) {
                auto there = readAt(other);
                if (readRight(there)) {
                    misread = true;
                    against.emplace(other, std::set<std::string>{});
                }
                if (!there.empty() && mostWordsInCommon(here, there)) again.emplace(other, std::move(there));
            }
            // The word read in pieces says nothing against it ("Acc" "odation" for
            // "Accomodation").
            const auto asRead = here.find(word);
            auto otherwise = [&](const auto& w) {
                return !here.count(w.first) && !cutFrom(w.first, word, asRead != here.end() ? asRead->second : word, speltRight);
            };
            bool disagree = false;
            bool readRightThere = misread;  // a frame read there a word spelt right close to it
            for (const auto& [other, words] : again) {
                for (const auto& w : words) {
                    if (!otherwise(w)) continue;
                    disagree = true;
                    against[other].insert(w.first);
                }
                if (against.count(other)) readRightThere = readRightThere || readRight(words);
            }
            // The whole row a frame read there: a line read in pieces may be read whole
            // the second time. Its first hit and the row's box.
            auto rowOn = [&](std::int64_t f) {
                std::pair<std::size_t, NormalizedBox> row{hits.size(), {}};
                for (std::size_t h = 0; h < hits.size(); ++h) {
                    if (hits[h].frame.frameIndex != f || !atAPlace(h)) continue;
                    row.second = row.first == hits.size() ? hits[h].box : unionOf(row.second, hits[h].box);
                    if (row.first == hits.size()) row.first = h;
                }
                return row;
            };
            if (misread || disagree) {
                unconfirmed[titles[c].id].insert(word);
                if (readOnce) {
                    const auto [hit, place] = rowOn(frame);
                    ReadOnce once{titles[c].id, word, hit, place, {}, readRightThere};
                    for (auto& [other, words] : against) {
                        const std::size_t h = rowOn(other).first;
                        if (h != hits.size()) once.against.emplace_back(h, std::move(words));
                    }
                    if (hit != hits.size() && !once.against.empty()) readOnce->push_back(std::move(once));
                }
            } else if (readOnce) {
                const auto [hit, place] = rowOn(frame);
                if (hit != hits.size()) readOnce->push_back(ReadOnce{titles[c].id, word, hit, place, {}, false});
            }
        }
    }
    return titles;
}

}  // namespace

std::vector<DetectedTitleAppearance> deduplicateTitleAppearances(const std::vector<TitleHit>& hits,
                                                                 std::int64_t nominalFPS,
                                                                 const std::vector<std::int64_t>& framesRead,
                                                                 const std::vector<std::string>& clientProperNouns,
                                                                 UnconfirmedSpellings& unconfirmed) {
    SpeltRight speltRight(clientProperNouns);
    return judgeTitles(hits, nominalFPS, framesRead, speltRight, unconfirmed, nullptr, nullptr);
}

namespace {

// The findings of spellcheckTitles, on the title's text and then on the words only
// `others` holds; `named` takes, per title, the lower-case words a finding was raised
// for (before findings of one word close in time are merged).
std::vector<QCIssue> spellcheck(const std::vector<DetectedTitleAppearance>& titles,
                                const std::vector<std::string>& clientProperNouns, const UnconfirmedSpellings& unconfirmed,
                                const OtherReadings* others, UnconfirmedSpellings* named) {
    std::vector<QCIssue> issues;
    if (titles.empty()) return issues;
    auto& checker = SpellChecker::shared();

    std::vector<std::string> tokens;
    std::set<std::string> clientSet;
    for (const auto& noun : clientProperNouns) {
        for (auto& token : unicode::splitWords(noun, unicode::WordKind::alphanumerics, 3)) {
            clientSet.insert(unicode::toLower(token));
            tokens.push_back(std::move(token));
        }
    }
    const auto& ignore = spellingIgnoreList();
    const std::set<std::string> ignoreSet(ignore.begin(), ignore.end());
    std::set<std::string> keys;
    const std::string q = "\"";

    auto addressOrHandle = [](const std::string& text) {
        return text.find("http://") != std::string::npos || text.find("https://") != std::string::npos ||
               text.find('@') != std::string::npos;
    };
    for (const auto& title : titles) {
        if (addressOrHandle(title.text)) continue;
        std::vector<const std::string*> readings{&title.text};
        if (others) {
            if (const auto more = others->find(title.id); more != others->end()) {
                for (const auto& text : more->second) readings.push_back(&text);
            }
        }
        const std::string& tc = title.timecode;
        const auto doubtful = unconfirmed.find(title.id);
        auto makeFinding = [&](QCSeverity severity, std::string headline, std::string detail, std::string fix,
                               double confidence) {
            issues.emplace_back(Uuid::random(), QCCategory::titleTypo, severity, std::move(headline), std::move(detail), tc,
                                title.startSeconds, title.endSeconds, title.frameIndex, title.frameIndex, confidence,
                                title.boundingBox, std::move(fix), std::map<std::string, std::string>{});
        };
        std::set<std::string> checked;  // the title's words so far, in lower case
        for (const std::string* reading : readings) {
            // A finding quotes the reading that holds its word.
            const std::string& text = *reading;
            if (addressOrHandle(text)) continue;
            for (const auto& word : unicode::splitWords(text, unicode::WordKind::letters, 3)) {
                const std::string lower = unicode::toLower(word);
                if (!checked.insert(lower).second && reading != readings.front()) continue;
                if (ignoreSet.count(lower)) continue;
                if (doubtful != unconfirmed.end() && doubtful->second.count(lower)) continue;
                const std::size_t wordLength = unicode::graphemeCount(word);
                const bool shortCapitals = unicode::toUpper(word) == word && wordLength < 5;
                if (clientSet.count(lower)) continue;

                bool nearMiss = false;
                const std::size_t lowerLength = unicode::graphemeCount(lower);
                for (const auto& token : tokens) {
                    const std::string t = unicode::toLower(token);
                    const std::size_t tLength = unicode::graphemeCount(t);
                    const std::size_t diff = tLength > lowerLength ? tLength - lowerLength : lowerLength - tLength;
                    if (diff > 2 || tLength < 4) continue;
                    const std::int64_t d = levenshteinDistance(lower, t);
                    if (d == 1 || d == 2) {
                        if (named) (*named)[title.id].insert(lower);
                        const std::string key = "proper:" + lower + ":" + bucket(title.startSeconds, 5);
                        if (keys.insert(key).second) {
                            makeFinding(QCSeverity::critical, "Client Name / Brand Typo: " + q + word + q,
                                        "On-screen text at " + tc + " reads " + q + text + q + ". " + q + word + q +
                                            " is 1\xE2\x80\x93" "2 edits away from client proper noun " + q + token + q + ".",
                                        "Correct " + q + word + q + " to " + q + token + q +
                                            " in your lower-third / title graphic at " + tc + ".",
                                        0.96);
                        }
                        nearMiss = true;
                        break;
                    }
                }
                if (nearMiss || shortCapitals) continue;

                if (checker.isCorrect(word)) continue;
                const auto guesses = checker.guesses(word);
                if (guesses.empty()) continue;
                if (levenshteinDistance(lower, unicode::toLower(guesses.front())) > 2) continue;
                if (named) (*named)[title.id].insert(lower);
                const std::string key = "spell:" + lower + ":" + bucket(title.startSeconds, 5);
                if (!keys.insert(key).second) continue;
                std::string joined;
                for (std::size_t i = 0; i < guesses.size() && i < 3; ++i) joined += (i ? ", " : "") + guesses[i];
                makeFinding(QCSeverity::warning, "Possible On-Screen Typo: " + q + word + q,
                            "Lower-third/title at " + tc + " reads " + q + text + q + ". " + q + word + q +
                                " may be misspelled (suggestions: " + joined + ").",
                            "Verify spelling of " + q + word + q + " (did you mean " + q + guesses.front() + q +
                                "?) or add it to your Client Brand List.",
                            0.87);
            }
        }
    }
    return issues;
}

}  // namespace

std::vector<QCIssue> spellcheckTitles(const std::vector<DetectedTitleAppearance>& titles,
                                      const std::vector<std::string>& clientProperNouns, std::int64_t /*nominalFPS*/,
                                      const UnconfirmedSpellings& unconfirmed) {
    return spellcheck(titles, clientProperNouns, unconfirmed, nullptr, nullptr);
}

bool readsOnSecondLook(const std::string& word, const NormalizedBox& place, const std::vector<OCRLine>& lines) {
    return std::any_of(lines.begin(), lines.end(), [&](const OCRLine& line) {
        return line.confidence >= ocr::kReadAsTextConfidence && samePlace(line.box, place) && wordsOf(line.text).count(word);
    });
}

namespace {

bool misreadOnLook(const std::string& word, const NormalizedBox& place, const std::vector<OCRLine>& lines,
                   SpeltRight& speltRight) {
    for (const OCRLine& line : lines) {
        if (line.confidence < ocr::kReadAsTextConfidence || !samePlace(line.box, place)) continue;
        // Words of two letters count here: "We" read again where "Wwe" was read.
        for (const auto& asRead : unicode::splitWords(line.text, unicode::WordKind::letters, 2)) {
            const std::string lower = unicode::toLower(asRead);
            if (lower == word) continue;
            // A word spelt right close to it, or the word read whole where the first
            // reading cut it.
            if ((speltRight(lower, asRead) && levenshteinDistance(lower, word) <= 2) || cutFrom(word, lower, asRead, speltRight)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool misreadOnSecondLook(const std::string& word, const NormalizedBox& place, const std::vector<OCRLine>& lines,
                         const std::vector<std::string>& clientProperNouns) {
    SpeltRight speltRight(clientProperNouns);
    return misreadOnLook(word, place, lines, speltRight);
}

CheckedTitles checkTitleSpelling(const std::vector<TitleHit>& hits, std::int64_t nominalFPS,
                                 const std::vector<std::int64_t>& framesRead, const std::vector<std::string>& clientProperNouns,
                                 const FrameReader& readAgain) {
    CheckedTitles out;
    UnconfirmedSpellings unconfirmed;
    std::vector<ReadOnce> readOnce;
    OtherReadings others;
    // One dictionary cache for the frames' rules and the second looks.
    SpeltRight speltRight(clientProperNouns);
    out.titles = judgeTitles(hits, nominalFPS, framesRead, speltRight, unconfirmed, &readOnce, &others);
    if (!readOnce.empty()) {
        // Only words the spell check would name are looked at again (whether borne out
        // or not: a finding's word does not depend on the others').
        UnconfirmedSpellings wouldName;
        spellcheck(out.titles, clientProperNouns, {}, &others, &wouldName);
        std::map<std::int64_t, std::vector<OCRLine>> looks;  // by frame
        auto lookAt = [&](const SampledVideoFrame& frame) -> const std::vector<OCRLine>& {
            auto look = looks.find(frame.frameIndex);
            if (look == looks.end()) look = looks.emplace(frame.frameIndex, readAgain ? readAgain(frame) : std::vector<OCRLine>{}).first;
            return look->second;
        };
        for (const ReadOnce& once : readOnce) {
            const auto title = wouldName.find(once.title);
            if (title == wouldName.end() || !title->second.count(once.word)) continue;
            if (!once.against.empty()) {
                // Disputed: borne out when a frame that read otherwise reads it, read again.
                // Where those frames read there no word spelt right close to it, only other
                // words (another misspelling, picture detail), and none of them reads
                // those again, the frames no longer disagree: its own frame reading it
                // again bears it out.
                const auto againThere = [&](const auto& other) {
                    return readsOnSecondLook(once.word, once.place, lookAt(hits[other.first].frame));
                };
                const auto stillOtherwise = [&](const auto& other) {
                    const auto& look = lookAt(hits[other.first].frame);
                    return std::any_of(other.second.begin(), other.second.end(),
                                       [&](const std::string& w) { return readsOnSecondLook(w, once.place, look); });
                };
                if (std::any_of(once.against.begin(), once.against.end(), againThere) ||
                    (!once.readRightThere && std::none_of(once.against.begin(), once.against.end(), stillOtherwise) &&
                     readsOnSecondLook(once.word, once.place, lookAt(hits[once.hit].frame)))) {
                    unconfirmed[once.title].erase(once.word);
                }
            } else if (misreadOnLook(once.word, once.place, lookAt(hits[once.hit].frame), speltRight)) {
                unconfirmed[once.title].insert(once.word);
            }
        }
    }
    out.typos = spellcheck(out.titles, clientProperNouns, unconfirmed, &others, nullptr);
    return out;
}

std::vector<QCIssue> detectSafeZoneCollisions(const std::vector<DetectedTitleAppearance>& titles,
                                              SafeZonePlatform platform) {
    std::vector<QCIssue> issues;
    std::set<std::string> keys;
    const std::string q = "\"";
    for (const auto& title : titles) {
        const auto hit = platform.worstCollision(title.boundingBox);
        if (!hit) continue;
        if (!keys.insert(hit->region.id + ":" + bucket(title.startSeconds, 4)).second) continue;
        const std::int64_t pct = Timecode::roundToInt64(hit->overlapFraction * 100.0);
        const std::string& label = hit->region.label;
        const std::string& tc = title.timecode;
        issues.emplace_back(Uuid::random(), QCCategory::safeZoneCollision, pct < 45 ? QCSeverity::warning : QCSeverity::critical,
                            "Title Blocked by " + label + " (" + std::to_string(pct) + "% Overlap)",
                            "On-screen graphic " + q + title.text + q + " at " + tc + " sits inside the " +
                                platform.rawValue() + " UI danger zone (" + label +
                                ") and will be obscured on viewers' screens.",
                            tc, title.startSeconds, title.endSeconds, title.frameIndex, title.frameIndex, 0.94,
                            title.boundingBox, "Shift lower-third / subtitle inward above the " + label + " safe margin at " + tc + ".",
                            std::map<std::string, std::string>{});
    }
    return issues;
}

}  // namespace lumivane::VisionAIEngine
