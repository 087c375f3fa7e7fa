#include "LumivaneKit/platform/ocr/LineConfidence.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "LumivaneKit/platform/ocr/TextRecognizer.h"

namespace lumivane::ocr {

namespace {

std::vector<UChar32> decode(std::string_view text) {
    std::vector<UChar32> out;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        out.push_back(c < 0 ? 0xFFFD : c);
    }
    return out;
}

bool isVowel(UChar32 c) {
    switch (u_tolower(c)) {
        case 'a': case 'e': case 'i': case 'o': case 'u': case 'y': return true;
        default: return c > 0x7F;  // accented letters: not judged
    }
}

// Short words and units a title may well hold; everything else of one or two letters,
// or of three or more lower-case letters without a vowel, is a fragment.
bool isKnownShortWord(const std::u32string& lower) {
    static const std::array<std::u32string_view, 40> known{
        U"a",  U"i",  U"x",  U"of", U"to", U"in", U"on", U"at", U"is", U"it", U"by", U"we", U"be", U"an",
        U"as", U"or", U"no", U"so", U"up", U"us", U"my", U"me", U"he", U"do", U"go", U"if", U"am", U"pm",
        U"fps", U"mph", U"hz", U"khz", U"px", U"mm", U"cm", U"km", U"kg", U"ms", U"db", U"st"};
    return std::find(known.begin(), known.end(), std::u32string_view(lower)) != known.end();
}

// Score of one blank-separated token, 0..1.
double tokenScore(const std::vector<UChar32>& token) {
    // The core: the token without punctuation at its ends.
    std::size_t b = 0, e = token.size();
    while (b < e && !u_isalnum(token[b])) ++b;
    while (e > b && !u_isalnum(token[e - 1])) --e;
    if (b == e) return 0.0;  // punctuation or symbols only
    int letters = 0, digits = 0, upper = 0, lower = 0, vowels = 0, others = 0, lowerToUpper = 0, kindChanges = 0;
    std::u32string folded;
    int previousKind = 0;  // 1 letter, 2 digit
    bool previousLower = false;
    for (std::size_t i = b; i < e; ++i) {
        const UChar32 c = token[i];
        int kind = 0;
        if (u_isalpha(c)) {
            ++letters;
            kind = 1;
            if (isVowel(c)) ++vowels;
            if (u_isupper(c)) {
                ++upper;
                if (previousLower) ++lowerToUpper;
            }
            if (u_islower(c)) ++lower;
            previousLower = u_islower(c);
        } else if (u_isdigit(c)) {
            ++digits;
            kind = 2;
            previousLower = false;
        } else {
            ++others;
            previousLower = false;
        }
        if (kind != 0 && previousKind != 0 && kind != previousKind) ++kindChanges;
        if (kind != 0) previousKind = kind;
        folded.push_back(static_cast<char32_t>(u_tolower(c)));
    }
    const int length = static_cast<int>(e - b);
    // Long runs of letters, digits and joiners are codes, keys, addresses and links:
    // their shape says nothing.
    if (length >= 10) return others * 3 <= length ? 1.0 : 0.5;
    if (letters == 0) return 1.0;  // numbers, times, scores
    if (digits > 0) {
        // 4K, 1080p, 25fps, H264, A1: one change between digits and letters.
        return kindChanges <= 1 ? 0.9 : 0.3;
    }
    double score = 1.0;
    if (letters <= 2 && !isKnownShortWord(folded) && upper != letters) score = 0.35;
    if (letters >= 3 && vowels == 0 && upper != letters && !isKnownShortWord(folded)) score = std::min(score, 0.3);
    // Lower case followed by upper case twice in one word (eUrR), or an upper-case
    // letter after two lower-case ones and more lower case after it (weRe), is not
    // how words are written; one change (iPhone, McDonald) is.
    if (lowerToUpper >= 2) score = std::min(score, 0.2);
    if (upper >= 2 && lower >= 1 && upper != letters && lowerToUpper == 0) {
        // Upper-case run then lower case: PDFs, TVs pass; GUi, BEa do not.
        const bool pluralAcronym = lower == 1 && u_tolower(token[e - 1]) == 's';
        if (!pluralAcronym) score = std::min(score, 0.4);
    }
    return score;
}

// Calls `word` with each blank-separated word of a decoded text.
template <typename Word>
void forEachWord(const std::vector<UChar32>& text, Word word) {
    std::vector<UChar32> token;
    for (UChar32 c : text) {
        if (!u_isUWhiteSpace(c)) {
            token.push_back(c);
            continue;
        }
        if (!token.empty()) word(token);
        token.clear();
    }
    if (!token.empty()) word(token);
}

// Word confidences (0..100) of a well-read word, and below which a word may be detail.
constexpr float kStrongWord = 85.0f;
constexpr float kWeakWord = 60.0f;

}  // namespace

