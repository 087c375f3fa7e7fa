/*
 * Makes test frames whose text is known: pictures with none, drawn titles over many grounds, and a
 * printed page, each frame paired with the lines it holds. The corpus functions load or render
 * frames, send those meant to be compressed through an H.264 movie with throughH264(), and put the
 * decoded pictures back by index, so frames and images must stay in the same order. Lines, styles
 * and sizes are dealt out in turn by running counters, not at random. That makes the result
 * repeatable, but a frame added in the middle changes the text of those after it.
 */
#include "support/TextCorpus.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "support/TestSupport.h"
#include "support/TextFrames.h"

namespace lumivane::test {

namespace {

// The frame size of most groups, the width fittingLine() measures against, and the size
// throughH264() scales to when a scaler is named.
constexpr int kWidth = 1280, kHeight = 720;

// Photographs and textures of the data package; none holds any text.
const std::vector<std::string>& noTextPictures() {
    // The order matters: noTextCorpus() seeds a picture's grain from its position, so moving a
    // name changes its grainy frame.
    static const std::vector<std::string> names{"grass.png",  "gravel.png",    "brick.png",  "coffee.png",
                                                "chelsea.png", "rocket.jpg",   "astronaut.png", "coins.png",
                                                "hubble_deep_field.jpg", "camera.png", "moon.png", "motorcycle_left.png"};
    return names;
}

// Lines of known content, the test-card line the misreading was first seen on among them.
const std::vector<std::string>& clearLines() {
    // The corpora walk through this list in order and start again at its end, so an insertion
    // shifts which line appears in which frame.
    static const std::vector<std::string> lines{
        "1024 x 768 25 fps Photo JPEG 75%",
        "Quarterly Results",
        "The Morning Meadow",
        "Interview with the Director",
        "Chapter Three",
        "Filmed on location in Norway",
        "Director of Photography",
        "Live from the Studio",
        "Episode 12 Behind the Scenes",
        "Weather Update at Noon",
        "Subscribe for more videos",
        "Executive Producer",
        "Spring Collection 2025",
        "Coming Soon to Theatres",
        "Press Conference",
        "Mountain Rescue Team",
        "Open 7 Days a Week",
        "Half Time Score 2-1",
    };
    return lines;
}

struct Style {
    const char* font;
    bool bold;
};

const std::vector<Style>& styles() {
    static const std::vector<Style> s{{"DejaVu Sans", false},      {"DejaVu Serif", false},   {"Liberation Sans", true},
                                      {"DejaVu Sans Mono", false}, {"Liberation Serif", false}, {"DejaVu Sans Condensed", true},
                                      {"DejaVu Sans", true},       {"Liberation Mono", false}};
    return s;
}

// Pixel heights for a 720p frame. There are seven sizes and eight styles, numbers with no common
// factor, so stepping through both together repeats a pairing only after 56 lines.
const std::vector<double>& sizes() {
    static const std::vector<double> s{24, 32, 40, 48, 64, 80, 96};
    return s;
}

// The next line (from `next` on, in turn) that fits 80 % of the frame width at that size.
std::string fittingLine(std::size_t& next, const Style& style, double size) {
    // One full turn through the list at most, so a size too large for all the lines ends in the
    // exception instead of an endless loop. `next` belongs to the caller and also moves past lines
    // that were too wide; those are not retried until their turn comes round again.
    for (std::size_t tries = 0; tries < clearLines().size(); ++tries) {
        const std::string& line = clearLines()[next++ % clearLines().size()];
        // Measured with the same font, size and weight it will be drawn with, as all three change
        // the width. The limit is 0.8 x 1280 = 1024 pixels.
        DrawnText probe(line, 0, 0, size, style.font, {1, 1, 1, 1}, style.bold);
        if (measureText(probe).width <= 0.8 * kWidth) return line;
    }
    throw std::logic_error("no corpus line fits at " + std::to_string(size) + " px");
}

enum class Ground { dark, light, bars, photo };

// The group is just a label: whether a frame goes through the encoder is decided by `compressed`,
// so the two have to be kept in step by hand.
struct TextLayout {
    std::string group;
    Ground ground;
    bool boxed;
    bool darkText;
    bool compressed;
};

// Bold white titles centred across the bars in a translucent black box that hugs
// the letters, as a burnt-in title without padding looks: left of the middle the
// bars round the box are brighter than the box, right of it darker. One movie of
// their own, so that the frames of the other groups are encoded as before.
std::vector<CorpusFrame> tightBoxFrames(const H264Encoding& encoding) {
    struct Title {
        const char* text;
        const char* font;
        double size;
    };
    const std::vector<std::pair<Title, Title>> pages{
        {{"Quarterly Results Spring Campaign", "DejaVu Sans", 48}, {"Live from the Studio", "Liberation Sans", 40}},
        {{"Director of Photography", "DejaVu Sans", 56}, {"Coming Soon to Theatres", "DejaVu Sans Condensed", 44}},
        {{"Mountain Rescue Team", "Liberation Sans", 64}, {"Filmed on location in Norway", "DejaVu Sans", 36}},
    };
    const Rgba white{1, 1, 1, 1}, translucentBlack{0, 0, 0, 0.6};
    std::vector<CorpusFrame> frames;
    std::vector<RgbImage> images;
    for (const auto& [title, second] : pages) {
        FrameSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.backdrop = Backdrop::colourBars;
        CorpusFrame frame;
        frame.group = "text tight box H.264";
        // The second title is placed at 216 and the first at 600 pixels from the top. Taking the
        // second one first lists the expected lines from top to bottom.
        for (const auto& [t, top] : {std::pair{second, 0.3 * kHeight}, std::pair{title, kHeight - 120.0}}) {
            DrawnText drawn(t.text, 0, top, t.size, t.font, white, true, translucentBlack);
            drawn.boxPadding = 0;
            const PixelBox ink = measureText(drawn);
            // The text was measured with x at 0, so ink.x is how far the letters start from the
            // drawing position, and taking it off centres the visible ink. An ink width of 800
            // with ink.x 4 gives 240 - 4 = 236.
            drawn.x = (kWidth - ink.width) / 2 - ink.x;
            spec.texts.push_back(drawn);
            frame.lines.push_back(t.text);
        }
        frame.name = frame.group + " " + std::to_string(frames.size());
        images.push_back(renderTextFrame(spec));
        frames.push_back(std::move(frame));
    }
    const auto decoded = throughH264(images, 23, encoding);
    // Safe to index because throughH264() throws unless it returns as many pictures as it was
    // given.
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i].image = decoded[i];
    return frames;
}

// Full-strength colour bars (yellow, cyan, green, magenta, red, blue, black: the white
// bar left out, as white letters over it are lost to anyone) or the 75 % bars with their
// grey one, moved `offset` pixels to the left as scrolling bars are.
RgbImage colourBars(int width, int height, bool fullStrength, int offset) {
    static const std::uint8_t full[7][3] = {{255, 255, 0}, {0, 255, 255}, {0, 255, 0}, {255, 0, 255},
                                            {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    static const std::uint8_t most[7][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                            {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
    RgbImage image(width, height);
    for (int x = 0; x < width; ++x) {
        // Maps a column to a bar from 0 to 6, wrapping round at the right edge. At width 1280 the
        // first bar covers 183 columns; with offset 97 it ends at x = 85, and it comes in again at
        // x = 1183. The offset must not be negative, since % would then give a negative index.
        const int bar = ((x + offset) % width) * 7 / width;
        const std::uint8_t* colour = fullStrength ? full[bar] : most[bar];
        for (int y = 0; y < height; ++y) std::copy_n(colour, 3, image.at(x, y));
    }
    return image;
}

// A photograph graded as a sunlit scene: colours twice as saturated and brighter.
RgbImage sunlit(const RgbImage& picture) {
    RgbImage out = picture;
    for (std::size_t i = 0; i + 2 < out.pixels.size(); i += 3) {
        std::uint8_t* p = &out.pixels[i];
        // Luma is taken before the loop changes the pixel, because all three channels are pushed
        // away from the same grey value.
        const double luma = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
        // Doubling the distance from luma doubles the saturation, and 1.2 brightens. For (200,
        // 150, 100) luma is about 157, and the result is (255, 172, 52), with red clamped from
        // 292. A grey pixel has no distance to double and is just brightened, 100 to 120.
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::clamp(std::lround(1.2 * (luma + 2.0 * (p[c] - luma))), 0L, 255L));
    }
    return out;
}

// A bright graphic: a diagonal sweep through saturated yellow, green, cyan and orange.
RgbImage colourSweep(int width, int height, int phase) {
    // The last stop repeats the first, so the sweep starts over without a visible edge.
    static const double stops[5][3] = {{1, 0.9, 0}, {0.2, 1, 0.1}, {0, 0.95, 1}, {1, 0.55, 0}, {1, 0.9, 0}};
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Position along the diagonal, run through twice per frame and moved by 0.37 of a
            // cycle per phase, then stretched to 0 up to but not including 4. That keeps k at 3 or
            // less and k + 1 inside the five stops. At x 321, y 0, phase 0 in a 1920 x 1080 frame,
            // 321 / 2568 x 2 x 4 = 1, exactly the green stop.
            const double t = std::fmod((x + 0.6 * y) / (width + 0.6 * height) * 2 + phase * 0.37, 1.0) * 4;
            const int k = static_cast<int>(t);
            const double f = t - k;
            for (int c = 0; c < 3; ++c) {
                image.at(x, y)[c] = static_cast<std::uint8_t>(std::lround(255 * (stops[k][c] * (1 - f) + stops[k + 1][c] * f)));
            }
        }
    }
    return image;
}

}  // namespace

std::vector<CorpusFrame> colourContrastTextCorpus(const H264Encoding& encoding) {
    const std::vector<Rgba> light{{1, 1, 1, 1}, {1, 1, 1, 0.55}, {1, 0.96, 0.72, 1}, {0.84, 0.84, 0.84, 1}};
    const std::vector<Rgba> white{{1, 1, 1, 1}, {1, 1, 1, 0.6}};
    const Rgba nearBlack{0.04, 0.04, 0.05, 1};
    const std::vector<std::string> photos{"coffee.png", "chelsea.png", "astronaut.png", "rocket.jpg"};
    // The counters start elsewhere than in clearTextCorpus(), so lines, styles and sizes meet in
    // other combinations. The lambda below advances them by reference, and they run on from one
    // group to the next.
    std::size_t nextLine = 3, nextStyle = 2, nextSize = 3, nextColour = 0;
    // One frame of `width` x `height`: two lines over the ground.
    auto frameOver = [&](const std::string& group, int width, int height, const RgbImage& ground,
                         const std::vector<Rgba>& colours, std::vector<CorpusFrame>& frames, std::vector<RgbImage>& images) {
        // Sizes and line widths are chosen for 720p and scaled when drawn: in a 1080p frame the
        // factor is 1.5 and a 48 px title becomes 72 px. The frame's width grows by the same
        // factor, so a line that fitted still fits.
        const double scale = height / static_cast<double>(kHeight);
        FrameSpec spec;
        spec.width = width;
        spec.height = height;
        spec.backdrop = Backdrop::picture;
        CorpusFrame frame;
        frame.group = group;
        double top = 0.14 * height;
        for (int k = 0; k < 2; ++k) {
            const Style& style = styles()[nextStyle++ % styles().size()];
            // Titles: 40 px and more on a 720p frame.
            const double size = std::max(40.0, sizes()[nextSize++ % sizes().size()]);
            const std::string text = fittingLine(nextLine, style, size);
            DrawnText drawn(text, 0.06 * width, top, size * scale, style.font, colours[nextColour++ % colours.size()], style.bold);
            spec.texts.push_back(drawn);
            frame.lines.push_back(text);
            top = 0.56 * height;
        }
        frame.name = group + " " + std::to_string(frames.size());
        // Picture and frame are appended together, which gives them the same index for the decoded
        // pictures to be put back by.
        images.push_back(renderTextFrame(spec, ground));
        frames.push_back(std::move(frame));
    };
    std::vector<CorpusFrame> frames, scaled;
    std::vector<RgbImage> images, scaledImages;
    // Frames 2 and 5 use the 75 % bars and the others the full-strength ones, with the bars moved
    // 97 pixels further from frame to frame. Frame 5 alone carries near-black text; its bars
    // include no black one for the letters to vanish in.
    for (int i = 0; i < 6; ++i) {
        frameOver("text light on bars H.264", kWidth, kHeight, colourBars(kWidth, kHeight, i % 3 != 2, 97 * i),
                  i == 5 ? std::vector<Rgba>{nearBlack} : light, frames, images);
    }
    for (std::size_t i = 0; i < photos.size(); ++i) {
        frameOver("text light on sunlit photo H.264", kWidth, kHeight, sunlit(loadTestPicture(photos[i], kWidth, kHeight)), white,
                  frames, images);
    }
    // Kept in lists of their own, since these frames have another size and need a separate movie.
    for (int i = 0; i < 4; ++i) {
        frameOver("text light 1080p bilinear H.264", 1920, 1080, colourSweep(1920, 1080, i), light, scaled, scaledImages);
    }
    const auto decoded = throughH264(images, 23, encoding);
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i].image = decoded[i];
    // Decoding with a named scaler brings the 1080p frames down to 1280 x 720, so all frames
    // returned here have one size.
    const auto brought = throughH264(scaledImages, 23, encoding, "bilinear");
    for (std::size_t i = 0; i < scaled.size(); ++i) {
        scaled[i].image = brought[i];
        frames.push_back(std::move(scaled[i]));
    }
    return frames;
}

