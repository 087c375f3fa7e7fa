#pragma once
// A corpus for text recognition, made at run time: real photographs and textures
// with no text in them (the scikit-image data pictures that scripts/install-deps.sh
// unpacks), and clear text of known content drawn with Cairo/Pango over flat colour,
// colour bars and those photographs, most of it passed through H.264 like real
// footage. Shared by the vision tests and bench_text_accuracy.

#include <filesystem>
#include <string>
#include <vector>

#include "LumivaneKit/model/Image.h"
#include "support/TestSupport.h"

namespace lumivane::test {

struct CorpusFrame {
    std::string group;               // what the frame stands for, e.g. "no text 720p H.264"
    std::string name;                // unique within the corpus
    RgbImage image;
    std::vector<std::string> lines;  // the text in the picture, one entry per line; empty for no text
};

/// Where the unpacked data pictures live.
std::filesystem::path testPictureDir();

/// A data picture (PNG or JPEG) scaled to cover width x height and cropped to the
/// centre, through the ffmpeg command line. Throws std::runtime_error when the file is
/// missing or cannot be decoded.
RgbImage loadTestPicture(const std::string& fileName, int width, int height);

/// Monochrome gaussian film grain of `sigma` grey levels (seeded, repeatable).
RgbImage withFilmGrain(const RgbImage& image, double sigma, unsigned seed);

/// How the corpus's H.264 frames are made. The same drawn frames under another
/// encoding are what recognition must read as well as the first: a rule that mends one
/// picture and not its re-encodes is no rule.
struct H264Encoding {
    std::string name = "reference";
    int threads = kFixtureEncoderThreads;  // libx264 threads: the count changes the bytes it writes
    int crfOffset = 0;                     // added to each group's quality setting
    int shift = 0;                         // pixels the drawn frame moves right and down before encoding
};

/// The reference encoding first, then other encoder thread counts, a higher and a lower
/// quality, and a one-pixel shift of the picture against the encoder's blocks.
const std::vector<H264Encoding>& h264Encodings();

/// The images passed through one H.264 movie at `crf` and decoded back; with a
/// `scaler` (an ffmpeg scaler name) decoded to 1280x720 by that scaler.
std::vector<RgbImage> throughH264(const std::vector<RgbImage>& images, int crf, const H264Encoding& encoding = {},
                                  const std::string& scaler = {});

/// Photographs and textures without text, as 720p and 1080p frames, H.264-compressed
/// and with film grain. `small` gives a handful of the hardest frames only.
std::vector<CorpusFrame> noTextCorpus(bool small, const H264Encoding& encoding = {});

/// Drawn lines of known content: several fonts, 24 to 96 px on a 720p frame, light on
/// dark and dark on light, boxed and unboxed, over flat colour, colour bars and
/// photographs, and bold titles in a tight translucent box across colour bars.
/// `small` gives a few frames only.
std::vector<CorpusFrame> clearTextCorpus(bool small, const H264Encoding& encoding = {});

/// Titles without a box that stand out from their ground by colour more than by
/// brightness (luma): white, faded white, pale yellow and light grey over scrolling
/// colour bars, white and faded white over sunlit photographs, near-black over the bars,
/// and the light ones over a bright graphic drawn at 1080p and brought down to 720p by
/// another scaler. Fonts and sizes as in clearTextCorpus, 40 px and more.
std::vector<CorpusFrame> colourContrastTextCorpus(const H264Encoding& encoding = {});

/// A photographed printed page (the scikit-image page picture) scaled onto a 720p frame.
std::vector<CorpusFrame> printedPageCorpus();

}  // namespace lumivane::test
