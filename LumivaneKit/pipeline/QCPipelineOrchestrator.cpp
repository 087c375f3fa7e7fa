#include "LumivaneKit/pipeline/QCPipelineOrchestrator.h"

#include <memory>

#include "LumivaneKit/audio/AudioHealthEngine.h"
#include "LumivaneKit/media/MediaInspector.h"
#include "LumivaneKit/pipeline/QCPipelineStages.h"
#include "LumivaneKit/platform/memory/FrameMemory.h"
#include "LumivaneKit/video/VideoFrameScanner.h"
#include "LumivaneKit/video/VisionAIEngine.h"

namespace lumivane::QCPipelineOrchestrator {

ScanReport runFullScan(const std::filesystem::path& url, const ScanConfiguration& config,
                       const ProgressCallback& onProgress, std::stop_token stop) {
    // Made first, so ended last: once every frame of the scan is gone, however it ends,
    // the memory they took goes back to the system.
    const FrameWorkScope frameWork;
    ScanStages<VideoScanResult, VisionAIResult> stages;
    // Text recognition starts on the frames the scanner keeps while it is still decoding;
    // the vision stage takes over what has been read.
    const auto earlyText = std::make_shared<VisionAIEngine::EarlyTextReading>(config, stop);
    stages.inspect = [](const std::filesystem::path& movie) { return MediaInspector::inspect(movie); };
    stages.scanVideo = [earlyText](const VideoMediaInfo& media, const ScanConfiguration& settings,
                                   const ProgressCallback& progress, std::stop_token token) {
        return VideoFrameScanner::scan(media, settings, progress, token,
                                       [earlyText](const SampledVideoFrame& frame) { earlyText->offer(frame); });
    };
    stages.analyzeAudio = [](const VideoMediaInfo& media, const ScanConfiguration& settings,
                             const ProgressCallback& progress, std::stop_token token) {
        return AudioHealthEngine::analyze(media, settings, progress, token);
    };
    stages.analyzeVision = [earlyText](const VideoMediaInfo& media, const VideoScanResult& video,
                                       const AudioScanResult& audio, const ScanConfiguration& settings,
                                       const ProgressCallback& progress, std::stop_token token) {
        // The decoder and its pictures are gone: what they took goes back before the
        // recognition builds up its own working memory.
        returnFreedFrameMemory();
        return VisionAIEngine::analyze(media, video, audio, settings, progress, std::move(token), earlyText.get());
    };
    return runStages(stages, url, config, onProgress, stop);
}

}  // namespace lumivane::QCPipelineOrchestrator
