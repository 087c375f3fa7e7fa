// Text-recognition accuracy on a corpus made at run time (see tests/support/TextCorpus.h):
// photographs and textures with no text, clear drawn text of known content, titles that
// stand out from their ground by colour more than by brightness, and a printed page. Per group, over the lines a check would use (confidence at least 0.45):
// precision and recall of whole lines and of words (exact, case included), the number
// of invented lines (lines sharing no word with the picture's text) and the highest
// line confidence on frames without text. The corpus is made and read once per H.264
// encoding (see test::h264Encodings: other encoder thread counts, qualities, a shifted
// picture): the groups of the first encoding are printed, then one row per encoding,
// with a digest of its pixels, and the worst of each figure over all of them.
//
//   bench_text_accuracy [--verbose] [--encoding NAME ...] [--steps [variant ...]]
// --encoding reads only the encodings named (with --steps: the frames with text of the
// encodings named, the reference alone by default).
// --verbose also lists, per frame, every line read that is not exactly a line of the
// picture, with its confidence, and every line of the picture not read exactly, with
// the words of it that no kept line holds.
// --steps measures the steps of recognition on the frames with text instead: the same
// reading with one step changed at a time (page size, polarity normalisation, the
// enhancement pass, page segmentation, the engine's own binarisation), all variants or
// the ones named.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LumivaneKit/platform/ocr/LineConfidence.h"
#include "LumivaneKit/platform/ocr/TesseractEngine.h"
#include "LumivaneKit/platform/ocr/TextRecognizer.h"
#include "LumivaneKit/video/VisionAIEngine.h"
#include "support/TextCorpus.h"

using namespace lumivane;

