#include "LumivaneKit/platform/ocr/TextRecognizer.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <stop_token>

#include "LumivaneKit/platform/concurrency/ParallelBands.h"
#include "LumivaneKit/platform/memory/FrameMemory.h"
#include "LumivaneKit/platform/ocr/LineConfidence.h"
#include "LumivaneKit/platform/ocr/RecognitionStop.h"
#include "LumivaneKit/platform/ocr/TesseractEngine.h"

namespace lumivane::ocr {

namespace {

// Pages are scaled up so that small text reaches a size the recogniser reads
// reliably: to a page about 1080 pixels high, never more than twice the frame.
constexpr double kTargetPageHeight = 1080.0;
constexpr double kMaxUpscale = 2.0;
// Side of the polarity window as a share of the page's shorter side.
constexpr double kPolarityWindow = 0.06;
constexpr int kMinPolarityWindow = 15;
constexpr int kSourceResolution = 300;
// A line read at this confidence or more is taken as read; below it, it is read again.
constexpr float kSurelyReadConfidence = 0.9f;
// A word whose shape scores less is not taken as surely read (see weakestWordShape).
constexpr double kWordLike = 0.9;

class EnginePool {
public:
    std::unique_ptr<TesseractEngine> take(bool languageCorrection) {
        {
            std::lock_guard lock(mutex_);
            auto& idle = idle_[languageCorrection ? 1 : 0];
            if (!idle.empty()) {
                auto engine = std::move(idle.back());
                idle.pop_back();
                return engine;
            }
        }
        auto engine = std::make_unique<TesseractEngine>(languageCorrection);
        std::lock_guard lock(mutex_);
        ++created_;
        return engine;
    }

    void give(std::unique_ptr<TesseractEngine> engine) {
        std::lock_guard lock(mutex_);
        idle_[engine->languageCorrection() ? 1 : 0].push_back(std::move(engine));
    }

