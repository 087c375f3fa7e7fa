// The text-recognition suite of the vision stage: every sampled frame is read once
// and serves the stock-watermark check, the title hits and the privacy radar.

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <set>
#include <thread>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/Timecode.h"
#include "LumivaneKit/platform/ocr/OcrImageOps.h"
#include "LumivaneKit/platform/ocr/RecognitionStop.h"
#include "LumivaneKit/platform/ocr/TextRecognizer.h"
#include "LumivaneKit/platform/spell/UnicodeText.h"
#include "LumivaneKit/video/VisionAIEngine.h"

namespace lumivane::VisionAIEngine {

const std::vector<WatermarkSignature>& stockWatermarkSignatures() {
    static const std::vector<WatermarkSignature> table{
        {"shutterstock", "Shutterstock"},   {"gettyimages", "Getty Images"},     {"getty images", "Getty Images"},
        {"istock", "iStock / Getty"},       {"adobe stock", "Adobe Stock"},      {"adobestock", "Adobe Stock"},
        {"storyblocks", "Storyblocks"},     {"artgrid", "Artgrid"},              {"pond5", "Pond5"},
        {"alamy", "Alamy"},                 {"123rf", "123RF"},                  {"depositphotos", "Depositphotos"},
        {"motion array", "Motion Array"},   {"motionarray", "Motion Array"},     {"envato", "Envato Elements"},
        {"preview only", "Unlicensed Preview"}, {"watermark", "Watermarked Preview"},
    };
    return table;
}

const std::vector<std::string>& mediaOfflineKeywords() {
    static const std::vector<std::string> phrases{"media offline", "clip offline", "missing media", "offline media",
                                                  "media pending"};
    return phrases;
}

namespace {

std::vector<OCRLine> ocrLinesOf(std::vector<ocr::OcrTextLine> read) {
    std::vector<OCRLine> lines;
    for (auto& line : read) {
        lines.push_back(OCRLine{std::move(line.text), line.confidence, NormalizedBox{line.x, line.y, line.width, line.height}});
    }
    return lines;
}

}  // namespace

std::vector<OCRLine> recognizeText(const RgbImage& image, bool languageCorrection, ocr::Readings readings) {
    return ocrLinesOf(ocr::recognizeText(image, languageCorrection, readings));
}

std::vector<OCRLine> readAgainSmaller(const RgbImage& image, bool languageCorrection) {
    return ocrLinesOf(ocr::readAgainSmaller(image, languageCorrection));
}

std::optional<RgbImage> enhanceForWatermarkDetection(const RgbImage& image) {
    if (image.empty()) return std::nullopt;
    const RgbImage controlled = ocr::colorControls(image, 0.0, 2.4, 0.05);
    return ocr::unsharpMask(controlled, 2.5, 1.5);
}

namespace {

QCIssue makeIssue(QCCategory category, QCSeverity severity, std::string title, std::string detail, std::string timecode,
                  double start, double end, std::int64_t frame, std::int64_t endFrame, double confidence,
                  std::optional<NormalizedBox> box, std::string fix) {
    return QCIssue(Uuid::random(), category, severity, std::move(title), std::move(detail), std::move(timecode), start, end,
                   frame, endFrame, confidence, box, std::move(fix), {});
}

std::optional<WatermarkHit> findWatermark(const SampledVideoFrame& frame, const std::vector<OCRLine>& lines) {
    for (const auto& line : lines) {
        const std::string lower = unicode::toLower(line.text);
        for (const auto& sig : stockWatermarkSignatures()) {
            if (lower.find(sig.needle) != std::string::npos) {
                // The line as recognised, unless it holds a credential: that never
                // leaves the suite readable.
                return WatermarkHit{frame, sig.agency, containsSecret(line.text) ? maskSecrets(line.text) : line.text,
                                    line.box};
            }
        }
    }
    return std::nullopt;
}

bool containsAny(const std::string& lower, const std::vector<std::string>& needles) {
    return std::any_of(needles.begin(), needles.end(), [&](const std::string& n) { return lower.find(n) != std::string::npos; });
}

struct Switches {
    bool watermarks;
    bool titles;
    bool privacy;
    bool operator==(const Switches&) const = default;
};

// The reading of the contrast-enhanced copy of a frame, started on the OCR queue beside
// the plain reading so that the two use a core each. Its answer counts only when the
// plain reading finds no watermark, but it is always awaited: a frame is in recognition
// until both readings have ended.
class EnhancedReading {
public:
    EnhancedReading(ImageRef image, std::stop_token stop)
        : answer_(std::make_shared<std::promise<std::vector<OCRLine>>>()) {
        lines_ = answer_->get_future();
        ocrQueue().async([answer = answer_, image = std::move(image), stop = std::move(stop)] {
            const ocr::RecognitionStopScope stopScope(stop);
            try {
                auto enhanced = enhanceForWatermarkDetection(*image);
                answer->set_value(enhanced ? VisionAIEngine::recognizeText(*enhanced, false, ocr::Readings::one) : std::vector<OCRLine>{});
            } catch (...) {
                answer->set_exception(std::current_exception());
            }
        });
    }
    EnhancedReading(const EnhancedReading&) = delete;
    EnhancedReading& operator=(const EnhancedReading&) = delete;
    ~EnhancedReading() {
        if (lines_.valid()) lines_.wait();
    }
    std::vector<OCRLine> lines() { return lines_.get(); }

private:
    std::shared_ptr<std::promise<std::vector<OCRLine>>> answer_;
    std::future<std::vector<OCRLine>> lines_;
};

// A stop cuts the frame's readings short; the caller, stopped, discards what they gave.
FrameOCROutput readFrame(std::size_t index, const SampledVideoFrame& frame, const Switches& on,
                         const std::vector<std::string>& competitors, std::stop_token stop) {
    FrameOCROutput out;
    out.index = index;
    const ImageRef image = frame.cgImage.rgb();
    if (!image) return out;
    const ocr::RecognitionStopScope stopScope(stop);
    std::optional<EnhancedReading> enhanced;
    if (on.watermarks) enhanced.emplace(image, stop);
    const auto lines = recognizeText(*image, false);

    if (on.watermarks) {
        out.watermarkHit = findWatermark(frame, lines);
        auto enhancedLines = enhanced->lines();
        if (!out.watermarkHit) out.watermarkHit = findWatermark(frame, enhancedLines);
    }

    static const std::vector<std::string> needles = [] {
        std::vector<std::string> v;
        for (const auto& s : stockWatermarkSignatures()) v.push_back(s.needle);
        return v;
    }();
    for (const auto& line : lines) {
        if (line.confidence < ocr::kReadAsTextConfidence) continue;
        if (on.titles && unicode::graphemeCount(line.text) >= 3) {
            const std::string lower = unicode::toLower(line.text);
            // A line holding a credential is a secret, never a title.
            if (!containsAny(lower, needles) && !containsAny(lower, mediaOfflineKeywords()) && !containsSecret(line.text)) {
                out.titleHits.push_back(TitleHit{frame, line.text, line.box});
            }
        }
        if (on.privacy) {
            if (auto found = inspectPrivacyText(line.text, competitors)) {
                out.privacyHits.push_back(PrivacyHit{frame, std::move(found->first), std::move(found->second), line.box});
            }
        }
    }
    return out;
}

// A frame is known by its number and its image.
using FrameKey = std::pair<std::int64_t, const void*>;
FrameKey keyOf(const SampledVideoFrame& frame) { return {frame.frameIndex, frame.cgImage.get()}; }

// Frames darker than this are not read (NaN fails the test).
bool brightEnoughToRead(const SampledVideoFrame& frame) { return frame.meanLuma >= 0.02f; }

Switches switchesOf(const ScanConfiguration& config) {
    return Switches{config.enableWatermarkScan, config.enableTitleSpellcheck || config.enableSafeZoneCheck,
                    config.enablePrivacyRadar};
}

// Reads the selected frames with at most two in recognition at once and returns the
// outputs in frame order. Frames found in `ready` (read before the suite started) count
// as done first and are not read again. Runs on the enhance queue; workers run on the
// OCR queue. A stop starts no further frame; once those in recognition are read it
// throws CancellationError.
std::vector<FrameOCROutput> coordinate(const std::vector<std::pair<std::size_t, const SampledVideoFrame*>>& selected,
                                       const Switches& on, const std::vector<std::string>& competitors,
                                       const ProgressCallback& onProgress, std::map<FrameKey, FrameOCROutput> ready,
                                       std::stop_token stop) {
    std::mutex lock;
    std::vector<FrameOCROutput> results;
    results.reserve(selected.size());
    std::size_t done = 0;
    std::exception_ptr firstError;
    std::counting_semaphore<2> permits(2);
    std::mutex groupMutex;
    std::condition_variable groupEmpty;
    std::size_t inFlight = 0;
    const std::size_t total = selected.size();
    auto report = [&](std::size_t count) {
        if (onProgress && (count % 4 == 0 || count == total)) {
            const double fraction = 0.68 + 0.26 * static_cast<double>(count) / static_cast<double>(total);
            onProgress(ScanProgress("Neural Engine OCR & Watermark (" + std::to_string(count) + "/" +
                                        std::to_string(total) + ")...",
                                    fraction, 0, 0, 0));
        }
    };

    std::vector<std::pair<std::size_t, const SampledVideoFrame*>> toRead;
    for (const auto& [index, frame] : selected) {
        const auto found = frame->cgImage ? ready.find(keyOf(*frame)) : ready.end();
        if (found == ready.end()) {
            toRead.emplace_back(index, frame);
            continue;
        }
        FrameOCROutput output = std::move(found->second);
        ready.erase(found);
        output.index = index;
        results.push_back(std::move(output));
        report(++done);
    }

    for (const auto& [index, frame] : toRead) {
        permits.acquire();
        if (stop.stop_requested()) {
            permits.release();
            break;
        }
        {
            std::lock_guard g(groupMutex);
            ++inFlight;
        }
        ocrQueue().async([&, index = index, frame = frame] {
            std::size_t count = 0;
            try {
                FrameOCROutput output = readFrame(index, *frame, on, competitors, stop);
                std::lock_guard g(lock);
                results.push_back(std::move(output));
                count = ++done;
            } catch (...) {
                std::lock_guard g(lock);
                if (!firstError) firstError = std::current_exception();
                count = ++done;
            }
            report(count);
            permits.release();
            std::lock_guard g(groupMutex);
            if (--inFlight == 0) groupEmpty.notify_all();
        });
    }
    {
        std::unique_lock g(groupMutex);
        groupEmpty.wait(g, [&] { return inFlight == 0; });
    }
    if (stop.stop_requested()) throw CancellationError();
    if (firstError) std::rethrow_exception(firstError);
    std::sort(results.begin(), results.end(),
              [](const FrameOCROutput& a, const FrameOCROutput& b) { return a.index < b.index; });
    return results;
}

}  // namespace

struct EarlyTextReading::State {
    Switches on{};
    std::stop_token stop;
    std::vector<std::string> competitors;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<SampledVideoFrame> next;  // offered and not yet started
    int inRecognition = 0;
    std::size_t read = 0;
    bool ended = false;
    std::map<FrameKey, FrameOCROutput> outputs;
    std::set<FrameKey> taken;  // offered and accepted: never read twice
    std::mutex endMutex;  // one end at a time
    std::thread starter;