std::optional<RowBand> wellReadBand(const RawTextLine& line) {
    std::vector<int> tops, bottoms;
    for (const auto& w : line.words) {
        if (w.confidence >= kStrongWord) {
            tops.push_back(w.top);
            bottoms.push_back(w.bottom);
        }
    }
    if (tops.empty()) return std::nullopt;
    std::nth_element(tops.begin(), tops.begin() + static_cast<std::ptrdiff_t>(tops.size() / 2), tops.end());
    std::nth_element(bottoms.begin(), bottoms.begin() + static_cast<std::ptrdiff_t>(bottoms.size() / 2), bottoms.end());
    return RowBand{tops[tops.size() / 2], bottoms[bottoms.size() / 2]};
}

namespace {

// The edge of a box or a pole standing next to the text, read as a letter glued to the
// first or last word: a lone stroke (l, I, i, |, 1, !) at the word's end that stands a
// fifth taller than every other letter of the word, from their top or higher to below
// their bottom, where the stroke of no such letter reaches. Dropped from the word;
// false when there is none.
bool dropStrokeAtEnd(RawWord& word, bool atStart) {
    const auto cps = decode(word.text);
    if (cps.size() < 3 || word.symbolBoxes.size() != cps.size()) return false;
    const std::size_t at = atStart ? 0 : cps.size() - 1;
    static constexpr std::u32string_view strokes = U"lIi|1!";
    if (strokes.find(static_cast<char32_t>(cps[at])) == std::u32string_view::npos) return false;
    int top = std::numeric_limits<int>::max(), bottom = std::numeric_limits<int>::min(), tallest = 0;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        if (i == at) continue;
        const auto& box = word.symbolBoxes[i];
        top = std::min(top, box.top);
        bottom = std::max(bottom, box.bottom);
        tallest = std::max(tallest, box.bottom - box.top);
    }
    const auto& stroke = word.symbolBoxes[at];
    if (tallest <= 0 || 5 * (stroke.bottom - stroke.top) < 6 * tallest || stroke.top > top ||
        10 * (stroke.bottom - bottom) < tallest) {
        return false;
    }
    // The strokes are ASCII: one byte at either end of the text.
    if (atStart) {
        word.text.erase(0, 1);
    } else {
        word.text.pop_back();
    }
    word.symbolBoxes.erase(word.symbolBoxes.begin() + static_cast<std::ptrdiff_t>(at));
    word.symbols = static_cast<int>(word.symbolBoxes.size());
    word.left = word.symbolBoxes.front().left;
    word.right = word.symbolBoxes.back().right;
    return true;
}

}  // namespace

void dropGluedPictureDetail(RawTextLine& line, const GreyImage& page) {
    auto& words = line.words;
    std::vector<RawWord> kept;
    const auto band = wellReadBand(line);
    if (band && words.size() >= 2) {
        const int bandTop = band->top, bandBottom = band->bottom;
        auto outsideBand = [&](const RawWord& w) {
            const int overlap = std::min(w.bottom, bandBottom) - std::max(w.top, bandTop);
            return w.confidence < kStrongWord && 2 * overlap < std::min(w.bottom - w.top, bandBottom - bandTop);
        };
        auto gluedAtEdge = [&](const RawWord& w) {
            return w.confidence < kWeakWord &&
                   (alnumCount(w.text) <= 2 || strokeScore(page, w.left, w.top, w.right, w.bottom) < 0.3);
        };
        for (const auto& w : words) {
            if (!outsideBand(w)) kept.push_back(w);
        }
        while (!kept.empty() && gluedAtEdge(kept.front())) kept.erase(kept.begin());
        while (!kept.empty() && gluedAtEdge(kept.back())) kept.pop_back();
        if (kept.empty()) return;
    } else {
        kept = words;
    }
    bool changed = kept.size() != words.size();
    if (!kept.empty()) {
        changed = dropStrokeAtEnd(kept.front(), true) || changed;
        changed = dropStrokeAtEnd(kept.back(), false) || changed;
    }
    if (!changed) return;
    line.text.clear();
    line.left = kept.front().left;
    line.right = kept.front().right;
    line.top = kept.front().top;
    line.bottom = kept.front().bottom;
    float wordSum = 0, symbolSum = 0;
    int symbols = 0;
    line.minWordConfidence = 100.0f;
    for (const auto& w : kept) {
        line.text += (line.text.empty() ? "" : " ") + w.text;
        line.left = std::min(line.left, w.left);
        line.right = std::max(line.right, w.right);
        line.top = std::min(line.top, w.top);
        line.bottom = std::max(line.bottom, w.bottom);
        wordSum += w.confidence;
        line.minWordConfidence = std::min(line.minWordConfidence, w.confidence);
        symbolSum += w.meanSymbolConfidence * static_cast<float>(w.symbols);
        symbols += w.symbols;
    }
    line.meanWordConfidence = wordSum / static_cast<float>(kept.size());
    if (symbols > 0) line.meanSymbolConfidence = symbolSum / static_cast<float>(symbols);
    words = std::move(kept);
}

