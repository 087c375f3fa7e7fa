// The second measurement of a loudness-fixed copy.

#include "LumivaneKit/audio/AudioRemuxNormalizer.h"
#include "LumivaneKit/model/Errors.h"

namespace lumivane::AudioRemuxNormalizer {

LoudnessFigures measureFixedCopy(const std::filesystem::path& output, DeliveryPreset, std::stop_token) {
    // Wired to the probe and the loudness analysis once both are part of the build.
    throw LumivaneError(kErrorDomain, 10,
                        "The loudness of \"" + output.filename().string() + "\" cannot be measured in this build.");
}

}  // namespace lumivane::AudioRemuxNormalizer