    // Starts the offered frames. The frame scanner offers them from its capture threads,
    // which run at a lowered priority that every thread they start would inherit; the
    // reading threads are started from here instead, at the priority of the scan.
    static void startFrames(const std::shared_ptr<State>& state) {
        std::unique_lock lock(state->mutex);
        for (;;) {
            state->changed.wait(lock, [&] { return state->ended || state->next; });
            if (state->ended) return;
            SampledVideoFrame frame = std::move(*state->next);
            state->next.reset();
            ++state->inRecognition;
            lock.unlock();
            ocrQueue().async([state, frame] {
                std::optional<FrameOCROutput> output;
                try {
                    output = readFrame(0, frame, state->on, state->competitors, state->stop);
                } catch (...) {
                    // Left for the suite, which reads the frame again and reports what fails.
                }
                {
                    std::lock_guard done(state->mutex);
                    if (output && state->outputs.emplace(keyOf(frame), std::move(*output)).second) ++state->read;
                    --state->inRecognition;
                }
                state->changed.notify_all();
            });
            lock.lock();
        }
    }

    // Takes no more frames and waits for those in recognition.
    void end() {
        const std::lock_guard ending(endMutex);
        {
            std::lock_guard lock(mutex);
            ended = true;
            next.reset();
        }
        changed.notify_all();
        if (starter.joinable()) starter.join();
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return inRecognition == 0; });
    }
};