std::filesystem::path testPictureDir() { return "/usr/local/share/lumivane-test-data"; }

RgbImage loadTestPicture(const std::string& fileName, int width, int height) {
    // Benches make the corpus several times over: each picture is scaled once.
    static std::mutex mutex;
    // The size is part of the key because the same picture is asked for at 720p and at 1080p.
    static std::map<std::tuple<std::string, int, int>, RgbImage> loaded;
    const auto key = std::make_tuple(fileName, width, height);
    {
        // The lock is released before ffmpeg runs, so other pictures can load meanwhile. Two
        // threads that miss the same picture both scale it; emplace() then keeps the first copy
        // and ignores the second.
        std::lock_guard lock(mutex);
        if (auto found = loaded.find(key); found != loaded.end()) return found->second;
    }
    const auto source = testPictureDir() / fileName;
    if (!std::filesystem::exists(source)) {
        throw std::runtime_error("missing test picture " + source.string() + " (run scripts/install-deps.sh)");
    }
    TempDir dir;
    const auto raw = dir / "picture.rgb";
    const std::string size = std::to_string(width) + ":" + std::to_string(height);
    // The picture is enlarged until it covers the frame and then cropped about its centre, so it
    // is never stretched or left with borders. A 600 x 400 picture asked for at 1280 x 720 becomes
    // about 1280 x 853 and loses its top and bottom.
    auto result = runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", source.string(), "-vf",
                              "scale=" + size + ":force_original_aspect_ratio=increase:flags=bicubic,crop=" + size,
                              "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", raw.string()});
    if (result.exitCode != 0) throw std::runtime_error("ffmpeg cannot read " + source.string() + ": " + result.output);
    const std::string bytes = readFileBytes(raw);
    RgbImage image(width, height);
    // Raw video has no header, so the length is the one sign of a wrong or partial result: 1280 x
    // 720 x 3 = 2764800 bytes for a 720p frame.
    if (bytes.size() != image.pixels.size()) throw std::runtime_error("short picture from " + source.string());
    std::copy(bytes.begin(), bytes.end(), image.pixels.begin());
    std::lock_guard lock(mutex);
    loaded.emplace(key, image);
    return image;
}

