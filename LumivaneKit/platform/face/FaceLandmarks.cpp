#include "LumivaneKit/platform/face/FaceLandmarks.h"

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/serialize.h>

#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "LumivaneKit/model/Errors.h"

namespace lumivane::platform {
namespace {

constexpr const char* kErrorDomain = "Lumivane.Face";

// 68-point layout: outer lips 48-59, inner lips 60-67.
constexpr unsigned kOuterLipsFirst = 48;
constexpr unsigned kInnerLipsFirst = 60;
constexpr unsigned kLipsEnd = 68;

struct FaceModels {
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    std::unique_ptr<dlib::shape_predictor> shapes;  // loaded when the first face is found
};

// One process-wide set of models behind one lock: requests run one at a time.
std::mutex& faceLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

FaceModels& models() {
    static auto* loaded = new FaceModels;
    return *loaded;
}

/// Loads the shape model on first use (under the face lock). It is large and most
/// pictures hold no face, so it is read only once a face has been found. A failed load
/// is retried by the next request, so a model installed later is picked up.
const dlib::shape_predictor& shapeModel(FaceModels& m) {
    if (m.shapes) return *m.shapes;
    auto fresh = std::make_unique<dlib::shape_predictor>();
    const auto path = faceLandmarkModelPath();
    try {
        dlib::deserialize(path.string()) >> *fresh;
    } catch (const std::exception& error) {
        throw LumivaneError(kErrorDomain, 1,
                            "Unable to load the face landmark model " + path.string() + ": " + error.what());
    }
    if (fresh->num_parts() != 68) {
        throw LumivaneError(kErrorDomain, 2, "The face landmark model " + path.string() + " does not have 68 points.");
    }
    m.shapes = std::move(fresh);
    return *m.shapes;
}

FaceLandmarkRegion region(const dlib::full_object_detection& shape, unsigned first, unsigned end,
                          const dlib::rectangle& box) {
    const double left = static_cast<double>(box.left());
    const double bottom = static_cast<double>(box.bottom());
    const double width = std::max<double>(1.0, static_cast<double>(box.width()));
    const double height = std::max<double>(1.0, static_cast<double>(box.height()));
    FaceLandmarkRegion out;
    for (unsigned i = first; i < end; ++i) {
        const dlib::point p = shape.part(i);
        out.normalizedPoints.push_back(
            {(static_cast<double>(p.x()) - left) / width, (bottom - static_cast<double>(p.y())) / height});
    }
    return out;
}

}  // namespace

std::filesystem::path faceLandmarkModelPath() { return "/usr/share/dlib/shape_predictor_68_face_landmarks.dat"; }

std::vector<FaceObservation> detectFaceLandmarks(const RgbImage& image) {
    std::lock_guard lock(faceLock());
    FaceModels& m = models();
    if (image.empty() || image.pixels.size() < image.stride() * static_cast<std::size_t>(image.height)) return {};

    dlib::array2d<unsigned char> grey(image.height, image.width);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* p = image.row(y);
        for (int x = 0; x < image.width; ++x, p += 3) {
            grey[y][x] = static_cast<unsigned char>((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
        }
    }
    std::vector<dlib::rectangle> faces = m.detector(grey);
    if (faces.empty()) return {};
    const dlib::shape_predictor& shapes = shapeModel(m);

    std::vector<FaceObservation> observations;
    observations.reserve(faces.size());
    for (const dlib::rectangle& box : faces) {
        const dlib::full_object_detection shape = shapes(grey, box);
        FaceObservation o;
        o.boundingBox = {static_cast<double>(box.left()) / image.width, static_cast<double>(box.top()) / image.height,
                         static_cast<double>(box.width()) / image.width,
                         static_cast<double>(box.height()) / image.height};
        if (shape.num_parts() >= kLipsEnd) {
            o.landmarks = FaceLandmarks{region(shape, kInnerLipsFirst, kLipsEnd, box),
                                        region(shape, kOuterLipsFirst, kInnerLipsFirst, box)};
        }
        observations.push_back(std::move(o));
    }
    return observations;
}

}  // namespace lumivane::platform
