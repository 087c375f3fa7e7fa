#pragma once
// Still frames of movie files for the window: the frame of one movie at a time (exact,
// or within 0.05 s either side), or the exact frames of two movies at the same time.
// One process-wide object keeps an open decoder ("generator") for each of the four most
// recently used files.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "LumivaneKit/model/Image.h"

namespace lumivane {

/// Turns an image 0, 90, 180 or 270 degrees clockwise.
ImageRef rotateImageClockwise(const ImageRef& image, int degrees);

class FrameExtractor {
public:
    /// The one extractor of the program, created on first use.
    static FrameExtractor& shared();

    FrameExtractor();
    ~FrameExtractor();
    FrameExtractor(const FrameExtractor&) = delete;
    FrameExtractor& operator=(const FrameExtractor&) = delete;

    /// Drops the cached generator of a file (every file without one), cancelling its
    /// requests in progress, which then return no image.
    void invalidate(const std::optional<std::filesystem::path>& url = std::nullopt);

    /// The movie's picture at max(seconds, 0): the exact frame, or any frame within
    /// 0.05 s either side when exact is false. Upright (the track's rotation applied) and
    /// at most 1920 x 1080. Null when it cannot be produced (unreadable file, time past
    /// the end, request cancelled).
    ImageRef extractFrame(const std::filesystem::path& url, double atSeconds, bool exact);

    /// The exact frames of two movies at the same time, decoded concurrently.
    std::pair<ImageRef, ImageRef> extractFramePair(const std::filesystem::path& urlA,
                                                   const std::filesystem::path& urlB, double atSeconds);

    /// The cached files, least recently used first.
    std::vector<std::filesystem::path> lruOrder() const;

    static constexpr int maxCached = 4;
    static constexpr int maxWidth = 1920;
    static constexpr int maxHeight = 1080;

    struct Generator;

private:
    std::shared_ptr<Generator> generator(const std::filesystem::path& url);

    mutable std::mutex mutex_;  // operations on the cache run one at a time
    std::map<std::filesystem::path, std::shared_ptr<Generator>> generators_;
    std::vector<std::filesystem::path> lruOrder_;
};

}  // namespace lumivane