    int created() {
        std::lock_guard lock(mutex_);
        return created_;
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<TesseractEngine>> idle_[2];
    int created_ = 0;
};

std::atomic<long long> recognisedImages{0};
std::atomic<long long> recognitionNanoseconds{0};

// Adds one recognition and its duration to the tally when it ends.
class TallyScope {
public:
    TallyScope() : start_(std::chrono::steady_clock::now()) {}
    ~TallyScope() {
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        recognitionNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
        ++recognisedImages;
    }
    TallyScope(const TallyScope&) = delete;
    TallyScope& operator=(const TallyScope&) = delete;

private:
    std::chrono::steady_clock::time_point start_;
};

EnginePool& pool() {
    // Created once and kept for the life of the process.
    static EnginePool* instance = new EnginePool;
    return *instance;
}

class EngineLease {
public:
    explicit EngineLease(bool languageCorrection) : engine_(pool().take(languageCorrection)) {}
    ~EngineLease() {
        if (engine_) pool().give(std::move(engine_));
    }
    EngineLease(const EngineLease&) = delete;
    EngineLease& operator=(const EngineLease&) = delete;
    TesseractEngine& operator*() { return *engine_; }

private:
    std::unique_ptr<TesseractEngine> engine_;
};

bool isSpaceCodePoint(UChar32 c) { return u_isUWhiteSpace(c) || c == 0x0A || c == 0x0D || c == 0x85; }

// Code points of a UTF-8 text with their byte offsets; invalid bytes count as U+FFFD.
struct CodePoint {
    UChar32 value;
    std::size_t begin, end;
};

std::vector<CodePoint> codePoints(const std::string& text) {
    std::vector<CodePoint> out;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        std::int32_t begin = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) c = 0xFFFD;
        out.push_back({c, static_cast<std::size_t>(begin), static_cast<std::size_t>(i)});
    }
    return out;
}

// A box on the page, in its pixels.
struct PageBox {
    int left, top, right, bottom;  // exclusive right/bottom
};

// A line of the first reading that was read as text, and where the engine found it.
struct KeptLine {
    PageBox box;
    std::size_t index;  // in the lines out
    float confidence;
    int characters;  // letters and digits kept
    double weakestWord;  // shape score of its least word-like word
    bool trimmed;    // marks the engine read at its ends were dropped as picture detail or edges
};

int visibleCount(const std::string& text) {
    int n = 0;
    for (const auto& cp : codePoints(text)) n += isSpaceCodePoint(cp.value) ? 0 : 1;
    return n;
}

// Picture detail glued above or below a line (the rim of a dish, a stroke of a
// pattern) makes the engine size the line from it and misread the words it touches.
// A line reaching far beyond the band of its well-read words is read once more from
// that band alone: the band and, above and below it, three quarters of its height,
// room for capitals, ascenders and descenders when the well-read words have none.
std::optional<RawTextLine> readBandAgain(TesseractEngine& engine, const RawTextLine& line, const GreyImage& page) {
    const auto band = wellReadBand(line);
    if (!band || band->bottom <= band->top) return std::nullopt;
    const int height = band->bottom - band->top;
    const int reach = height * 3 / 4;
    if (line.top >= band->top - reach && line.bottom <= band->bottom + reach) return std::nullopt;
    auto lines = engine.recognizeLine(page, kSourceResolution, line.left - height / 2, band->top - reach,
                                      line.right + height / 2, band->bottom + reach);
    if (lines.empty()) return std::nullopt;
    return std::move(lines.front());
}

// The lines of one reading of `page`, built and added to `out`; the lines that came out
// at the title confidence or more are added to `kept` when given.
void appendLines(TesseractEngine& engine, std::vector<RawTextLine>& raw, const GreyImage& page,
                 std::vector<OcrTextLine>& out, std::vector<KeptLine>* kept) {
    for (auto& line : raw) {
        if (RecognitionStopScope::stopRequested()) return;
        std::optional<RawTextLine> banded = readBandAgain(engine, line, page);
        PageBox asRead{line.left, line.top, line.right, line.bottom};
        int asReadMarks = kept ? visibleCount(line.text) : 0;
        auto result = finishRecognizedLine(std::move(line), page);
        if (banded) {
            const PageBox bandBox{banded->left, banded->top, banded->right, banded->bottom};
            const int bandMarks = kept ? visibleCount(banded->text) : 0;
            auto again = finishRecognizedLine(std::move(*banded), page);
            if (again && (!result || again->confidence > result->confidence)) {
                result = std::move(again);
                asRead = bandBox;
                asReadMarks = bandMarks;
            }
        }
        if (!result) continue;
        if (kept && result->confidence >= kReadAsTextConfidence) {
            const int characters = alnumCount(result->text);
            kept->push_back({asRead, out.size(), result->confidence, characters, weakestWordShape(result->text),
                             visibleCount(result->text) < asReadMarks});
        }
        out.push_back(std::move(*result));
    }
}

// Whether two boxes share at least half of the smaller one.
bool mostlyOverlap(const PageBox& a, const PageBox& b) {
    const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    if (w <= 0 || h <= 0) return false;
    const auto area = [](const PageBox& box) {
        return static_cast<long long>(box.right - box.left) * static_cast<long long>(box.bottom - box.top);
    };
    return 2 * w * h >= std::min(area(a), area(b));
}

// Paints a box of the page white.
void blankBox(GreyImage& page, const PageBox& box) {
    const int left = std::clamp(box.left, 0, page.width), right = std::clamp(box.right, 0, page.width);
    const int top = std::clamp(box.top, 0, page.height), bottom = std::clamp(box.bottom, 0, page.height);
    if (left >= right) return;
    for (int y = top; y < bottom; ++y) std::fill_n(&page.at(left, y), right - left, std::uint8_t{255});
}

// The page read once more where its first reading found text (`kept`, lines of `out`)
// or the wide page holds dense blocks; `rest` is the page prepared with the narrow
// polarity window, `blocks` marks the pixels near dense blocks. False when the
// recognition was stopped: its lines are then not used.
bool readAgain(TesseractEngine& engine, const GreyImage& page, GreyImage& rest, const std::vector<std::uint8_t>& blocks,
               bool anyBlock, const std::vector<KeptLine>& kept, std::vector<OcrTextLine>& out) {
    // The engine sizes the rows of a page from its blobs and takes rows far smaller
    // than the rest for noise: a caption under a big title goes unread as a whole.
    // Where text was read, the page is read once more with the surely read lines
    // blanked out, so that what is left is sized on its own. That page is prepared
    // with a polarity window half as wide: small text in a small box then takes its
    // ground from the box rather than from the picture round it.
    // The wide window can see the picture round a box as the ground and turn the box
    // into dark blocks round its letters; the page then holds ink far denser than
    // any text. Round such blocks the second page takes its polarity from the box
    // itself. Lines read less than surely, read near such blocks, or cut short where
    // detail glued to their ends was dropped, stay on the second page and are read
    // again there. Near blocks the first page is in doubt: there the second reading is
    // kept when it holds more characters (the first may have read only the words next
    // to the blocks), and on a tie. Otherwise, of the two readings of one line the more
    // certain one is kept, else the one whose least word-like word is more word-like,
    // then the one holding more characters. Where nothing was read as text
    // but there are blocks, only the rows of the page round them are read again, and
    // only what is read there surely is kept.
    // Pages with neither (pictures without text) are read once.
    if (kept.empty() && !anyBlock) return true;
    auto nearBlocks = [&](const PageBox& box) {
        if (!anyBlock) return false;
        const int left = std::clamp(box.left, 0, page.width), right = std::clamp(box.right, 0, page.width);
        const int top = std::clamp(box.top, 0, page.height), bottom = std::clamp(box.bottom, 0, page.height);
        for (int y = top; y < bottom; ++y) {
            const auto* row = blocks.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(page.width);
            if (std::find(row + left, row + right, std::uint8_t{1}) != row + right) return true;
        }
        return false;
    };
    if (kept.empty()) {
        for (int y = 0; y < page.height; ++y) {
            const PageBox row{0, y, page.width, y + 1};
            if (!nearBlocks(row)) blankBox(rest, row);
        }
    }
    std::vector<bool> sure(kept.size(), false), firstNearBlocks(kept.size(), false);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        firstNearBlocks[k] = nearBlocks(kept[k].box);
        sure[k] = kept[k].confidence >= kSurelyReadConfidence && kept[k].weakestWord >= kWordLike && !kept[k].trimmed &&
                  !firstNearBlocks[k];
        if (sure[k]) blankBox(rest, kept[k].box);
    }
    if (RecognitionStopScope::stopRequested()) return false;
    std::vector<RawTextLine> more = engine.recognize(rest, kSourceResolution);
    std::vector<OcrTextLine> again;
    std::vector<KeptLine> againKept;
    appendLines(engine, more, rest, again, &againKept);
    // A reading of the second page that loses to a reading of the first never takes
    // the place of another one.
    auto beats = [&](const KeptLine& second, std::size_t k) {
        const KeptLine& first = kept[k];
        if (firstNearBlocks[k] && second.characters > first.characters) return true;
        if (second.confidence != first.confidence) return second.confidence > first.confidence;
        if (firstNearBlocks[k]) return true;
        if (second.weakestWord != first.weakestWord) return second.weakestWord > first.weakestWord;
        return second.characters > first.characters;
    };
    std::vector<bool> firstDropped(out.size(), false), secondDropped(again.size(), false);
    for (const KeptLine& second : againKept) {
        for (std::size_t k = 0; k < kept.size(); ++k) {
            if (!sure[k] && mostlyOverlap(kept[k].box, second.box) && !beats(second, k)) {
                secondDropped[second.index] = true;
            }
        }
    }
    for (const KeptLine& second : againKept) {
        if (secondDropped[second.index]) continue;
        for (std::size_t k = 0; k < kept.size(); ++k) {
            if (!sure[k] && mostlyOverlap(kept[k].box, second.box)) firstDropped[kept[k].index] = true;
        }
    }
    std::size_t next = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (firstDropped[i]) continue;
        if (next != i) out[next] = std::move(out[i]);
        ++next;
    }
    out.resize(next);
    for (std::size_t i = 0; i < again.size(); ++i) {
        if (secondDropped[i]) continue;
        // Rows read only for their blocks count only where they were read surely.
        if (kept.empty() && again[i].confidence < kSurelyReadConfidence) continue;
        out.push_back(std::move(again[i]));
    }
    return true;
}

