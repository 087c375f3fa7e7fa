// The revision diff over real movie files made with the ffmpeg command line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/video/RevisionDiffEngine.h"
#include "support/TestSupport.h"

using namespace lumivane;
using lumivane::test::ffmpegFixture;
using lumivane::test::TempDir;

namespace {

// Lossless H.264, so pictures differ only where the tests paint them.
std::vector<std::string> clip(const std::string& filter, double seconds = 4, int rate = 25) {
    // Options after the input apply to the output, so the filter can be appended last. A quantiser
    // of 0 is what makes x264 lossless here.
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "testsrc2=size=160x90:rate=" + std::to_string(rate) +
                                         ":duration=" + std::to_string(seconds),
                                     "-c:v", "libx264", "-qp", "0", "-preset", "ultrafast", "-g", "25",
                                     "-pix_fmt", "yuv420p"};
    // An empty filter leaves the option out and gives the unpainted clip that the others are
    // measured against.
    if (!filter.empty()) {
        args.insert(args.end(), {"-vf", filter});
    }
    return args;
}

// The grid samples rows 74..88 for grid rows 26-31 and columns 2..37 for grid columns
// 0-7; this box covers exactly those cells.
const std::string kLowerLeftGraphic = "drawbox=x=0:y=72:w=40:h=18:color=black:t=fill:enable='between(n,50,74)'";

std::filesystem::path base() { return ffmpegFixture("rdiff_base_v1.mp4", clip("")); }
std::filesystem::path baseCopy() {
    // Stream copy changes the container without encoding again, so both files decode to the same
    // pictures. Calling base() here also makes sure that the input exists.
    return ffmpegFixture("rdiff_base_copy_v1.mov", {"-i", base().string(), "-c", "copy"});
}

// Runs without progress or a stop request. The default environment leaves the opening of files and
// the chunk plan to the engine.
RevisionDiffReport compare(const std::filesystem::path& a, const std::filesystem::path& b,
                           RevisionDiffEngine::Environment environment = {}) {
    return RevisionDiffEngine::compare(a, b, nullptr, {}, environment);
}

}  // namespace

TEST(RevisionDiffMovie, IdenticalMoviesHaveNoChangedSegment) {
    RevisionDiffReport report = compare(base(), baseCopy());
    // 4 s at 25 frames per second.
    EXPECT_EQ(report.framesCompared, 100);
    EXPECT_EQ(report.changedFrameCount, 0);
    EXPECT_TRUE(report.segments.empty());
    EXPECT_DOUBLE_EQ(report.unchangedPercent(), 100.0);
    EXPECT_DOUBLE_EQ(report.fps, 25.0);
    EXPECT_NEAR(report.durationDeltaSeconds, 0.0, 1e-6);
    EXPECT_EQ(report.fileNameB, "rdiff_base_copy_v1.mov");
}

TEST(RevisionDiffMovie, LowerLeftGraphicIsOneSegmentWithItsBoxAndTimecodes) {
    auto graphic = ffmpegFixture("rdiff_graphic_v1.mp4", clip(kLowerLeftGraphic));
    RevisionDiffReport report = compare(base(), graphic);
    EXPECT_EQ(report.framesCompared, 100);
    ASSERT_EQ(report.segments.size(), 1u);
    const RevisionChangeSegment& segment = report.segments[0];
    EXPECT_EQ(segment.startFrame, 50);
    EXPECT_EQ(segment.endFrame, 74);
    EXPECT_NEAR(segment.startSeconds, 2.0, 1e-6);
    EXPECT_NEAR(segment.endSeconds, 2.96, 1e-6);
    // Frame 50 is 2 x 25 + 0 and frame 74 is 2 x 25 + 24, both ends inclusive.
    EXPECT_EQ(segment.startTimecode, "00:00:02:00");
    EXPECT_EQ(segment.endTimecode, "00:00:02:24");
    // The box follows the grid and not the painted edge: the graphic starts at 72/90 = 0.8, but
    // the first changed grid row is 26, so the top is 26/32 = 0.8125.
    EXPECT_EQ(segment.changedBox, (NormalizedBox{0, 0.8125, 0.25, 0.1875}));
    EXPECT_EQ(segment.regionDescription, "Lower-Third / Bottom-Left Graphic / Region");
    EXPECT_EQ(report.changedFrameCount, 25);
    EXPECT_NEAR(report.unchangedPercent(), 75.0, 1e-9);
}