RgbImage withFilmGrain(const RgbImage& image, double sigma, unsigned seed) {
    RgbImage out = image;
    // A fixed seed gives the same grain from run to run with one standard library; the standard
    // leaves the normal distribution's exact values to the implementation.
    std::mt19937 rng(seed);
    std::normal_distribution<double> grain(0.0, sigma);
    const std::size_t n = out.pixels.size() / 3;
    for (std::size_t i = 0; i < n; ++i) {
        // One draw serves all three channels, so the grain changes brightness and leaves the hue
        // mostly alone. A draw per channel would give coloured specks.
        const double g = grain(rng);
        for (std::size_t c = 0; c < 3; ++c) {
            auto& v = out.pixels[i * 3 + c];
            v = static_cast<std::uint8_t>(std::clamp(std::lround(v + g), 0L, 255L));
        }
    }
    return out;
}

const std::vector<H264Encoding>& h264Encodings() {
    // Each variant changes one setting from the reference, so a differing result can be put down
    // to that setting.
    static const std::vector<H264Encoding> encodings{
        {.name = "reference"},
        {.name = "threads 1", .threads = 1},
        {.name = "threads 3", .threads = 3},
        {.name = "CRF -5", .crfOffset = -5},
        {.name = "CRF +5", .crfOffset = 5},
        {.name = "shift 1 px", .shift = 1},
    };
    return encodings;
}