// The page of the text that stands out from its ground by colour while luma hides it
// (see NeutralText): in the rows where colourContrastRows finds such text, the channel
// of its kind prepared as the wide page is prepared from luma; white elsewhere. Where
// rows of both kinds meet, the page holds the ink of both. Empty when there are none.
GreyImage colourPage(const RgbImage& image, int pageWidth, int pageHeight, int window) {
    GreyImage page;
    const double scale = static_cast<double>(pageHeight) / image.height;
    for (const NeutralText text : {NeutralText::light, NeutralText::dark}) {
        const std::vector<RowSpan> rows = colourContrastRows(image, text);
        if (rows.empty()) continue;
        if (page.empty()) {
            page = GreyImage(pageWidth, pageHeight);
            std::fill(page.pixels.begin(), page.pixels.end(), std::uint8_t{255});
        }
        const GreyImage channel = neutralTextChannel(image, text);
        const std::size_t stride = static_cast<std::size_t>(pageWidth);
        for (const RowSpan& span : rows) {
            const int top = std::clamp(static_cast<int>(std::floor(span.top * scale)), 0, pageHeight);
            const int bottom = std::clamp(static_cast<int>(std::ceil(span.bottom * scale)), top, pageHeight);
            // The rows with room round them for the ground to be judged as on the whole page.
            const int from = std::max(0, top - window), to = std::min(pageHeight, bottom + window);
            const GreyImage prepared = normalizeTextPolarity(resizeRows(channel, pageWidth, pageHeight, from, to), window);
            for (int y = top; y < bottom; ++y) {
                const std::uint8_t* src = prepared.pixels.data() + static_cast<std::size_t>(y - from) * stride;
                std::uint8_t* dst = page.pixels.data() + static_cast<std::size_t>(y) * stride;
                for (std::size_t x = 0; x < stride; ++x) dst[x] = std::min(dst[x], src[x]);
            }
        }
    }
    return page;
}

