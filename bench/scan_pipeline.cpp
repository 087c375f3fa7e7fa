// Time of one whole scan of a 60 s 1080p H.264 movie with stereo audio and on-screen text,
// beside the time it takes only to decode its video, and the sum of the scan's stages run
// one after another. The whole scan runs video and audio side by side, so it should come
// in below the sum and not far above the decode-only time plus the vision stage.
//
// The movie is the one ScanBenchMovie.h makes.


#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "BenchProcess.h"
#include "ScanBenchMovie.h"
#include "StageFigures.h"
#include "LumivaneKit/audio/AudioHealthEngine.h"
#include "LumivaneKit/media/MediaInspector.h"
#include "LumivaneKit/platform/ffmpeg/FFmpegCommon.h"
#include "LumivaneKit/pipeline/QCPipelineOrchestrator.h"
#include "LumivaneKit/video/VideoFrameScanner.h"
#include "LumivaneKit/video/VisionAIEngine.h"

namespace {
namespace fs = std::filesystem;
using namespace lumivane;
using Clock = std::chrono::steady_clock;
using namespace lumivane::ffmpeg;

// Measures one movie in three ways, in sequence: a bare decode of its video, the four stages
// called one by one, and runFullScan on the same path. The stages pass results on, media to video
// and audio and all three to vision, so their order is fixed. One config and one progress callback
// that does nothing serve both the stages and the whole scan, which keeps their times comparable.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Counts frames with the usual FFmpeg loop: send a packet, take out the frames it releases, and
// flush at the end. Frames are dropped at once, so the time covers only opening, reading and
// decoding.
std::int64_t decodeOnly(const fs::path& movie) {
    FormatContextPtr input = openInput(movie);
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    CodecContextPtr decoder = openDecoder(input->streams[index]);
    PacketPtr packet = makePacket();
    FramePtr frame = makeFrame();
    std::int64_t frames = 0;
    // One packet may release no frame or several, so this receives until the decoder has none
    // ready. Emptying it each time also leaves room for the next packet, which the decoder could
    // otherwise refuse.
    auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            ++frames;
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(decoder.get(), packet.get());
            drain();
        }
        // Packets of other streams hold a reference too, so this runs for them as well.
        av_packet_unref(packet.get());
    }
    // A null packet starts the flush: frames still held back for reordering come out in the last
    // drain, and the count could fall short without it.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    return frames;
}

}  // namespace

int main() {
    const fs::path movie = bench::scanBenchMovie();
    const ProgressCallback quiet = [](const ScanProgress&) {};
    const ScanConfiguration config;

    auto start = Clock::now();
    const std::int64_t decoded = decodeOnly(movie);
    const double decodeSeconds = secondsSince(start);

    start = Clock::now();
    const VideoMediaInfo media = MediaInspector::inspect(movie);
    const double probeSeconds = secondsSince(start);
    start = Clock::now();
    const VideoScanResult video = VideoFrameScanner::scan(media, config, quiet);
    const double videoSeconds = secondsSince(start);
    start = Clock::now();
    const AudioScanResult audio = AudioHealthEngine::analyze(media, config, quiet);
    const double audioSeconds = secondsSince(start);
    bench::StageFigures visionFigures;
    const VisionAIResult vision = VisionAIEngine::analyze(media, video, audio, config, quiet);
    visionFigures.stop();
    const double visionSeconds = visionFigures.wall();
    const double stagesSum = probeSeconds + videoSeconds + audioSeconds + visionSeconds;

    bench::StageFigures scanFigures;
    // Gets only the path, so nothing the stages found above is handed to it.
    const ScanReport report = QCPipelineOrchestrator::runFullScan(movie, config, quiet);
    scanFigures.stop();
    const double scanSeconds = scanFigures.wall();

    std::printf("movie: %s (%lld frames decoded)\n", movie.c_str(), static_cast<long long>(decoded));
    std::printf("decode only (video):           %7.2f s  (%.0f fps)\n", decodeSeconds, decoded / decodeSeconds);
    std::printf("stages one after another:      %7.2f s  (probe %.2f, video %.2f, audio %.2f, vision %.2f)\n",
                stagesSum, probeSeconds, videoSeconds, audioSeconds, visionSeconds);
    std::printf("whole scan (video || audio):   %7.2f s  (%.0f fps, %zu findings, %zu titles)\n", scanSeconds,
                report.framesAnalyzed / scanSeconds, report.issues.size(), report.detectedTitles.size());
    // Below 1 when running side by side pays off: 15 s against a sum of 20 s prints 0.75.
    std::printf("whole scan / stages sum:       %7.2f\n", scanSeconds / stagesSum);
    std::printf("whole scan / decode only:      %7.2f\n", scanSeconds / decodeSeconds);
    std::printf("vision stage (%zu kept frames): ", video.sampledFrames.size());
    visionFigures.print();
    std::printf("whole scan:                    ");
    scanFigures.print();
    return 0;
}