namespace {

// The picture moved `by` pixels right and down; the edge rows and columns repeat.
RgbImage shifted(const RgbImage& image, int by) {
    if (by <= 0) return image;
    RgbImage out(image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
        // Clamping the source position to 0 fills the uncovered edge. With `by` 1, output columns
        // 0 and 1 both come from source column 0 and column 2 from column 1, while the last source
        // column drops out.
        for (int x = 0; x < image.width; ++x) std::copy_n(image.at(std::max(0, x - by), std::max(0, y - by)), 3, out.at(x, y));
    }
    return out;
}

}  // namespace

// Returns the decoded pictures in the order given, and an empty list for no input. The movie is
// removed with the scratch folder on return.
std::vector<RgbImage> throughH264(const std::vector<RgbImage>& images, int crf, const H264Encoding& encoding,
                                  const std::string& scaler) {
    if (images.empty()) return {};
    TempDir dir;
    std::vector<RgbImage> moved;
    for (const auto& image : images) moved.push_back(shifted(image, encoding.shift));
    // The variant's offset is added to the caller's CRF, so "CRF -5" on 23 encodes at 18, which is
    // finer.
    const auto movie = writeH264Movie(moved, 25, dir / "corpus.mp4", crf + encoding.crfOffset, encoding.threads);
    // Without a scaler the frames come back at the size of the first picture, so the pictures of
    // one call are expected to share a size.
    auto decoded = scaler.empty() ? decodeMovieFrames(movie, images[0].width, images[0].height)
                                  : decodeMovieFrames(movie, kWidth, kHeight, scaler);
    // Callers match pictures to frames by index, so a missing frame must stop here instead of
    // shifting the rest onto the wrong text.
    if (decoded.size() != images.size()) throw std::runtime_error("H.264 round trip lost frames");
    return decoded;
}