namespace {

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::string joined(const std::vector<std::string>& w) {
    std::string s;
    for (const auto& x : w) s += (s.empty() ? "" : " ") + x;
    return s;
}

struct Tally {
    int frames = 0;
    int linesExpected = 0, linesReported = 0, linesRight = 0;
    int wordsExpected = 0, wordsReported = 0, wordsRight = 0;
    int invented = 0;
    float maxNoTextConfidence = 0;
    bool noText = true;
};

// Removes one item equal to `item`; false when there is none.
bool take(std::vector<std::string>& items, const std::string& item) {
    auto it = std::find(items.begin(), items.end(), item);
    if (it == items.end()) return false;
    items.erase(it);
    return true;
}

// Counts how many of `read` can be paired with a distinct equal item of `expected`.
int matched(std::vector<std::string> read, std::vector<std::string> expected) {
    int n = 0;
    for (const auto& r : read) {
        auto it = std::find(expected.begin(), expected.end(), r);
        if (it != expected.end()) {
            ++n;
            expected.erase(it);
        }
    }
    return n;
}

void score(const test::CorpusFrame& frame, const std::vector<ocr::OcrTextLine>& lines, Tally& t, bool verbose) {
    ++t.frames;
    std::vector<std::string> expectedLines, expectedWords;
    for (const auto& l : frame.lines) {
        expectedLines.push_back(joined(words(l)));
        for (auto& w : words(l)) expectedWords.push_back(w);
    }
    if (!frame.lines.empty()) t.noText = false;
    std::vector<std::string> reportedLines, reportedWords;
    for (const auto& line : lines) {
        if (frame.lines.empty()) t.maxNoTextConfidence = std::max(t.maxNoTextConfidence, line.confidence);
        const bool kept = line.confidence >= ocr::kReadAsTextConfidence;
        const auto w = words(line.text);
        if (kept) {
            reportedLines.push_back(joined(w));
            reportedWords.insert(reportedWords.end(), w.begin(), w.end());
            if (matched(w, expectedWords) == 0) ++t.invented;
        }
        if (verbose && std::find(expectedLines.begin(), expectedLines.end(), joined(w)) == expectedLines.end()) {
            std::printf("  %-28s %s %.2f \"%s\"\n", frame.name.c_str(), kept ? "KEPT   " : "dropped", line.confidence,
                        line.text.c_str());
        }
    }
    t.linesExpected += static_cast<int>(expectedLines.size());
    t.linesReported += static_cast<int>(reportedLines.size());
    t.linesRight += matched(reportedLines, expectedLines);
    t.wordsExpected += static_cast<int>(expectedWords.size());
    t.wordsReported += static_cast<int>(reportedWords.size());
    t.wordsRight += matched(reportedWords, expectedWords);
    if (!verbose) return;
    // Every line of the picture not read exactly, with the words no kept line holds.
    std::vector<std::string> unread = reportedWords, notExact;
    for (const auto& expected : expectedLines) {
        auto it = std::find(reportedLines.begin(), reportedLines.end(), expected);
        if (it == reportedLines.end()) {
            notExact.push_back(expected);
            continue;
        }
        reportedLines.erase(it);
        for (const auto& w : words(expected)) take(unread, w);
    }
    for (const auto& expected : notExact) {
        std::string missing;
        for (const auto& w : words(expected)) {
            if (!take(unread, w)) missing += (missing.empty() ? "" : " ") + w;
        }
        std::printf("  %-28s MISSED  \"%s\"%s%s\n", frame.name.c_str(), expected.c_str(),
                    missing.empty() ? " (all words read elsewhere)" : " words: ", missing.c_str());
    }
}

std::string ratio(int a, int b) {
    if (b == 0) return "-";
    char s[16];
    std::snprintf(s, sizeof s, "%.3f", static_cast<double>(a) / b);
    return s;
}

// One way of reading a frame: the recognition steps with one of them changed.
struct Variant {
    const char* name;
    const char* what;
    double pageHeight = 1080;  // the page is scaled towards this height...
    double maxUpscale = 2;     // ...by at most this factor, never down
    bool polarity = true;      // our polarity-normalised page; false: the plain luma
    bool enhance = false;      // the contrast-enhanced copy of the watermark check first
    bool binarise = false;     // our page cut at mid grey before the engine sees it
    int pad = 0;               // light margin round the page, pixels
    int segmentation = 11;     // Tesseract page segmentation mode (11: sparse text)
    bool secondPass = true;    // the page read again with the lines read as text blanked...
    double secondWindow = 0.5;  // ...prepared with this share of the polarity window
    double window = 0.06;      // polarity window, share of the page's shorter side
    const char* parameter = nullptr;  // one engine parameter and its value, if any
    const char* value = nullptr;
    const char* usual = nullptr;      // its value otherwise (some are shared by all engines)
};

const std::vector<Variant>& variants() {
    static const std::vector<Variant> v{
        {.name = "shipped", .what = "recognizeText as the product calls it"},
        {.name = "page", .what = "luma, page ~1080 high, polarity, sparse text, second pass"},
        {.name = "one pass", .what = "no second pass over what the first left unread", .secondPass = false},
        {.name = "same 2nd page", .what = "second pass on the first page, polarity window as wide", .secondWindow = 1},
        {.name = "window 0.03", .what = "both passes with a polarity window half as wide", .window = 0.03},
        {.name = "no upscale", .what = "page at the frame's own size", .maxUpscale = 1},
        {.name = "page 1440", .what = "page ~1440 high", .pageHeight = 1440},
        {.name = "page 1620", .what = "page ~1620 high", .pageHeight = 1620, .maxUpscale = 3},
        {.name = "luma", .what = "plain luma, engine inverts lines itself (one pass)", .polarity = false,
         .secondPass = false, .parameter = "tessedit_do_invert", .value = "1", .usual = "0"},
        {.name = "luma no invert", .what = "plain luma as it is (one pass)", .polarity = false, .secondPass = false},
        {.name = "enhanced", .what = "enhancement pass, then the page", .enhance = true},
        {.name = "binarised", .what = "page cut at mid grey by us", .binarise = true},
        {.name = "local otsu", .what = "engine thresholds by local Otsu", .parameter = "thresholding_method", .value = "1", .usual = "0"},
        {.name = "sauvola", .what = "engine thresholds by Sauvola", .parameter = "thresholding_method", .value = "2", .usual = "0"},
        {.name = "noise rows kept", .what = "engine keeps rows it takes for noise", .parameter = "textord_noise_rejrows", .value = "0", .usual = "1"},
        {.name = "line size 0.5", .what = "initial line size 0.5 x blob height", .parameter = "textord_min_linesize", .value = "0.5", .usual = "1.25"},
        {.name = "padded", .what = "page with a 48 px light margin", .pad = 48},
        {.name = "psm 3", .what = "automatic page segmentation", .segmentation = 3},
        {.name = "psm 4", .what = "one column of lines", .segmentation = 4},
        {.name = "psm 6", .what = "one uniform block of text", .segmentation = 6},
    };
    return v;
}

ocr::GreyImage padded(const ocr::GreyImage& page, int pad) {
    if (pad <= 0) return page;
    ocr::GreyImage out(page.width + 2 * pad, page.height + 2 * pad);
    std::fill(out.pixels.begin(), out.pixels.end(), std::uint8_t{255});
    for (int y = 0; y < page.height; ++y) {
        std::copy_n(&page.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(page.width)], page.width, &out.at(pad, y + pad));
    }
    return out;
}

