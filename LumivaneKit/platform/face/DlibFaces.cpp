/*
 * Runs dlib's face detector over a grey picture and then fits the landmark model inside each box
 * found. Both models sit in one process-wide object that calls share without a lock, so callers
 * must take turns. The detector is built on the first request, while the landmark file is read
 * only once a picture has a face.
 */
#include "LumivaneKit/platform/face/DlibFaces.h"

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/serialize.h>

#include <exception>
#include <memory>
#include <string>

#include "LumivaneKit/model/Errors.h"

namespace lumivane::platform::dlibfaces {
namespace {

constexpr const char* kErrorDomain = "Lumivane.Face";
constexpr unsigned long kParts = 68;

struct Models {
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    std::unique_ptr<dlib::shape_predictor> shapes;  // loaded when the first face is found
};

Models& models() {
    // Allocated once and not deleted, so no destructor runs for it at process exit.
    static auto* loaded = new Models;
    return *loaded;
}

// Loads into a local object and stores it only after both checks pass. A failure therefore leaves
// `shapes` null, and the next call reads the file again.
const dlib::shape_predictor& shapeModel(Models& m, const std::filesystem::path& path) {
    if (m.shapes) return *m.shapes;
    auto fresh = std::make_unique<dlib::shape_predictor>();
    try {
        dlib::deserialize(path.string()) >> *fresh;
    } catch (const std::exception& error) {
        throw LumivaneError(kErrorDomain, 1,
                            "Unable to load the face landmark model " + path.string() + ": " + error.what());
    }
    if (fresh->num_parts() != kParts) {
        throw LumivaneError(kErrorDomain, 2, "The face landmark model " + path.string() + " does not have 68 points.");
    }
    m.shapes = std::move(fresh);
    return *m.shapes;
}

}  // namespace

std::vector<Face> findFaces(const std::vector<std::uint8_t>& grey, int width, int height,
                            const std::filesystem::path& shapeModelPath) {
    Models& m = models();
    // dlib takes rows before columns, hence height first.
    dlib::array2d<unsigned char> picture(height, width);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = grey.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        std::copy(row, row + width, &picture[y][0]);
    }
    const std::vector<dlib::rectangle> boxes = m.detector(picture);
    // Returning here means pictures without faces work even when the model file is absent.
    if (boxes.empty()) return {};
    const dlib::shape_predictor& shapes = shapeModel(m, shapeModelPath);
    std::vector<Face> faces;
    faces.reserve(boxes.size());
    for (const dlib::rectangle& box : boxes) {
        const dlib::full_object_detection shape = shapes(picture, box);
        Face face{box.left(), box.top(), box.right(), box.bottom(), {}};
        face.parts.reserve(shape.num_parts());
        // Keeps the model's point order, because callers pick out features by index.
        for (unsigned long i = 0; i < shape.num_parts(); ++i) face.parts.push_back({shape.part(i).x(), shape.part(i).y()});
        faces.push_back(std::move(face));
    }
    return faces;
}

}  // namespace lumivane::platform::dlibfaces