TEST(RevisionDiffMovie, WholePictureLumaShiftIsAColourShift) {
    // Adds 4 to luma only. That is too little for any single cell to count as changed, but over
    // the whole picture it lifts the mean by about 4/255 = 0.0157, enough to open a segment.
    auto shifted = ffmpegFixture("rdiff_shift_v1.mp4", clip("lutyuv=y=val+4"));
    RevisionDiffReport report = compare(base(), shifted);
    ASSERT_EQ(report.segments.size(), 1u);
    EXPECT_EQ(report.segments[0].regionDescription, "Full Frame / Color Shift");
    EXPECT_EQ(report.segments[0].changedBox, (NormalizedBox{0, 0, 1, 1}));
    EXPECT_EQ(report.segments[0].startFrame, 0);
    // The shift never ends, so the segment has to be closed by the end of the movie, at the last
    // of 100 frames.
    EXPECT_EQ(report.segments[0].endFrame, 99);
}

TEST(RevisionDiffMovie, TwentySecondsRunAsTwoChunksLikeOneChunk) {
    // 20 s at 10 fps; B has a graphic across the seam at frame 100 (10.0 s).
    const std::string graphic = "drawbox=x=100:y=0:w=60:h=20:color=white:t=fill:enable='between(n,95,104)'";
    // 20 s is the shortest duration that is split, and 10 frames per second keeps the clip at 200
    // frames.
    auto a = ffmpegFixture("rdiff_long_a_v1.mp4", clip("", 20, 10));
    auto b = ffmpegFixture("rdiff_long_b_v1.mp4", clip(graphic, 20, 10));
    std::vector<std::size_t> planned;
    RevisionDiffEngine::Environment twoChunks;
    // Wraps the standard plan to record its size. The vector is captured by reference and must
    // outlive the comparison.
    twoChunks.chunkPlan = [&](double d) {
        auto chunks = RevisionDiffEngine::planChunks(d);
        planned.push_back(chunks.size());
        return chunks;
    };
    RevisionDiffEngine::Environment oneChunk;
    oneChunk.chunkPlan = [](double) { return std::vector<std::optional<RevisionDiffTimeRange>>{std::nullopt}; };

    RevisionDiffReport split = compare(a, b, twoChunks);
    RevisionDiffReport whole = compare(a, b, oneChunk);
    // Shows that the duration read from the real file reached the 20 s limit. Without this, both
    // runs could be single passes and agree for no good reason.
    EXPECT_EQ(planned, (std::vector<std::size_t>{2}));
    EXPECT_EQ(whole.framesCompared, 200);
    // A pair read by both chunks, or by neither, at the seam would change this count.
    EXPECT_EQ(split.framesCompared, whole.framesCompared);
    ASSERT_EQ(whole.segments.size(), 1u);
    ASSERT_EQ(split.segments.size(), 1u);
    RevisionChangeSegment s = split.segments[0];
    // The ids are new in each run, so they are made equal before the full comparison.
    s.id = whole.segments[0].id;
    EXPECT_EQ(s, whole.segments[0]);
    EXPECT_EQ(s.startFrame, 95);
    EXPECT_EQ(s.endFrame, 104);
    EXPECT_EQ(s.regionDescription, "Top-Right Graphic / Region");
}

TEST(RevisionDiffMovie, DifferentLengthsStopAtTheShorter) {
    auto shorter = ffmpegFixture("rdiff_short_v1.mp4", clip("", 3));
    RevisionDiffReport report = compare(base(), shorter);
    // 3 s at 25 frames per second give 75 pairs, and the last 25 pictures of the longer movie have
    // no partner. They are not reported as changed.
    EXPECT_EQ(report.framesCompared, 75);
    EXPECT_TRUE(report.segments.empty());
    // The difference is B minus A, so it is negative when B is shorter and flips when the files
    // are swapped. The tolerance is slightly more than one frame of 0.04 s.
    EXPECT_NEAR(report.durationDeltaSeconds, -1.0, 0.05);
    RevisionDiffReport reversed = compare(shorter, base());
    EXPECT_EQ(reversed.framesCompared, 75);
    EXPECT_NEAR(reversed.durationDeltaSeconds, 1.0, 0.05);
}