std::vector<CorpusFrame> noTextCorpus(bool small, const H264Encoding& encoding) {
    // Grass, gravel and brickwork are what picture detail is most often misread from.
    const std::vector<std::string> names =
        small ? std::vector<std::string>{"grass.png", "gravel.png", "brick.png"} : noTextPictures();
    std::vector<CorpusFrame> out;
    std::vector<RgbImage> plain720, plain1080, grain720;
    for (std::size_t i = 0; i < names.size(); ++i) {
        plain720.push_back(loadTestPicture(names[i], kWidth, kHeight));
        if (!small) plain1080.push_back(loadTestPicture(names[i], 1920, 1080));
        // A seed per picture, so that no two share the same grain pattern.
        grain720.push_back(withFilmGrain(plain720.back(), 9.0, static_cast<unsigned>(i + 1)));
    }
    // CRF 28 is a coarser setting than the 23 used for the text frames. The grainy pictures get a
    // movie of their own below.
    const auto h264 = throughH264(plain720, 28, encoding);
    const auto grainH264 = throughH264(grain720, 28, encoding);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string stem = names[i].substr(0, names[i].find('.'));
        if (small) {
            // One variant of each: the compressed, the grainy and the plain frame.
            const RgbImage& image = i == 0 ? h264[i] : i == 1 ? grainH264[i] : plain720[i];
            out.push_back({"no text 720p", stem, image, {}});
            continue;
        }
        out.push_back({"no text 720p", stem + " 720p", plain720[i], {}});
        out.push_back({"no text 1080p", stem + " 1080p", plain1080[i], {}});
        out.push_back({"no text 720p H.264", stem + " 720p H.264", h264[i], {}});
        out.push_back({"no text grain H.264", stem + " grain H.264", grainH264[i], {}});
    }
    return out;
}