// One reading of `page`, lines built as recognizeText builds them, the stroke evidence
// from `polarityPage` (of the same scale). The boxes of lines read as text, as the engine
// found them in polarity-page pixels, go to `blank` when given.
void read(const Variant& v, const ocr::GreyImage& page, const ocr::GreyImage& polarityPage, ocr::TesseractEngine& engine,
          std::vector<ocr::OcrTextLine>& out, std::vector<ocr::RawTextLine>* blank) {
    auto raw = engine.recognize(page, 300);
    for (auto& line : raw) {
        auto shift = [&](int& l, int& t, int& r, int& b) {
            l = std::clamp(l - v.pad, 0, polarityPage.width);
            r = std::clamp(r - v.pad, 0, polarityPage.width);
            t = std::clamp(t - v.pad, 0, polarityPage.height);
            b = std::clamp(b - v.pad, 0, polarityPage.height);
        };
        shift(line.left, line.top, line.right, line.bottom);
        for (auto& w : line.words) shift(w.left, w.top, w.right, w.bottom);
        const ocr::RawTextLine asRead = line;
        auto l = ocr::finishRecognizedLine(std::move(line), polarityPage);
        if (!l) continue;
        if (blank && l->confidence >= ocr::kReadAsTextConfidence) blank->push_back(asRead);
        out.push_back(std::move(*l));
    }
}

// The frame read as the variant says.
std::vector<ocr::OcrTextLine> readAs(const Variant& v, const RgbImage& frame, ocr::TesseractEngine& engine) {
    if (std::strcmp(v.name, "shipped") == 0) return ocr::recognizeText(frame, false);
    RgbImage source = frame;
    if (v.enhance) source = *VisionAIEngine::enhanceForWatermarkDetection(frame);
    const ocr::GreyImage luma = ocr::toLuma(source);
    const double scale = std::clamp(v.pageHeight / luma.height, 1.0, v.maxUpscale);
    const ocr::GreyImage scaled =
        scale > 1.0 ? ocr::resize(luma, static_cast<int>(std::lround(luma.width * scale)), static_cast<int>(std::lround(luma.height * scale)))
                    : luma;
    const int window = std::max(15, static_cast<int>(std::lround(std::min(scaled.width, scaled.height) * v.window)));
    const ocr::GreyImage polarityPage = ocr::normalizeTextPolarity(scaled, window);
    auto prepared = [&](const ocr::GreyImage& normalised) {
        ocr::GreyImage page = v.polarity ? normalised : scaled;
        if (v.binarise) {
            for (auto& p : page.pixels) p = p < 128 ? 0 : 255;
        }
        return padded(page, v.pad);
    };
    std::vector<ocr::OcrTextLine> out;
    std::vector<ocr::RawTextLine> blank;
    read(v, prepared(polarityPage), polarityPage, engine, out, &blank);
    if (v.secondPass && !blank.empty()) {
        ocr::GreyImage strokes =
            v.secondWindow == 1 ? polarityPage : ocr::normalizeTextPolarity(scaled, std::max(15, static_cast<int>(window * v.secondWindow)));
        ocr::GreyImage page = prepared(strokes);
        for (const auto& line : blank) {
            for (ocr::GreyImage* p : {&page, &strokes}) {
                const int pad = p == &page ? v.pad : 0;
                for (int y = std::max(0, line.top + pad); y < std::min(p->height, line.bottom + pad); ++y) {
                    for (int x = std::max(0, line.left + pad); x < std::min(p->width, line.right + pad); ++x) p->at(x, y) = 255;
                }
            }
        }
        read(v, page, strokes, engine, out, nullptr);
    }
    return out;
}