// What the suite takes from an early reading: its frames read, once it has ended.
struct EarlyTextReadingAccess {
    static std::map<FrameKey, FrameOCROutput> end(EarlyTextReading& early, const ScanConfiguration& config);
};

EarlyTextReading::EarlyTextReading(const ScanConfiguration& config, std::stop_token stop)
    : state_(std::make_shared<State>()) {
    state_->on = switchesOf(config);
    state_->stop = std::move(stop);
    state_->competitors = config.forbiddenCompetitors;
    state_->starter = std::thread([state = state_] { State::startFrames(state); });
}

EarlyTextReading::~EarlyTextReading() { state_->end(); }

void EarlyTextReading::offer(const SampledVideoFrame& frame) {
    State& state = *state_;
    if (!(state.on.watermarks || state.on.titles || state.on.privacy) || !frame.cgImage || !brightEnoughToRead(frame)) {
        return;
    }
    {
        std::lock_guard lock(state.mutex);
        if (state.ended || state.next || state.inRecognition >= 2 || !state.taken.insert(keyOf(frame)).second) return;
        state.next = frame;
    }
    state.changed.notify_all();
}

std::size_t EarlyTextReading::framesRead() const {
    std::lock_guard lock(state_->mutex);
    return state_->read;
}

std::map<FrameKey, FrameOCROutput> EarlyTextReadingAccess::end(EarlyTextReading& early, const ScanConfiguration& config) {
    EarlyTextReading::State& state = *early.state_;
    state.end();
    std::lock_guard lock(state.mutex);
    if (state.on != switchesOf(config) || state.competitors != config.forbiddenCompetitors) return {};
    return std::move(state.outputs);
}

