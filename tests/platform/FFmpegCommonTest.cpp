/*
 * Covers opening media through the FFmpeg helpers: a generated movie yields a working input and
 * decoder, while a missing file and a playlist are refused with a LumivaneError.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/platform/ffmpeg/FFmpegCommon.h"
#include "support/TestSupport.h"

namespace lumivane::ffmpeg {
namespace {

TEST(FFmpegCommon, OpensALocalMovieAndItsDecoder) {
    const auto movie = test::ffmpegFixture("common_small.mov", {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25",
                                                                "-t", "0.4", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    FormatContextPtr input = openInput(movie);
    ASSERT_EQ(input->nb_streams, 1u);
    CodecContextPtr decoder = openDecoder(input->streams[0]);
    EXPECT_EQ(decoder->width, 160);
}

TEST(FFmpegCommon, RefusesMissingFilesAndOtherProtocols) {
    test::TempDir dir;
    EXPECT_THROW(openInput(dir / "missing.mov", "Lumivane.Test", 7), LumivaneError);
    // A playlist that points at another file must not be followed.
    {
        // The temporary stream closes at the end of this statement, so the playlist is on disk
        // before openInput looks at it.
        std::ofstream(dir / "list.m3u8") << "#EXTM3U\n#EXTINF:1,\nfile:///etc/passwd\n";
    }
    EXPECT_THROW(openInput(dir / "list.m3u8"), LumivaneError);
    // Repeats the first call because EXPECT_THROW checks the type alone; the error must also carry
    // the caller's domain and code.
    try {
        openInput(dir / "missing.mov", "Lumivane.Test", 7);
    } catch (const LumivaneError& e) {
        EXPECT_EQ(e.domain(), "Lumivane.Test");
        EXPECT_EQ(e.code(), 7);
    }
}

}  // namespace
}  // namespace lumivane::ffmpeg