std::vector<CorpusFrame> clearTextCorpus(bool small, const H264Encoding& encoding) {
    // After the group come the ground, whether the text is boxed, whether it is dark, and whether
    // the frame is compressed. The full set makes three frames of each of the nine layouts and
    // adds the three tight-box frames, 30 in all; the small set makes three.
    const std::vector<TextLayout> layouts{
        {"text flat", Ground::dark, false, false, false},  {"text flat", Ground::light, false, true, false},
        {"text flat H.264", Ground::dark, false, false, true}, {"text flat H.264", Ground::light, false, true, true},
        {"text boxed H.264", Ground::photo, true, false, true}, {"text boxed H.264", Ground::photo, true, true, true},
        {"text bars H.264", Ground::bars, true, false, true}, {"text bars H.264", Ground::bars, true, true, true},
        {"text on photo H.264", Ground::photo, false, false, true},
    };
    const std::vector<std::string> photos{"coffee.png", "chelsea.png", "rocket.jpg", "astronaut.png", "moon.png",
                                          "motorcycle_left.png"};
    const Rgba white{1, 1, 1, 1}, nearBlack{0.05, 0.05, 0.06, 1};
    const Rgba darkBox{0.05, 0.05, 0.07, 0.85}, lightBox{0.95, 0.95, 0.93, 0.92};
    // Photographs under unboxed titles are dimmed as a grade behind a title would be.
    auto photoGround = [&](std::size_t k, bool dim) {
        // The loader returns a copy, so dimming it leaves the cached picture as it was.
        RgbImage p = loadTestPicture(photos[k % photos.size()], kWidth, kHeight);
        if (dim) {
            // The conversion cuts off the fraction: 255 becomes 140.25 and then 140.
            for (auto& v : p.pixels) v = static_cast<std::uint8_t>(v * 0.55);
        }
        return p;
    };

    // These run on across layouts. The full set draws 54 lines here, fewer than the 56 after which
    // a pairing of style and size would repeat. Layouts skipped in the small set do not advance
    // the counters, so its frames can carry other lines than the same layouts in the full set.
    std::size_t nextLine = 0, nextStyle = 0, nextSize = 0, nextPhoto = 0;
    // Frames per layout, each with two lines of different styles and sizes.
    const int perLayout = small ? 1 : 3;
    std::vector<CorpusFrame> frames;
    std::vector<bool> compress;
    for (std::size_t l = 0; l < layouts.size(); ++l) {
        const TextLayout& layout = layouts[l];
        if (small && layout.group != "text flat H.264" && layout.group != "text on photo H.264") continue;
        for (int f = 0; f < perLayout; ++f) {
            FrameSpec spec;
            // Stays empty unless the ground is a photo; it is still handed to renderTextFrame() in
            // each case.
            RgbImage picture;
            spec.width = kWidth;
            spec.height = kHeight;
            switch (layout.ground) {
                case Ground::dark:
                    spec.backdrop = Backdrop::flat;
                    spec.backdropColour = {0.04, 0.04, 0.05, 1};
                    break;
                case Ground::light:
                    spec.backdrop = Backdrop::flat;
                    spec.backdropColour = {0.93, 0.92, 0.88, 1};
                    break;
                case Ground::bars: spec.backdrop = Backdrop::colourBars; break;
                case Ground::photo:
                    spec.backdrop = Backdrop::picture;
                    // The counter moves for photo grounds alone. In the full set the boxed layouts
                    // use photos 0 to 5, and the unboxed one starts over with coffee, chelsea and
                    // rocket.
                    picture = photoGround(nextPhoto++, !layout.boxed);
                    break;
            }
            CorpusFrame frame;
            frame.group = layout.group;
            double top = 0.12 * kHeight;
            for (int k = 0; k < 2; ++k) {
                const Style& style = styles()[nextStyle++ % styles().size()];
                const double size = sizes()[nextSize++ % sizes().size()];
                const std::string text = fittingLine(nextLine, style, size);
                DrawnText drawn(text, 0.06 * kWidth, top, size, style.font, layout.darkText ? nearBlack : white, style.bold);
                if (layout.boxed) drawn.box = layout.darkText ? lightBox : darkBox;
                spec.texts.push_back(drawn);
                frame.lines.push_back(text);
                // The lines start at about 86 and 418 pixels from the top, far enough apart for
                // the largest size, 96.
                top = 0.58 * kHeight;
            }
            frame.name = layout.group + " " + std::to_string(frames.size());
            frame.image = renderTextFrame(spec, picture);
            frames.push_back(std::move(frame));
            // Grows together with `frames`; the two loops below rely on equal indexes.
            compress.push_back(layout.compressed);
        }
    }
    // The compressed frames share one movie at a broadcast-like quality.
    std::vector<RgbImage> toEncode;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (compress[i]) toEncode.push_back(frames[i].image);
    }
    const auto decoded = throughH264(toEncode, 23, encoding);
    // Counts decoded pictures separately, because uncompressed frames are skipped and keep the
    // picture they were rendered with. The test has to be the same as in the loop that filled
    // toEncode.
    std::size_t d = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (compress[i]) frames[i].image = decoded[d++];
    }
    if (!small) {
        // Appended last, so the numbers in the other frames' names do not change.
        for (auto& f : tightBoxFrames(encoding)) frames.push_back(std::move(f));
    }
    return frames;
}

