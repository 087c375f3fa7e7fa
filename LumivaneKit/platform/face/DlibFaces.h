#pragma once
// The dlib side of face finding: the HOG frontal face detector and the 68-point shape
// model, on a grey picture. Kept in a file of its own so that the sanitizer builds can
// compile dlib's templates as they compile the other libraries we use, uninstrumented
// (instrumented, its filters take most of a scan's time there). Not thread-safe: the
// caller serialises requests.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace lumivane::platform::dlibfaces {

struct Point {
    long x = 0;
    long y = 0;
};

/// A face the detector found: its box in pixels (right and bottom inclusive) and the
/// 68 points the shape model placed in it.
struct Face {
    long left = 0, top = 0, right = 0, bottom = 0;
    std::vector<Point> parts;
};

/// The frontal faces of a grey picture (`width` x `height` bytes, rows one after the
/// other), most confident first. The shape model is read from `shapeModel` when the
/// first face is found, and kept; a failed load throws LumivaneError (domain
/// "Lumivane.Face") and is tried again by the next request.
std::vector<Face> findFaces(const std::vector<std::uint8_t>& grey, int width, int height,
                            const std::filesystem::path& shapeModel);

}  // namespace lumivane::platform::dlibfaces