// Whether a line is read surely: confidently, and every word shaped like a word.
bool surelyRead(const OcrTextLine& line) {
    return line.confidence >= kSurelyReadConfidence && weakestWordShape(line.text) >= kWordLike;
}

// Whether the colour page holds ink outside the lines the luma pages read surely (with a
// quarter of their height round them): else it has nothing to add.
bool inkBeyondSurelyRead(const GreyImage& page, const std::vector<OcrTextLine>& lines) {
    GreyImage rest = page;
    for (const OcrTextLine& line : lines) {
        if (!surelyRead(line)) continue;
        const double margin = line.height / 4;
        blankBox(rest, PageBox{static_cast<int>(std::floor((line.x - margin) * page.width)),
                               static_cast<int>(std::floor((line.y - margin) * page.height)),
                               static_cast<int>(std::ceil((line.x + line.width + margin) * page.width)),
                               static_cast<int>(std::ceil((line.y + line.height + margin) * page.height))});
    }
    return std::any_of(rest.pixels.begin(), rest.pixels.end(), [](std::uint8_t v) { return v < 128; });
}

// Whether the boxes of two lines share at least half of the smaller one.
bool mostlyOverlap(const OcrTextLine& a, const OcrTextLine& b) {
    const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    if (w <= 0 || h <= 0) return false;
    return 2 * w * h >= std::min(a.width * a.height, b.width * b.height);
}

// The lines read on the colour page join those of the luma pages. Only lines read surely
// count: the colour page is read for text that luma loses, not for a second opinion on
// what it holds. Such a line takes the place of the lines it overlaps when none of them
// read as text holds as many letters and digits, or as many at a confidence as high; a
// luma reading that holds as much is kept.
void mergeColourLines(std::vector<OcrTextLine>& out, std::vector<OcrTextLine>& colour) {
    for (OcrTextLine& line : colour) {
        if (!surelyRead(line)) continue;
        const int characters = alnumCount(line.text);
        bool wins = true;
        for (const OcrTextLine& other : out) {
            if (other.confidence < kReadAsTextConfidence || !mostlyOverlap(other, line)) continue;
            const int others = alnumCount(other.text);
            if (others > characters || (others == characters && other.confidence >= line.confidence)) wins = false;
        }
        if (!wins) continue;
        std::erase_if(out, [&](const OcrTextLine& other) { return mostlyOverlap(other, line); });
        out.push_back(std::move(line));
    }
}

}  // namespace

std::optional<OcrTextLine> finishRecognizedLine(RawTextLine line, const GreyImage& page) {
    dropGluedPictureDetail(line, page);
    const double pw = page.width, ph = page.height;
    const double height = (line.bottom - line.top) / ph;
    if (height < kMinimumTextHeight) return std::nullopt;
    std::string text = cleanRecognizedLine(line.text);
    if (text.empty()) return std::nullopt;
    OcrTextLine result;
    result.confidence = lineConfidence(lineEvidence(line, text, page));
    result.text = std::move(text);
    result.x = line.left / pw;
    result.y = line.top / ph;
    result.width = (line.right - line.left) / pw;
    result.height = height;
    return result;
}