std::vector<CorpusFrame> printedPageCorpus() {
    // The page picture is 384 x 191: scaled by 10/3 onto a mid-grey 720p frame.
    const int w = kWidth, h = 637;
    const RgbImage page = loadTestPicture("page.png", w, h);
    RgbImage frame(kWidth, kHeight);
    std::fill(frame.pixels.begin(), frame.pixels.end(), std::uint8_t{128});
    // Leaves 41 grey rows above the page and 42 below it.
    const int top = (kHeight - h) / 2;
    // A whole row is copied at once, 1280 x 3 = 3840 bytes, which works because the page was
    // loaded exactly as wide as the frame.
    for (int y = 0; y < h; ++y) std::copy_n(page.at(0, y), static_cast<std::size_t>(w) * 3, frame.at(0, y + top));
    // The expected lines are given in reading order, from top to bottom. This frame is returned as
    // composed, without a pass through H.264.
    return {{"printed page",
             "page",
             frame,
             {"Region-based segmentation", "Let us first determine markers of the coins and the",
              "background. These markers are pixels that we can label",
              "unambiguously as either object or background. Here,", "the markers are found at the two extreme parts of the",
              "histogram of grey values:", ">>> markers = np.zeros_like(coins)"}}};
}

}  // namespace lumivane::test