std::pair<std::vector<QCIssue>, std::vector<DetectedTitleAppearance>> runOCRSuiteParallel(
    const VideoMediaInfo& mediaInfo, const std::vector<SampledVideoFrame>& frames, const ScanConfiguration& config,
    std::int64_t nominalFPS, const ProgressCallback& onProgress, EarlyTextReading* early, std::stop_token stop) {
    // Whatever happens below, the early reading has ended once the suite has started.
    std::map<FrameKey, FrameOCROutput> ready;
    if (early) ready = EarlyTextReadingAccess::end(*early, config);

    std::vector<std::pair<std::size_t, const SampledVideoFrame*>> selected;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (brightEnoughToRead(frames[i])) selected.emplace_back(i, &frames[i]);
    }
    if (selected.empty()) return {};

    const Switches on = switchesOf(config);
    const std::vector<std::string> competitors = config.forbiddenCompetitors;

    // The coordinator runs as one work item on the enhance queue; this thread waits
    // for its answer.
    const auto outputs = enhanceQueue().sync(
        [&] { return coordinate(selected, on, competitors, onProgress, std::move(ready), stop); });

    std::vector<WatermarkHit> watermarks;
    std::vector<TitleHit> titleHits;
    std::vector<PrivacyHit> privacy;
    for (const auto& o : outputs) {
        if (o.watermarkHit) watermarks.push_back(*o.watermarkHit);
        titleHits.insert(titleHits.end(), o.titleHits.begin(), o.titleHits.end());
        privacy.insert(privacy.end(), o.privacyHits.begin(), o.privacyHits.end());
    }

    std::vector<QCIssue> issues = collapseWatermarkHits(watermarks, nominalFPS);
    std::vector<DetectedTitleAppearance> titles;
    if (on.titles) {
        if (config.enableTitleSpellcheck) {
            // Which spellings the frames bear out asks the dictionary: only for the spell check.
            std::vector<std::int64_t> framesRead;
            for (const auto& [index, frame] : selected) framesRead.push_back(frame->frameIndex);
            std::sort(framesRead.begin(), framesRead.end());
            // A frame with a word in question is read again on this thread: there are few.
            const FrameReader readAgain = [&stop](const SampledVideoFrame& frame) {
                if (stop.stop_requested()) throw CancellationError();
                const ImageRef image = frame.cgImage.rgb();
                if (!image) return std::vector<OCRLine>{};
                const ocr::RecognitionStopScope stopScope(stop);
                auto lines = VisionAIEngine::readAgainSmaller(*image, false);
                if (stop.stop_requested()) throw CancellationError();
                return lines;
            };
            CheckedTitles checked = checkTitleSpelling(titleHits, nominalFPS, framesRead, config.clientProperNouns, readAgain);
            titles = std::move(checked.titles);
            issues.insert(issues.end(), checked.typos.begin(), checked.typos.end());
        } else {
            titles = deduplicateTitleAppearances(titleHits, nominalFPS);
        }
        if (config.enableSafeZoneCheck) {
            const SafeZonePlatform platform = config.safeZonePlatform.resolved(mediaInfo.width, mediaInfo.height);
            if (platform != SafeZonePlatform::none) {
                auto collisions = detectSafeZoneCollisions(titles, platform);
                issues.insert(issues.end(), collisions.begin(), collisions.end());
            }
        }
    }
    auto privacyIssues = collapsePrivacyHits(privacy, nominalFPS);
    issues.insert(issues.end(), privacyIssues.begin(), privacyIssues.end());
    return {std::move(issues), std::move(titles)};
}

