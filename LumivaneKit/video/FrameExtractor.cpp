/*
 * Produces still pictures from movie files, keeping up to four decoders open between calls. A call
 * holds mutex_ just long enough to find or make the file's Generator, then decodes under that
 * Generator's own mutex, so different files can decode at the same time while requests on one file
 * take turns. A request seeks, reads forward to the wanted picture, scales it down and turns it
 * upright. Callers hold the Generator by shared_ptr, so dropping it from the cache can cancel a
 * request without destroying the decoder it is using.
 */
#include "LumivaneKit/video/FrameExtractor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>

#include "LumivaneKit/platform/ffmpeg/VideoDecoder.h"

namespace lumivane {

// Moves each source pixel to its turned place; at 90 degrees a 1920 x 1080 image becomes 1080 x
// 1920 and its top left pixel lands at (1079, 0). The angle must be 0, 90, 180 or 270, because the
// last case of the switch relies on the swapped output size.
ImageRef rotateImageClockwise(const ImageRef& image, int degrees) {
    if (!image || degrees == 0) return image;
    const int w = image->width, h = image->height;
    const bool quarter = degrees == 90 || degrees == 270;
    RgbImage out(quarter ? h : w, quarter ? w : h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int nx, ny;
            switch (degrees) {
                case 90: nx = h - 1 - y; ny = x; break;
                case 180: nx = w - 1 - x; ny = h - 1 - y; break;
                default: nx = y; ny = w - 1 - x; break;  // 270
            }
            const std::uint8_t* src = image->at(x, y);
            std::uint8_t* dst = out.at(nx, ny);
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
    return makeImage(std::move(out));
}

/// One file's open decoder. Requests on it run one at a time; cancelling makes the
/// requests in progress give up.
struct FrameExtractor::Generator {
    explicit Generator(std::filesystem::path path) : url(std::move(path)) {}

    // Requests compare the counter with the value they started with, so a bump stops those under
    // way while later ones run normally, with no flag to reset.
    void cancelAll() { cancelGeneration.fetch_add(1, std::memory_order_acq_rel); }

    ImageRef image(double seconds, double toleranceBefore, double toleranceAfter) {
        // Read before waiting for the lock, so that a request still queued behind another one is
        // cancelled too.
        const std::uint64_t generation = cancelGeneration.load(std::memory_order_acquire);
        const auto cancelled = [&] { return cancelGeneration.load(std::memory_order_acquire) != generation; };
        std::lock_guard lock(decodeMutex);
        if (cancelled()) return nullptr;
        try {
            if (!opened) {
                // Set before the attempt, so a file that fails to open is not tried again by this
                // Generator; later requests find no decoder and return null until the cache drops
                // it.
                opened = true;
                decoder = VideoDecoder::open(url);
            }
            if (!decoder) return nullptr;
            // NaN and negative times become 0. The microsecond keeps a time on a frame boundary
            // from picking the frame before: at 25 fps, 0.04 becomes 0.040001, when the first
            // frame has already ended.
            const double t = (std::isnan(seconds) || seconds < 0 ? 0.0 : seconds) + 1e-6;
            decoder->seek(t);
            VideoFrame frame, kept;
            bool haveKept = false;
            while (decoder->read(frame)) {
                if (cancelled()) return nullptr;
                const double p = std::isnan(frame.timeSeconds) ? 0.0 : frame.timeSeconds;
                if (p > t + toleranceAfter) {
                    // Past the window: the picture on screen at t is the one before, or,
                    // before the first picture, the first one.
                    return render(haveKept ? kept : frame);
                }
                kept = frame;
                haveKept = true;
                // The picture on screen at t, or one whose time lies within the tolerance.
                const bool onScreen = p + frame.durationSeconds > t;
                // With a tolerance of 0.05 and t at 1.0, a frame starting at 0.96 is accepted
                // without decoding further. Exact requests pass 0 and skip this test.
                const bool withinTolerance = toleranceBefore > 0 && p >= t - toleranceBefore;
                if (onScreen || withinTolerance) return render(kept);
            }
            if (cancelled()) return nullptr;
            // End of the stream: only a time inside the last picture has one.
            if (haveKept && (kept.timeSeconds + kept.durationSeconds > t ||
                             (toleranceBefore > 0 && kept.timeSeconds >= t - toleranceBefore))) {
                return render(kept);
            }
        } catch (const std::exception&) {
            // Unreadable files and damaged streams give no picture.
        }
        return nullptr;
    }

    ImageRef render(const VideoFrame& frame) const {
        if (!frame.hasPicture()) return nullptr;
        const int rotation = decoder->rotationDegrees();
        const bool quarter = rotation == 90 || rotation == 270;
        const double shownW = quarter ? frame.height() : frame.width();
        const double shownH = quarter ? frame.width() : frame.height();
        // The limits apply to the upright picture, and the 1.0 prevents enlarging. A 3840 x 2160
        // picture turned by 90 degrees is shown as 2160 x 3840, so the scale is 0.28125 and the
        // result 608 x 1080.
        const double scale = std::min({1.0, maxWidth / shownW, maxHeight / shownH});
        const int outW = std::max(1, static_cast<int>(std::lround(shownW * scale)));
        const int outH = std::max(1, static_cast<int>(std::lround(shownH * scale)));
        // Conversion comes before the turn, so the sides are swapped back here; scaling first also
        // leaves fewer pixels to rotate.
        auto image = convertToRgbSized(frame.picture.get(), quarter ? outH : outW, quarter ? outW : outH);
        return rotateImageClockwise(image, rotation);
    }

    const std::filesystem::path url;
    std::atomic<std::uint64_t> cancelGeneration{0};
    std::mutex decodeMutex;  // guards everything below
    bool opened = false;
    std::unique_ptr<VideoDecoder> decoder;
};

FrameExtractor& FrameExtractor::shared() {
    static FrameExtractor instance;
    return instance;
}

FrameExtractor::FrameExtractor() = default;
FrameExtractor::~FrameExtractor() = default;

// The caller must hold mutex_, as this method does not lock. It keeps the map and lruOrder_ on the
// same set of files, with the most recently used at the back.
std::shared_ptr<FrameExtractor::Generator> FrameExtractor::generator(const std::filesystem::path& url) {
    if (auto found = generators_.find(url); found != generators_.end()) {
        lruOrder_.erase(std::remove(lruOrder_.begin(), lruOrder_.end(), url), lruOrder_.end());
        lruOrder_.push_back(url);
        return found->second;
    }
    // Makes room before inserting: with a, b, c and d cached in that order, asking for e cancels
    // and drops a.
    while (static_cast<int>(lruOrder_.size()) >= maxCached) {
        const auto oldest = lruOrder_.front();
        lruOrder_.erase(lruOrder_.begin());
        if (auto found = generators_.find(oldest); found != generators_.end()) {
            found->second->cancelAll();
            generators_.erase(found);
        }
    }
    auto made = std::make_shared<Generator>(url);
    generators_[url] = made;
    lruOrder_.push_back(url);
    return made;
}

void FrameExtractor::invalidate(const std::optional<std::filesystem::path>& url) {
    std::lock_guard lock(mutex_);
    if (!url) {
        for (auto& [path, generator] : generators_) generator->cancelAll();
        generators_.clear();
        lruOrder_.clear();
        return;
    }
    if (auto found = generators_.find(*url); found != generators_.end()) {
        found->second->cancelAll();
        generators_.erase(found);
    }
    lruOrder_.erase(std::remove(lruOrder_.begin(), lruOrder_.end(), *url), lruOrder_.end());
}

ImageRef FrameExtractor::extractFrame(const std::filesystem::path& url, double atSeconds, bool exact) {
    std::shared_ptr<Generator> generator;
    {
        std::lock_guard lock(mutex_);
        // The local variable hides the method of the same name, hence this->.
        generator = this->generator(url);
    }
    // The cache is free for other calls while the picture is decoded.
    const double tolerance = exact ? 0.0 : 0.05;
    return generator->image(atSeconds, tolerance, tolerance);
}

std::pair<ImageRef, ImageRef> FrameExtractor::extractFramePair(const std::filesystem::path& urlA,
                                                               const std::filesystem::path& urlB, double atSeconds) {
    std::shared_ptr<Generator> a, b;
    {
        std::lock_guard lock(mutex_);
        a = generator(urlA);
        // urlA has just become the most recent entry, so making room for urlB cannot evict it.
        b = generator(urlB);
    }
    // The lambda borrows local variables, which is sound because get() waits for it before they go
    // away. If both paths are the same, both calls share one Generator and its mutex runs them in
    // turn.
    auto second = std::async(std::launch::async, [&] { return b->image(atSeconds, 0, 0); });
    ImageRef first = a->image(atSeconds, 0, 0);
    return {first, second.get()};
}

std::vector<std::filesystem::path> FrameExtractor::lruOrder() const {
    std::lock_guard lock(mutex_);
    return lruOrder_;
}

}  // namespace lumivane
