#pragma once
// Faces and their landmarks in a picture, over dlib: the HOG frontal face detector and
// the 68-point shape model (the Debian libdlib-data file). Landmark points are given
// relative to the face's box, 0 to 1 across it, with the origin at the box's bottom-left
// corner and y upwards. Requests are served one at a time for the whole process; the
// shape model is loaded when the first face is found, and kept.

#include <filesystem>
#include <optional>
#include <vector>

#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/model/Image.h"

namespace lumivane::platform {

struct FaceLandmarkPoint {
    double x = 0;
    double y = 0;
};

/// One landmark region: its points in the face box's units (bottom-left origin).
struct FaceLandmarkRegion {
    std::vector<FaceLandmarkPoint> normalizedPoints;
    std::size_t pointCount() const { return normalizedPoints.size(); }
};

/// The regions the lip measurement reads; both are present for every face found.
struct FaceLandmarks {
    std::optional<FaceLandmarkRegion> innerLips;  // the 8 inner-lip points
    std::optional<FaceLandmarkRegion> outerLips;  // the 12 outer-lip points
};

struct FaceObservation {
    NormalizedBox boundingBox;  // picture units, top-left origin
    std::optional<FaceLandmarks> landmarks;
};

/// Location of the 68-point shape model.
std::filesystem::path faceLandmarkModelPath();

/// The frontal faces of the picture, most confident first, each with its landmarks.
/// An empty picture has no faces. Throws LumivaneError (domain "Lumivane.Face") when
/// a face is found and the shape model cannot be loaded.
std::vector<FaceObservation> detectFaceLandmarks(const RgbImage& image);

}  // namespace lumivane::platform
