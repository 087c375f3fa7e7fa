// The second measurement of a loudness-fixed copy: probe the new file, then run the
// program's own loudness analysis on it with the report's preset. Only the integrated
// loudness and the true peak are kept; findings and speech envelope are dropped.

#include "LumivaneKit/audio/AudioHealthEngine.h"
#include "LumivaneKit/audio/AudioRemuxNormalizer.h"
#include "LumivaneKit/media/MediaInspector.h"
#include "LumivaneKit/model/ScanConfiguration.h"

namespace lumivane::AudioRemuxNormalizer {

LoudnessFigures measureFixedCopy(const std::filesystem::path& output, DeliveryPreset preset, std::stop_token stop) {
    const VideoMediaInfo info = MediaInspector::inspect(output);
    ScanConfiguration config;
    config.preset = preset;
    const AudioScanResult measured = AudioHealthEngine::analyze(info, config, [](const ScanProgress&) {}, stop);
    LoudnessFigures figures;
    figures.integratedLUFS = measured.summary.integratedLUFS;
    figures.truePeakdBTP = measured.summary.truePeakdBTP;
    return figures;
}

}  // namespace lumivane::AudioRemuxNormalizer