std::string cleanRecognizedLine(const std::string& text) {
    const auto cps = codePoints(text);
    // Tokens: maximal runs of non-space code points.
    struct Token {
        std::size_t first, last;  // code-point indexes, inclusive
        bool punctuationOnly;
    };
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < cps.size();) {
        if (isSpaceCodePoint(cps[i].value)) {
            ++i;
            continue;
        }
        Token token{i, i, true};
        while (i < cps.size() && !isSpaceCodePoint(cps[i].value)) {
            if (u_isalnum(cps[i].value)) token.punctuationOnly = false;
            token.last = i++;
        }
        tokens.push_back(token);
    }
    std::size_t first = 0, last = tokens.size();
    while (first < last && tokens[first].punctuationOnly) ++first;
    while (last > first && tokens[last - 1].punctuationOnly) --last;
    if (first >= last) return {};
    std::size_t beginCp = tokens[first].first, endCp = tokens[last - 1].last;
    // The edge of a box read as a bar or bracket glued to the first or last word:
    // dropped unless the line closes (or opens) it.
    // Occurrences of c strictly inside the kept range (a pair of brackets round the
    // whole line is the box's two edges).
    auto countOf = [&](UChar32 c) {
        std::size_t n = 0;
        for (std::size_t i = beginCp + 1; i < endCp; ++i) n += cps[i].value == c ? 1 : 0;
        return n;
    };
    while (beginCp < endCp) {
        const UChar32 c = cps[beginCp].value;
        // An opening quotation mark that nothing closes is the corner of a box as well.
        const bool edge = c == '|' || ((c == '[' && countOf(']') == 0) || (c == '{' && countOf('}') == 0)) ||
                          (c == 0x2018 && countOf(0x2019) == 0 && cps[endCp].value != 0x2019) ||
                          (c == 0x201C && countOf(0x201D) == 0 && cps[endCp].value != 0x201D);
        if (!edge) break;
        ++beginCp;
    }
    while (endCp > beginCp) {
        const UChar32 c = cps[endCp].value;
        const bool edge = c == '|' || ((c == ']' && countOf('[') == 0) || (c == '}' && countOf('{') == 0));
        if (!edge) break;
        --endCp;
    }
    const std::size_t begin = cps[beginCp].begin;
    const std::size_t end = cps[endCp].end;
    return text.substr(begin, end - begin);
}

// Calibration. The confidence thresholds of the checks above this layer (0.45 for a
// line to count as a title or be searched for credentials) were set on a recogniser
// that gives a cleanly read line a confidence near 1 and drops uncertain readings
// below one half. Measured on our layer (120 frames at 640x360: DejaVu Sans, Serif,
// Sans Mono and Sans Condensed, regular and bold, 8 to 40 px, i.e. 0.02 to 0.11 of
// the picture height; flat colour, a gradient and a busy picture, with and without
// a dark lower-third box; H.264 at CRF 26 and decoded back):
// - words and titles read exactly: mean word confidence 73.6 to 96.7 (all but three
//   at 85 or more), mean character confidence 98.8 to 99.6;
// - keys and tokens read exactly or with one wrong character: word confidence as
//   low as 0 to 86 (one ambiguous character such as O/0 sinks the whole word),
//   character confidence 97.6 to 99.0;
// - misreadings of picture detail: word confidence 0 to 85, where everything at 50
//   or more was a fragment of one or two characters (the checks drop those by
//   length); character confidence 87.7 to 97.3.
// So the word scale maps 50 to 0, 68 to the 0.45 threshold and 90 to 1; the
// character scale maps 96 to 0, 97.35 to 0.45 and 99 to 1; a line takes the better
// of the two, scaled down further when it is made mostly of symbols.
float calibratedConfidence(float meanWordConfidence, float meanSymbolConfidence, const std::string& text) {
    int visible = 0, alnum = 0;
    for (const auto& cp : codePoints(text)) {
        if (isSpaceCodePoint(cp.value)) continue;
        ++visible;
        if (u_isalnum(cp.value)) ++alnum;
    }
    if (visible == 0) return 0.0f;
    const double alnumShare = static_cast<double>(alnum) / visible;
    const double byWord = (static_cast<double>(meanWordConfidence) - 50.0) / 40.0;
    const double bySymbol = (static_cast<double>(meanSymbolConfidence) - 96.0) / 3.0;
    double c = std::max(byWord, bySymbol);
    c *= std::min(1.0, alnumShare / 0.7);
    return static_cast<float>(std::clamp(c, 0.0, 1.0));
}

