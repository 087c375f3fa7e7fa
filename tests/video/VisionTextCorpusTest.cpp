// A slice of the text-recognition corpus through the whole vision stage: real
// photographs of grass, gravel and brickwork must give no title, typo or safe-zone
// finding, and every word of clear drawn text must be read exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "LumivaneKit/video/VisionAIEngine.h"
#include "support/TextCorpus.h"

namespace lumivane {
namespace {

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

TEST(VisionTextCorpus, TexturesGiveNoTitleFindingAndEveryClearWordIsRead) {
    std::vector<test::CorpusFrame> corpus = test::noTextCorpus(true);
    for (auto& f : test::clearTextCorpus(true)) corpus.push_back(std::move(f));
    ASSERT_GE(corpus.size(), 5u);

    std::vector<SampledVideoFrame> frames;
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        SampledVideoFrame f;
        f.timeSeconds = 4.0 * static_cast<double>(i);
        f.frameIndex = static_cast<std::int64_t>(i) * 100;
        f.meanLuma = 0.4f;
        f.cgImage = makeImage(corpus[i].image);
        frames.push_back(std::move(f));
    }
    VideoMediaInfo info;
    info.frameRate = 25;
    info.width = 1280;
    info.height = 720;
    ScanConfiguration config;
    config.enableDuplicateBRoll = false;
    config.enableLipSync = false;
    const auto result = VisionAIEngine::analyze(info, VideoScanResult{0, {}, frames, {}, {}}, AudioScanResult{}, config, nullptr);

    auto frameAt = [&](double seconds) { return static_cast<std::size_t>(std::lround(seconds / 4.0)); };
    for (const auto& issue : result.issues) {
        const auto& frame = corpus.at(frameAt(issue.startSeconds));
        EXPECT_FALSE(frame.lines.empty()) << "finding on " << frame.name << ": " << issue.title << " / " << issue.detail;
    }
    std::vector<std::vector<std::string>> readWords(corpus.size());
    for (const auto& title : result.detectedTitles) {
        const std::size_t at = frameAt(title.startSeconds);
        EXPECT_FALSE(corpus.at(at).lines.empty()) << "title \"" << title.text << "\" on " << corpus[at].name;
        // A title seen on several frames is one appearance from its first to its last.
        for (std::size_t i = at; i <= frameAt(title.endSeconds) && i < corpus.size(); ++i) {
            for (auto& w : words(title.text)) readWords[i].push_back(w);
        }
    }
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        for (const auto& line : corpus[i].lines) {
            for (const auto& w : words(line)) {
                auto& seen = readWords[i];
                const auto it = std::find(seen.begin(), seen.end(), w);
                EXPECT_NE(it, seen.end()) << "\"" << w << "\" of \"" << line << "\" not read on " << corpus[i].name;
                if (it != seen.end()) seen.erase(it);
            }
        }
    }
}

}  // namespace
}  // namespace lumivane
