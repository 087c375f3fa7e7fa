#pragma once
// What the frame scanner hands on: per-frame statistics for its detectors, the frame
// images it keeps for the vision stage, and the result of one scan.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/model/Image.h"

namespace lumivane {

class PictureStore;

/// Picture statistics of one decoded frame, measured on a 32 x 32 grid of luma samples.
struct FrameMetrics {
    std::int64_t frameIndex = 0;  // position of the sample among all samples read, from 0
    double timeSeconds = 0;       // presentation time
    float meanLuma = 0;           // mean of the 1024 grid samples, 0..1
    float lumaStdDev = 0;         // population standard deviation of the same samples
    float redFraction = 0;        // share of grid samples passing the red test
    float magentaFraction = 0;    // share of grid samples passing the magenta test
    float sadFromPrev = 0;        // mean absolute grid difference to the previous measured frame
    float maxTileDiff = 0;        // largest single grid-sample difference to it
};

/// The picture of a kept frame: an RGB image in memory, or one that waits in a picture
/// store and is read back each time a detector asks. Copies share the picture.
class FrameImage {
public:
    FrameImage() = default;
    FrameImage(ImageRef rgb) : rgb_(std::move(rgb)) {}  // an RGB image serves as it is
    /// The image, moved into `store` when it takes it (kept in memory otherwise).
    FrameImage(ImageRef rgb, const std::shared_ptr<PictureStore>& store);

    explicit operator bool() const { return rgb_ || stored_; }
    int width() const { return rgb_ ? rgb_->width : stored_ ? stored_->width : 0; }
    int height() const { return rgb_ ? rgb_->height : stored_ ? stored_->height : 0; }

    /// The picture in RGB: the image itself, or one read back from the store on this call
    /// (the very pixels that went in), which lives only as long as the returned reference
    /// is held. Null when there is no picture; throws platform::FileError when a stored
    /// picture cannot be read back.
    ImageRef rgb() const;

    /// The same for every copy of one picture and different for every other picture.
    const void* get() const { return rgb_ ? static_cast<const void*>(rgb_.get()) : stored_.get(); }

    friend bool operator==(const FrameImage&, const FrameImage&) = default;

private:
    struct Stored {
        std::shared_ptr<PictureStore> store;
        std::uint64_t offset = 0;
        int width = 0;
        int height = 0;
    };
    ImageRef rgb_;
    std::shared_ptr<const Stored> stored_;
};

/// A frame image kept for the vision stage (AI frames and red-slate candidates).
struct SampledVideoFrame {
    std::int64_t frameIndex = 0;
    double timeSeconds = 0;
    /// AI frame: taken because a scene cut happened two frames earlier. Red-slate
    /// candidate: the frame itself is a scene cut.
    bool isSceneCut = false;
    float meanLuma = 0;
    FrameImage cgImage;
};

/// A smaller frame image kept for the lip-sync check.
struct LipSyncSampleFrame {
    std::int64_t frameIndex = 0;
    double timeSeconds = 0;
    FrameImage cgImage;
};

/// The result of one frame scan.
struct VideoScanResult {
    std::int64_t framesAnalyzed = 0;  // samples read, including those without a picture
    std::vector<QCIssue> issues;
    std::vector<SampledVideoFrame> sampledFrames;       // AI frames, ascending frame index
    std::vector<LipSyncSampleFrame> lipSyncFrames;      // ascending frame index
    std::vector<SampledVideoFrame> redSlateCandidates;  // ascending frame index
};

}  // namespace lumivane