std::vector<QCIssue> collapseWatermarkHits(const std::vector<WatermarkHit>& hits, std::int64_t nominalFPS) {
    std::vector<QCIssue> issues;
    std::size_t i = 0;
    while (i < hits.size()) {
        std::size_t last = i;
        while (last + 1 < hits.size() && hits[last + 1].agency == hits[i].agency &&
               hits[last + 1].frame.timeSeconds - hits[last].frame.timeSeconds <= 3.0) {
            ++last;
        }
        const WatermarkHit& first = hits[i];
        const WatermarkHit& end = hits[last];
        const std::string tc = Timecode::formatFrame(first.frame.frameIndex, nominalFPS, false);
        issues.push_back(makeIssue(
            QCCategory::stockWatermark, QCSeverity::critical, "Unlicensed " + first.agency + " Watermark Found",
            "Detected semi-transparent " + first.agency + " preview watermark (\"" + first.text + "\") in frame at " + tc +
                ". Delivering watermarked stock footage risks client rejection and copyright claims.",
            tc, first.frame.timeSeconds, end.frame.timeSeconds, first.frame.frameIndex, end.frame.frameIndex, 0.95,
            first.box, "Replace preview clip at " + tc + " with licensed clean master from " + first.agency + "."));
        i = last + 1;
    }
    return issues;
}

}  // namespace lumivane::VisionAIEngine
