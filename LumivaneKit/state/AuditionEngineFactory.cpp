/*
 * Builds the FFmpeg engine with a factory that opens the Qt audio output on whichever mixer it is
 * handed.
 */
#include "LumivaneKit/state/AuditionPlayer.h"
#include "LumivaneKit/state/FFmpegAuditionEngine.h"

namespace lumivane {

std::unique_ptr<AuditionEngine> makeAuditionEngine() {
    AuditionEngineOptions options;
    options.makeOutput = [](AuditionAudioMixer& mixer) { return openQtAudioOutput(mixer); };
    return std::make_unique<FFmpegAuditionEngine>(std::move(options));
}

}  // namespace lumivane
