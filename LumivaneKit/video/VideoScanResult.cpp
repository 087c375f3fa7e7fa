#include "LumivaneKit/video/VideoScanResult.h"

#include <cerrno>

#include "LumivaneKit/platform/file/PosixFile.h"
#include "LumivaneKit/platform/memory/PictureStore.h"

namespace lumivane {

FrameImage::FrameImage(ImageRef rgb, const std::shared_ptr<PictureStore>& store) {
    if (rgb && store) {
        if (const auto offset = store->store(rgb->pixels.data(), rgb->pixels.size())) {
            stored_ = std::make_shared<const Stored>(Stored{store, *offset, rgb->width, rgb->height});
            return;
        }
    }
    rgb_ = std::move(rgb);
}

ImageRef FrameImage::rgb() const {
    if (rgb_ || !stored_) return rgb_;
    RgbImage image;
    image.width = stored_->width;
    image.height = stored_->height;
    image.pixels.resize(image.stride() * static_cast<std::size_t>(image.height));
    // A frame that went unchecked would leave the scan calling the movie clean where it
    // was never looked at: a picture that cannot be read back fails the scan.
    errno = 0;
    if (!stored_->store->load(stored_->offset, image.pixels.data(), image.pixels.size())) {
        throw platform::FileError("read back a sampled frame from", "the scan's scratch file", errno != 0 ? errno : EIO);
    }
    return makeImage(std::move(image));
}

}  // namespace lumivane