// Word recall of all lines read, whatever their confidence.
double anyConfidenceRecall(const std::vector<test::CorpusFrame>& frames, const std::vector<std::vector<ocr::OcrTextLine>>& read) {
    int right = 0, expected = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::vector<std::string> want, got;
        for (const auto& l : frames[i].lines) {
            for (auto& w : words(l)) want.push_back(w);
        }
        for (const auto& l : read[i]) {
            for (auto& w : words(l.text)) got.push_back(w);
        }
        right += matched(got, want);
        expected += static_cast<int>(want.size());
    }
    return expected == 0 ? 0.0 : static_cast<double>(right) / expected;
}

int runSteps(const std::vector<test::CorpusFrame>& frames, const std::vector<std::string>& names, bool verbose, unsigned workers) {
    std::printf("%-16s %7s %7s %7s %8s %9s  %s\n", "variant", "word P", "word R", "any R", "missed", "s/frame", "what");
    for (const auto& v : variants()) {
        if (!names.empty() && std::find(names.begin(), names.end(), v.name) == names.end()) continue;
        std::vector<std::vector<ocr::OcrTextLine>> read(frames.size());
        std::atomic<std::size_t> next{0};
        std::atomic<long long> nanoseconds{0};
        std::atomic<bool> refused{false};
        {
            std::vector<std::jthread> pool;
            for (unsigned w = 0; w < workers; ++w) {
                pool.emplace_back([&] {
                    ocr::TesseractEngine engine(false);
                    engine.setPageSegmentation(v.segmentation);
                    if (v.parameter && !engine.setParameter(v.parameter, v.value)) refused = true;
                    for (std::size_t i; (i = next++) < frames.size();) {
                        const auto t0 = std::chrono::steady_clock::now();
                        read[i] = readAs(v, frames[i].image, engine);
                        nanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
                    }
                });
            }
        }
        if (v.parameter) ocr::TesseractEngine(false).setParameter(v.parameter, v.usual);
        if (refused) {
            std::printf("%-16s the engine refused a parameter\n", v.name);
            continue;
        }
        Tally t;
        if (verbose) std::printf("%s:\n", v.name);
        for (std::size_t i = 0; i < frames.size(); ++i) score(frames[i], read[i], t, verbose);
        std::printf("%-16s %7s %7s %7.3f %8d %9.2f  %s\n", v.name, ratio(t.wordsRight, t.wordsReported).c_str(),
                    ratio(t.wordsRight, t.wordsExpected).c_str(), anyConfidenceRecall(frames, read),
                    t.wordsExpected - t.wordsRight, static_cast<double>(nanoseconds.load()) * 1e-9 / static_cast<double>(frames.size()), v.what);
        std::fflush(stdout);
    }
    return 0;
}

// A digest of the corpus's pixels: the same digest on every machine shows that the
// frames read are the same bytes whatever the number of cores.
std::string digestOf(const std::vector<test::CorpusFrame>& corpus) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const auto& frame : corpus) {
        for (const std::uint8_t v : frame.image.pixels) hash = (hash ^ v) * 1099511628211ull;
    }
    char s[17];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(hash));
    return s;
}

std::vector<test::CorpusFrame> corpusOf(const test::H264Encoding& encoding) {
    std::vector<test::CorpusFrame> corpus = test::noTextCorpus(false, encoding);
    for (auto& f : test::clearTextCorpus(false, encoding)) corpus.push_back(std::move(f));
    for (auto& f : test::colourContrastTextCorpus(encoding)) corpus.push_back(std::move(f));
    for (auto& f : test::printedPageCorpus()) corpus.push_back(std::move(f));
    return corpus;
}

}  // namespace

