// Every path that opens a movie refuses what is not a regular file (after following
// links) with a clear error, and never blocks on a named pipe.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include "LumivaneKit/audio/AudioHealthEngine.h"
#include "LumivaneKit/audio/AudioRemuxNormalizer.h"
#include "LumivaneKit/media/MediaInspector.h"
#include "LumivaneKit/media/QuickTimeAtomPatcher.h"
#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/pipeline/DemoVideoGenerator.h"
#include "LumivaneKit/pipeline/QCPipelineOrchestrator.h"
#include "LumivaneKit/video/FrameExtractor.h"
#include "LumivaneKit/video/RevisionDiffEngine.h"
#include "LumivaneKit/video/VideoFrameScanner.h"
#include "ReportFixtures.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

fs::path smallMovie() {
    return test::ffmpegFixture("nonregular_other.mov", {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=0.4",
                                                        "-f", "lavfi", "-i", "sine=duration=0.4", "-c:v", "libx264",
                                                        "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"});
}

VideoMediaInfo factsFor(const fs::path& movie) {
    VideoMediaInfo info;
    info.url = movie;
    info.fileName = movie.filename().string();
    info.frameRate = 25;
    info.totalFrames = 10;
    info.durationSeconds = 0.4;
    info.hasAudioTrack = true;
    info.audioChannels = 1;
    info.audioSampleRate = 44100;
    return info;
}

// One path that opens a movie. It must throw a LumivaneError naming the reason; the frame
// extractor reports no errors at all, so it must give no picture instead.
struct Opener {
    const char* name;
    std::function<void(const fs::path&)> open;
    bool reportsNoErrors = false;
};

const Opener kOpeners[] = {
    {"media probe", [](const fs::path& p) { MediaInspector::inspect(p); }},
    {"full scan", [](const fs::path& p) { QCPipelineOrchestrator::runFullScan(p, ScanConfiguration(), nullptr); }},
    {"frame scanner", [](const fs::path& p) { VideoFrameScanner::scan(factsFor(p), ScanConfiguration(), nullptr); }},
    {"loudness analysis", [](const fs::path& p) { AudioHealthEngine::analyze(factsFor(p), ScanConfiguration(), nullptr); }},
    {"colour-tag reader", [](const fs::path& p) { QuickTimeAtomPatcher::inspectColorMetadata(p); }},
    {"colour-tag fix", [](const fs::path& p) {
         QuickTimeAtomPatcher::patchColorTags(p, GammaPatchTarget::rec709QuickTime, true);
     }},
    {"colour-tag copy", [](const fs::path& p) {
         QuickTimeAtomPatcher::patchColorTags(p, GammaPatchTarget::rec709QuickTime, false);
     }},
    {"colour-tag undo", [](const fs::path& p) {
         ColorMetadata wanted;
         wanted.colorPrimaries = 1;
         wanted.transferFunction = 2;
         wanted.matrixCoefficients = 1;
         QuickTimeAtomPatcher::restoreColorTags(p, wanted);
     }},
    {"loudness fix", [](const fs::path& p) {
         AudioRemuxNormalizer::normalizeAudioLosslessVideo(test::sampleReport(factsFor(p), {}), false);
     }},
    {"revision diff A", [](const fs::path& p) { RevisionDiffEngine::compare(p, smallMovie(), nullptr); }},
    {"revision diff B", [](const fs::path& p) { RevisionDiffEngine::compare(smallMovie(), p, nullptr); }},
    {"frame extractor",
     [](const fs::path& p) {
         const ImageRef image = FrameExtractor::shared().extractFrame(p, 0, true);
         FrameExtractor::shared().invalidate(p);
         if (image) throw std::runtime_error("a picture came out");
     },
     true},
    {"demo master target", [](const fs::path& p) { DemoVideoGenerator::generateDemoMaster(p, false); }},
};

enum class Kind { fifo, linkToFifo, folder };

struct Place {
    Kind kind;
    const char* reason;  // what the error must say
};

const Place kPlaces[] = {
    {Kind::fifo, "named pipe (FIFO)"},
    {Kind::linkToFifo, "named pipe (FIFO)"},
    {Kind::folder, "it is a folder"},
};

// Lets a reader that is stuck opening the pipe go on: a writer opens and closes it.
void unblockReaders(const fs::path& fifo) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

TEST(NonRegularFiles, EveryOpenerRefusesAtOnceWithAClearError) {
    for (const Place& place : kPlaces) {
        for (const Opener& opener : kOpeners) {
            SCOPED_TRACE(std::string(opener.name) + " on " + place.reason);
            test::TempDir dir;
            const fs::path fifo = dir / "pipe.mov";
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            fs::path target = fifo;
            if (place.kind == Kind::linkToFifo) {
                target = dir / "link.mov";
                fs::create_symlink(fifo, target);
            } else if (place.kind == Kind::folder) {
                target = dir / "folder.mov";
                fs::create_directory(target);
            }

            auto attempt = std::async(std::launch::async, [&] {
                try {
                    opener.open(target);
                } catch (const LumivaneError& error) {
                    return std::string(error.what());
                } catch (const std::exception& error) {
                    return std::string("unexpected exception: ") + error.what();
                }
                return std::string("no error");
            });
            if (attempt.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
                ADD_FAILURE() << "still blocked after 20 s";
                while (attempt.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) unblockReaders(fifo);
                continue;
            }
            const std::string message = attempt.get();
            if (opener.reportsNoErrors) {
                EXPECT_EQ(message, "no error");
            } else {
                EXPECT_NE(message.find(place.reason), std::string::npos) << message;
            }
            // Nothing was made at the place and the pipe is still a pipe.
            struct stat st {};
            ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        }
    }
}

}  // namespace
}  // namespace lumivane