int alnumCount(const std::string& text) {
    int n = 0;
    for (UChar32 c : decode(text)) n += u_isalnum(c) ? 1 : 0;
    return n;
}

double stringShapeScore(const std::string& text) {
    const auto cps = decode(text);
    double weighted = 0, weight = 0;
    forEachWord(cps, [&](const std::vector<UChar32>& token) {
        const double w = static_cast<double>(std::min<std::size_t>(token.size(), 8));
        weighted += w * tokenScore(token);
        weight += w;
    });
    int visible = 0, alnum = 0;
    for (UChar32 c : cps) {
        if (u_isUWhiteSpace(c)) continue;
        ++visible;
        if (u_isalnum(c)) ++alnum;
    }
    if (weight == 0 || visible == 0) return 0.0;
    const double alnumShare = static_cast<double>(alnum) / visible;
    return std::clamp(weighted / weight * std::min(1.0, alnumShare / 0.7), 0.0, 1.0);
}

double weakestWordShape(const std::string& text) {
    double weakest = 1.0;
    forEachWord(decode(text), [&](const std::vector<UChar32>& token) { weakest = std::min(weakest, tokenScore(token)); });
    return weakest;
}

double strokeScore(const GreyImage& page, int left, int top, int right, int bottom) {
    left = std::clamp(left, 0, page.width);
    right = std::clamp(right, 0, page.width);
    top = std::clamp(top, 0, page.height);
    bottom = std::clamp(bottom, 0, page.height);
    const int w = right - left, h = bottom - top;
    if (w < 2 || h < 2) return 0.0;
    long long ink = 0, mid = 0;
    std::vector<int> runs;
    for (int y = top; y < bottom; ++y) {
        int run = 0;
        for (int x = left; x < right; ++x) {
            const int v = page.at(x, y);
            if (v < 128) {
                ++ink;
                ++run;
            } else if (run > 0) {
                runs.push_back(run);
                run = 0;
            }
            if (v >= 48 && v < 208) ++mid;
        }
        if (run > 0) runs.push_back(run);
    }
    if (ink == 0 || runs.empty()) return 0.0;
    const double area = static_cast<double>(w) * h;
    const double inkShare = ink / area;
    const double midShare = static_cast<double>(mid) / area;
    // Stroke width: the median horizontal ink run; strokes of text are all about that
    // wide, so most ink lies in runs of half to three times it.
    std::nth_element(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(runs.size() / 2), runs.end());
    const int median = runs[runs.size() / 2];
    long long even = 0;
    for (int r : runs) even += (2 * r >= median && r <= 3 * median) ? r : 0;
    const double evenShare = static_cast<double>(even) / ink;
    // Text ink covers a tenth to a half of its box; the grey between ink and ground is
    // a thin edge round the strokes, not a wash of half-dark speckle.
    double score = evenShare;
    if (inkShare < 0.06 || inkShare > 0.6) score *= 0.5;
    score *= std::clamp(1.0 - (midShare / std::max(inkShare, 1e-6) - 0.6) / 1.2, 0.0, 1.0);
    return std::clamp(score, 0.0, 1.0);
}

LineEvidence lineEvidence(const RawTextLine& line, const std::string& text, const GreyImage& page) {
    LineEvidence e;
    e.engine = calibratedConfidence(line.meanWordConfidence, line.meanSymbolConfidence, text);
    e.shape = stringShapeScore(text);
    e.strokes = strokeScore(page, line.left, line.top, line.right, line.bottom);
    // One or two letters or digits on their own are the commonest misreading of picture
    // detail, and too short for any check to use.
    e.length = alnumCount(text) <= 2 ? 0.4 : 1.0;
    return e;
}

float lineConfidence(const LineEvidence& evidence) {
    // Calibrated on the text-recognition corpus (bench_text_accuracy): lines read from
    // grass, gravel, brickwork, fur and the like had stroke scores of at most 0.34 and
    // lines of real text at least 0.55; string shapes of real lines scored 0.92 or more.
    const double strokes = std::clamp((evidence.strokes - 0.2) / 0.3, 0.0, 1.0);
    const double shape = std::clamp(evidence.shape / 0.7, 0.0, 1.0);
    return static_cast<float>(std::clamp(evidence.engine * strokes * shape * evidence.length, 0.0, 1.0));
}

}  // namespace lumivane::ocr