int main(int argc, char** argv) {
    bool verbose = false, steps = false;
    std::vector<std::string> selected, encodingNames;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verbose") == 0) {
            verbose = true;
        } else if (std::strcmp(argv[i], "--steps") == 0) {
            steps = true;
        } else if (std::strcmp(argv[i], "--encoding") == 0 && i + 1 < argc) {
            encodingNames.emplace_back(argv[++i]);
        } else if (steps) {
            selected.emplace_back(argv[i]);
        } else {
            std::fprintf(stderr, "usage: bench_text_accuracy [--verbose] [--encoding NAME ...] [--steps [variant ...]]\n");
            return 2;
        }
    }
    const unsigned workers = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
    std::vector<test::H264Encoding> encodings;
    for (const auto& e : test::h264Encodings()) {
        if (encodingNames.empty() || std::find(encodingNames.begin(), encodingNames.end(), e.name) != encodingNames.end()) {
            encodings.push_back(e);
        }
    }
    if (encodings.empty()) {
        std::fprintf(stderr, "bench_text_accuracy: no such encoding; there are:");
        for (const auto& e : test::h264Encodings()) std::fprintf(stderr, " \"%s\"", e.name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    if (steps) {
        // The frames with text of every encoding asked for (only the reference by default).
        if (encodingNames.empty()) encodings.resize(1);
        std::vector<test::CorpusFrame> corpus;
        try {
            for (const auto& encoding : encodings) {
                for (auto& f : test::clearTextCorpus(false, encoding)) corpus.push_back(std::move(f));
                for (auto& f : test::colourContrastTextCorpus(encoding)) corpus.push_back(std::move(f));
            }
            for (auto& f : test::printedPageCorpus()) corpus.push_back(std::move(f));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_text_accuracy: cannot build the corpus: %s\n", e.what());
            return 1;
        }
        return runSteps(corpus, selected, verbose, workers);
    }

    auto header = [](const char* first) {
        std::printf("%-22s %6s %7s %7s %7s %7s %7s %7s %8s %8s\n", first, "frames", "lines", "line P", "line R", "words",
                    "word P", "word R", "invented", "max conf");
    };
    auto row = [](const std::string& name, const Tally& t) {
        const std::string maxConf = t.noText ? std::to_string(t.maxNoTextConfidence).substr(0, 4) : "-";
        std::printf("%-22s %6d %7d %7s %7s %7d %7s %7s %8d %8s\n", name.c_str(), t.frames, t.linesExpected,
                    ratio(t.linesRight, t.linesReported).c_str(), ratio(t.linesRight, t.linesExpected).c_str(),
                    t.wordsExpected, ratio(t.wordsRight, t.wordsReported).c_str(), ratio(t.wordsRight, t.wordsExpected).c_str(),
                    t.invented, maxConf.c_str());
    };

    // Each encoding's corpus is read whole, except frames whose pixels are those of a
    // frame already read (the frames no encoding touches): their reading is reused.
    std::map<std::string, std::vector<ocr::OcrTextLine>> readBefore;  // frame name + pixels -> lines
    struct Summary {
        std::string name, digest;
        Tally text, noText;
    };
    std::vector<Summary> summaries;
    double buildSeconds = 0, readSeconds = 0;
    for (const auto& encoding : encodings) {
        const auto built = std::chrono::steady_clock::now();
        std::vector<test::CorpusFrame> corpus;
        try {
            corpus = corpusOf(encoding);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_text_accuracy: cannot build the corpus: %s\n", e.what());
            return 1;
        }
        buildSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - built).count();

        // Frames are read by a few workers at once; results are scored in corpus order.
        std::vector<std::vector<ocr::OcrTextLine>> results(corpus.size());
        std::vector<std::string> keys(corpus.size());
        std::vector<std::size_t> toRead;
        for (std::size_t i = 0; i < corpus.size(); ++i) {
            const auto& px = corpus[i].image.pixels;
            keys[i] = corpus[i].name + '\0' + std::string(px.begin(), px.end());
            if (auto found = readBefore.find(keys[i]); found != readBefore.end()) {
                results[i] = found->second;
            } else {
                toRead.push_back(i);
            }
        }
        std::atomic<std::size_t> next{0};
        const auto started = std::chrono::steady_clock::now();
        {
            std::vector<std::jthread> pool;
            for (unsigned w = 0; w < workers; ++w) {
                pool.emplace_back([&] {
                    for (std::size_t k; (k = next++) < toRead.size();) {
                        results[toRead[k]] = ocr::recognizeText(corpus[toRead[k]].image, false);
                    }
                });
            }
        }
        readSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        for (const std::size_t i : toRead) readBefore.emplace(keys[i], results[i]);

        std::vector<std::string> order;
        std::map<std::string, Tally> tallies;
        Summary summary{encoding.name, digestOf(corpus), {}, {}};
        if (verbose) std::printf("%s:\n", encoding.name.c_str());
        for (std::size_t i = 0; i < corpus.size(); ++i) {
            if (!tallies.count(corpus[i].group)) order.push_back(corpus[i].group);
            score(corpus[i], results[i], tallies[corpus[i].group], verbose);
            score(corpus[i], results[i], corpus[i].lines.empty() ? summary.noText : summary.text, false);
        }
        // The groups in full for the first encoding, the reference.
        if (summaries.empty()) {
            std::printf("Encoding \"%s\", by group:\n", encoding.name.c_str());
            header("group");
            for (const auto& g : order) row(g, tallies[g]);
            row("all without text", summary.noText);
            row("all with text", summary.text);
            std::printf("\n");
        }
        summaries.push_back(std::move(summary));
        std::fflush(stdout);
    }

    std::printf("Every encoding (H.264 groups encoded so, the other frames as they are):\n");
    std::printf("%-12s %16s %7s %7s %7s %7s %8s %9s %8s\n", "encoding", "corpus digest", "line P", "line R", "word P",
                "word R", "invented", "no-text", "max conf");
    auto share = [](int a, int b) { return b == 0 ? 1.0 : static_cast<double>(a) / b; };
    double worstLineP = 1, worstLineR = 1, worstWordP = 1, worstWordR = 1;
    int worstInvented = 0, worstNoTextInvented = 0;
    float worstConf = 0;
    for (const auto& s : summaries) {
        std::printf("%-12s %16s %7s %7s %7s %7s %8d %9d %8.2f\n", s.name.c_str(), s.digest.c_str(),
                    ratio(s.text.linesRight, s.text.linesReported).c_str(), ratio(s.text.linesRight, s.text.linesExpected).c_str(),
                    ratio(s.text.wordsRight, s.text.wordsReported).c_str(), ratio(s.text.wordsRight, s.text.wordsExpected).c_str(),
                    s.text.invented, s.noText.invented, s.noText.maxNoTextConfidence);
        worstLineP = std::min(worstLineP, share(s.text.linesRight, s.text.linesReported));
        worstLineR = std::min(worstLineR, share(s.text.linesRight, s.text.linesExpected));
        worstWordP = std::min(worstWordP, share(s.text.wordsRight, s.text.wordsReported));
        worstWordR = std::min(worstWordR, share(s.text.wordsRight, s.text.wordsExpected));
        worstInvented = std::max(worstInvented, s.text.invented);
        worstNoTextInvented = std::max(worstNoTextInvented, s.noText.invented);
        worstConf = std::max(worstConf, s.noText.maxNoTextConfidence);
    }
    std::printf("%-12s %16s %7.3f %7.3f %7.3f %7.3f %8d %9d %8.2f\n", "worst", "", worstLineP, worstLineR, worstWordP,
                worstWordR, worstInvented, worstNoTextInvented, worstConf);
    const auto tally = ocr::recognitionTally();
    std::printf("(%zu encodings; corpora made in %.1f s, read in %.1f s by %u workers, %.0f ms per recognition)\n",
                summaries.size(), buildSeconds, readSeconds, workers,
                tally.images > 0 ? 1000.0 * tally.seconds / static_cast<double>(tally.images) : 0.0);
    return 0;
}
