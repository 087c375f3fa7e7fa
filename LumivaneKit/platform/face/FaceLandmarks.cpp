/*
 * Converts an RGB picture to grey, has dlib find the faces, and rescales the results to relative
 * units. Boxes become fractions of the picture with y downwards, while lip points become fractions
 * of their face box with y upwards. One lock covers the whole request, since the dlib models
 * underneath are shared.
 */
#include "LumivaneKit/platform/face/FaceLandmarks.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "LumivaneKit/platform/face/DlibFaces.h"

namespace lumivane::platform {
namespace {

// 68-point layout: outer lips 48-59, inner lips 60-67.
constexpr unsigned kOuterLipsFirst = 48;
// Also the exclusive end of the outer lips, so the two ranges meet without overlapping.
constexpr unsigned kInnerLipsFirst = 60;
constexpr unsigned kLipsEnd = 68;

// One process-wide set of models behind one lock: requests run one at a time.
std::mutex& faceLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

// Maps points [first, end) into the face box. With left 100, right 199, top 50 and bottom 149,
// both sides are 100 and point (150, 99) becomes (0.5, 0.5). Results are not clamped, so a point
// outside the box falls outside 0 to 1. The caller must make sure that `parts` reaches `end`.
FaceLandmarkRegion region(const dlibfaces::Face& face, unsigned first, unsigned end) {
    const double left = static_cast<double>(face.left);
    const double bottom = static_cast<double>(face.bottom);
    const double width = std::max<double>(1.0, static_cast<double>(face.right - face.left + 1));
    const double height = std::max<double>(1.0, static_cast<double>(face.bottom - face.top + 1));
    FaceLandmarkRegion out;
    for (unsigned i = first; i < end; ++i) {
        const dlibfaces::Point p = face.parts[i];
        out.normalizedPoints.push_back(
            {(static_cast<double>(p.x) - left) / width, (bottom - static_cast<double>(p.y)) / height});
    }
    return out;
}

}  // namespace

std::filesystem::path faceLandmarkModelPath() { return "/usr/share/dlib/shape_predictor_68_face_landmarks.dat"; }

std::vector<FaceObservation> detectFaceLandmarks(const RgbImage& image) {
    std::lock_guard lock(faceLock());
    // A pixel buffer shorter than its stated size also counts as no faces, which keeps the loop
    // below within the buffer.
    if (image.empty() || image.pixels.size() < image.stride() * static_cast<std::size_t>(image.height)) return {};

    std::vector<std::uint8_t> grey(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    auto* out = grey.data();
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* p = image.row(y);
        // The integer weights 77, 150 and 29 add up to 256, so the shift by 8 divides them out and
        // white stays 255; adding 128 rounds to nearest.
        for (int x = 0; x < image.width; ++x, p += 3) {
            *out++ = static_cast<std::uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
        }
    }
    const std::vector<dlibfaces::Face> faces = dlibfaces::findFaces(grey, image.width, image.height, faceLandmarkModelPath());

    std::vector<FaceObservation> observations;
    observations.reserve(faces.size());
    for (const dlibfaces::Face& face : faces) {
        FaceObservation o;
        // Right and bottom are inclusive, so sizes need the + 1: a box from 100 to 199 is 100
        // pixels wide.
        o.boundingBox = {static_cast<double>(face.left) / image.width, static_cast<double>(face.top) / image.height,
                         static_cast<double>(face.right - face.left + 1) / image.width,
                         static_cast<double>(face.bottom - face.top + 1) / image.height};
        if (face.parts.size() >= kLipsEnd) {
            // Inner lips come first, matching the field order of FaceLandmarks; swapping the two
            // would still compile.
            o.landmarks = FaceLandmarks{region(face, kInnerLipsFirst, kLipsEnd), region(face, kOuterLipsFirst, kInnerLipsFirst)};
        }
        observations.push_back(std::move(o));
    }
    return observations;
}

}  // namespace lumivane::platform