TEST(RevisionDiffMovie, FileWithoutVideoIsRefused) {
    auto audio = ffmpegFixture("rdiff_audio_only_v1.mov",
                               {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "pcm_s16le"});
    // Each side is tried in turn, so checking only the first file would fail here.
    for (auto [a, b] : std::vector<std::pair<std::filesystem::path, std::filesystem::path>>{{audio, base()},
                                                                                            {base(), audio}}) {
        try {
            compare(a, b);
            ADD_FAILURE() << "no error";
        } catch (const LumivaneError& error) {
            EXPECT_EQ(error.domain(), "Lumivane.Diff");
            EXPECT_EQ(error.code(), 1);
            EXPECT_STREQ(error.what(), "Both files must contain a video track.");
        }
    }
    // Opening real files reports a missing one as a LumivaneError.
    EXPECT_THROW(compare(base(), "/nonexistent/file.mov"), LumivaneError);
}

TEST(RevisionDiffMovie, TruncatedFileIsAnErrorNotAShorterComparison) {
    // Index first, then the pictures: cutting the file leaves an index that points past its end.
    auto whole = ffmpegFixture("rdiff_faststart_v1.mp4", {"-i", base().string(), "-c", "copy", "-movflags", "+faststart"});
    TempDir dir;
    const auto cut = dir / "cut.mp4";
    // Works on a copy, because the cut would otherwise damage the fixture itself.
    std::filesystem::copy_file(whole, cut);
    // Keeps the first 60 percent, which still holds the index, so the file opens normally and the
    // error appears only once reading reaches the lost pictures.
    std::filesystem::resize_file(cut, std::filesystem::file_size(whole) * 6 / 10);
    for (auto [a, b] : std::vector<std::pair<std::filesystem::path, std::filesystem::path>>{{base(), cut},
                                                                                            {cut, base()}}) {
        try {
            RevisionDiffReport report = compare(a, b);
            // Reaching this line means that the early end of data was taken for the end of the
            // movie.
            ADD_FAILURE() << "compared " << report.framesCompared << " frames of a damaged file";
        } catch (const LumivaneError&) {
        }
    }
}

TEST(RevisionDiffMovie, AVideoTrackWithoutDecoderIsCode3OnEitherSide) {
    // The sample entry's codec code becomes one no decoder knows.
    TempDir dir;
    std::string bytes = test::readFileBytes(baseCopy());
    // Uses the MOV copy because an MP4 from ffmpeg also names avc1 among the brands in its header,
    // where a first match would hit the wrong place.
    const std::size_t entry = bytes.find("avc1");
    ASSERT_NE(entry, std::string::npos);
    // The replacement is also four bytes long, so box sizes and offsets in the file stay valid.
    bytes.replace(entry, 4, "zzzz");
    const auto undecodable = dir / "undecodable.mov";
    // The temporary stream is destroyed at the end of this statement, which writes everything out
    // before the comparison opens the file. Binary mode keeps the bytes unchanged.
    std::ofstream(undecodable, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    for (auto [a, b] : std::vector<std::pair<std::filesystem::path, std::filesystem::path>>{{undecodable, base()},
                                                                                            {base(), undecodable}}) {
        try {
            compare(a, b);
            ADD_FAILURE() << "no error";
        } catch (const LumivaneError& error) {
            EXPECT_EQ(error.domain(), "Lumivane.Diff");
            // The track is present, so this must not be reported as code 1, the error for a file
            // without video.
            EXPECT_EQ(error.code(), 3);
            EXPECT_STREQ(error.what(), "Unable to attach NV12 VideoToolbox track output.");
        }
    }
}

TEST(RevisionDiffMovieConcurrency, TwoChunksOfRealMoviesRunWithFourDecoders) {
    const std::string graphic = "drawbox=x=100:y=0:w=60:h=20:color=white:t=fill:enable='between(n,95,104)'";
    // Same names and arguments as in the one-or-two-chunk test above, so both work on equal
    // movies.
    auto a = ffmpegFixture("rdiff_long_a_v1.mp4", clip("", 20, 10));
    auto b = ffmpegFixture("rdiff_long_b_v1.mp4", clip(graphic, 20, 10));
    std::mutex lock;
    std::vector<double> fractions;
    // Uses the engine's own plan, so two chunks each read both movies. Reports may come from
    // different threads, hence the lock around the shared vector.
    RevisionDiffReport report = RevisionDiffEngine::compare(a, b, [&](double fraction, const std::string&) {
        std::lock_guard guard(lock);
        fractions.push_back(fraction);
    });
    EXPECT_EQ(report.framesCompared, 200);
    ASSERT_EQ(report.segments.size(), 1u);
    EXPECT_EQ(report.segments[0].startFrame, 95);
    ASSERT_GE(fractions.size(), 2u);
    // Whatever order the chunks finish in, the last report must be the completed one.
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
}
