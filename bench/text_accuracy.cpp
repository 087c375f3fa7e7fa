// Text-recognition accuracy on a corpus made at run time (see tests/support/TextCorpus.h):
// photographs and textures with no text, clear drawn text of known content and a
// printed page. Per group, over the lines a check would use (confidence at least 0.45):
// precision and recall of whole lines and of words (exact, case included), the number
// of invented lines (lines sharing no word with the picture's text) and the highest
// line confidence on frames without text.
//
//   bench_text_accuracy [--verbose]
// --verbose also lists, per frame, every line read that is not exactly a line of the
// picture, with its confidence.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LumivaneKit/platform/ocr/TextRecognizer.h"
#include "support/TextCorpus.h"

using namespace lumivane;

namespace {

constexpr float kThreshold = 0.45f;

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
        const bool kept = line.confidence >= kThreshold;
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
}

std::string ratio(int a, int b) {
    if (b == 0) return "-";
    char s[16];
    std::snprintf(s, sizeof s, "%.3f", static_cast<double>(a) / b);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const bool verbose = argc > 1 && std::strcmp(argv[1], "--verbose") == 0;
    const auto built = std::chrono::steady_clock::now();
    std::vector<test::CorpusFrame> corpus;
    try {
        corpus = test::noTextCorpus(false);
        for (auto& f : test::clearTextCorpus(false)) corpus.push_back(std::move(f));
        for (auto& f : test::printedPageCorpus()) corpus.push_back(std::move(f));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_text_accuracy: cannot build the corpus: %s\n", e.what());
        return 1;
    }
    const double buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - built).count();

    // Frames are read by a few workers at once; results are scored in corpus order.
    std::vector<std::vector<ocr::OcrTextLine>> results(corpus.size());
    std::atomic<std::size_t> next{0};
    const unsigned workers = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
    const auto started = std::chrono::steady_clock::now();
    {
        std::vector<std::jthread> pool;
        for (unsigned w = 0; w < workers; ++w) {
            pool.emplace_back([&] {
                for (std::size_t i; (i = next++) < corpus.size();) results[i] = ocr::recognizeText(corpus[i].image, false);
            });
        }
    }
    const double readSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::vector<std::string> order;
    std::map<std::string, Tally> tallies;
    Tally textTotal, noTextTotal;
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        if (!tallies.count(corpus[i].group)) order.push_back(corpus[i].group);
        score(corpus[i], results[i], tallies[corpus[i].group], verbose);
        score(corpus[i], results[i], corpus[i].lines.empty() ? noTextTotal : textTotal, false);
    }
    std::printf("%-22s %6s %7s %7s %7s %7s %7s %7s %8s %8s\n", "group", "frames", "lines", "line P", "line R", "words",
                "word P", "word R", "invented", "max conf");
    auto row = [](const std::string& name, const Tally& t) {
        const std::string maxConf = t.noText ? std::to_string(t.maxNoTextConfidence).substr(0, 4) : "-";
        std::printf("%-22s %6d %7d %7s %7s %7d %7s %7s %8d %8s\n", name.c_str(), t.frames, t.linesExpected,
                    ratio(t.linesRight, t.linesReported).c_str(), ratio(t.linesRight, t.linesExpected).c_str(),
                    t.wordsExpected, ratio(t.wordsRight, t.wordsReported).c_str(), ratio(t.wordsRight, t.wordsExpected).c_str(),
                    t.invented, maxConf.c_str());
    };
    for (const auto& g : order) row(g, tallies[g]);
    row("all without text", noTextTotal);
    row("all with text", textTotal);
    std::printf("(%zu frames; corpus made in %.1f s, read in %.1f s by %u workers)\n", corpus.size(), buildSeconds,
                readSeconds, workers);
    return 0;
}