namespace {

// The page scale of a picture `height` pixels high.
double pageScale(int height) { return std::clamp(kTargetPageHeight / height, 1.0, kMaxUpscale); }

bool readable(const RgbImage& image) {
    return !image.empty() &&
           image.pixels.size() >= static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3;
}

std::vector<OcrTextLine> recognizeAtScale(const RgbImage& image, bool languageCorrection, Readings readings, double scale) {
    if (RecognitionStopScope::stopRequested()) return {};
    keepFreedFrameMemory();
    const TallyScope tally;
    const GreyImage luma = toLuma(image);
    const GreyImage scaled = scale != 1.0 ? resize(luma, static_cast<int>(std::lround(image.width * scale)),
                                                   static_cast<int>(std::lround(image.height * scale)))
                                          : luma;
    const int window = std::max(kMinPolarityWindow, static_cast<int>(std::lround(std::min(scaled.width, scaled.height) * kPolarityWindow)));
    const GreyImage page = normalizeTextPolarity(scaled, window);

    std::vector<OcrTextLine> out;
    {
        EngineLease engine(languageCorrection);
        auto read = [&](const GreyImage& p) { return (*engine).recognize(p, kSourceResolution); };
        // The narrow page and the blocks of the wide one, which a second reading needs, are
        // made on a band worker while the engine reads the wide page.
        std::vector<RawTextLine> raw;
        std::exception_ptr failed;
        GreyImage rest;
        std::vector<std::uint8_t> blocks;
        bool anyBlock = false;
        const bool mayReadAgain = readings != Readings::one;
        // The wide page may be read on a band worker: the stop of this recognition goes with it.
        const std::stop_token stop = RecognitionStopScope::current();
        // So is the colour page, where the picture needs one.
        GreyImage colour;
        forEachBand(mayReadAgain ? 3 : 1, 1, [&](int begin, int end) {
            for (int task = begin; task < end; ++task) {
                if (task == 0) {
                    const RecognitionStopScope stopScope(stop);
                    try {
                        raw = read(page);
                    } catch (...) {
                        failed = std::current_exception();
                    }
                } else if (task == 1) {
                    blocks = denseInkNear(page, window, window + window / 2);
                    rest = normalizeTextPolarity(scaled, std::max(kMinPolarityWindow, window / 2));
                    anyBlock = std::find(blocks.begin(), blocks.end(), std::uint8_t{1}) != blocks.end();
                    if (anyBlock) remakeDenseBoxes(rest, page, scaled, window, blocks);
                } else {
                    colour = colourPage(image, scaled.width, scaled.height, window);
                }
            }
        });
        if (failed) std::rethrow_exception(failed);
        // A stopped recognition reads nothing more: the lines so far are not used.
        if (RecognitionStopScope::stopRequested()) return {};
        std::vector<KeptLine> kept;
        appendLines(*engine, raw, page, out, readings == Readings::one ? nullptr : &kept);
        if (!mayReadAgain) return out;
        if (!readAgain(*engine, page, rest, blocks, anyBlock, kept, out)) return {};
        // Light titles over bright saturated colour (and dark ones over deep colour) that
        // luma loses wholly or in part are read on the colour page.
        if (!colour.empty() && inkBeyondSurelyRead(colour, out)) {
            if (RecognitionStopScope::stopRequested()) return {};
            std::vector<RawTextLine> colourRaw = read(colour);
            std::vector<OcrTextLine> colourLines;
            appendLines(*engine, colourRaw, colour, colourLines, nullptr);
            if (RecognitionStopScope::stopRequested()) return {};
            mergeColourLines(out, colourLines);
        }
    }
    return out;
}

}  // namespace

std::vector<OcrTextLine> recognizeText(const RgbImage& image, bool languageCorrection, Readings readings) {
    if (!readable(image)) return {};
    return recognizeAtScale(image, languageCorrection, readings, pageScale(image.height));
}

std::vector<OcrTextLine> readAgainSmaller(const RgbImage& image, bool languageCorrection) {
    if (!readable(image)) return {};
    return recognizeAtScale(image, languageCorrection, Readings::one, 0.75 * pageScale(image.height));
}

int recognizerPoolSize() { return pool().created(); }

RecognitionTally recognitionTally() {
    return RecognitionTally{recognisedImages.load(), static_cast<double>(recognitionNanoseconds.load()) * 1e-9};
}

}  // namespace lumivane::ocr
