/*
 * Builds ffmpeg argument lists for movies of captions that follow one another at one place, along
 * with the caption timings and the scan settings used with them. Nothing is run here:
 * captionMovieArgs() returns inputs, filters and encoder options, and the caller adds the output.
 * It picks a ground, which also sets a default caption style, turns each caption into a drawtext
 * filter limited to its own time span, and joins those filters to whatever filter chain the ground
 * already has.
 */
#include "support/CaptionMovies.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "support/TextCorpus.h"

namespace lumivane::test {

ScanConfiguration titlesOnlyScan() {
    ScanConfiguration config;
    config.enableWatermarkScan = false;
    config.enablePrivacyRadar = false;
    config.enableSafeZoneCheck = false;
    config.enableDuplicateBRoll = false;
    config.enableLipSync = false;
    return config;
}
namespace {

// Three decimals match the 0.001 s that captionMovieArgs() takes off a caption's end; with fewer,
// that step would be rounded away.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

}  // namespace

std::vector<TimedCaption> chainedCaptions(const std::vector<std::string>& texts, double start, double seconds,
                                          const std::string& font) {
    std::vector<TimedCaption> out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Both times are worked out from the index instead of being added up, so one caption's end
        // and the next one's start are the same number. With start 1 and seconds 0.5 the spans are
        // 1 to 1.5, then 1.5 to 2.
        out.push_back({texts[i], start + seconds * static_cast<double>(i), start + seconds * static_cast<double>(i + 1), font});
    }
    return out;
}

std::vector<std::string> captionMovieArgs(const CaptionMovie& m) {
    const std::string w = std::to_string(m.width), h = std::to_string(m.height), d = number(m.seconds);
    const std::string size = w + "x" + h;
    std::string style;
    std::vector<std::string> args;
    if (m.ground == "bars") {
        args = {"-f", "lavfi", "-i", "smptehdbars=size=" + size + ":rate=25:duration=" + d + ",scroll=h=0.004"};
        style = "box";
    } else if (m.ground == "noise") {
        args = {"-f", "lavfi", "-i", "color=c=0x506070:size=" + size + ":rate=25:duration=" + d + ",noise=alls=30:allf=t+u"};
        style = "outline";
    } else if (m.ground == "gradient") {
        // Worked out on a small grid and scaled up, as graded footage is smooth.
        args = {"-f", "lavfi", "-i",
                "color=c=black:s=160x90:r=25:d=" + d +
                    ",format=gbrp,geq=r='128+100*sin(2*PI*(X/160+T/7))':g='128+100*sin(2*PI*(Y/90+T/5)+X/60)':"
                    "b='128+100*cos(2*PI*((X+Y)/250+T/9))',scale=" + size + ":flags=bicubic"};
        style = "outline";
    } else {
        const auto picture = testPictureDir() / m.ground;
        if (!std::filesystem::exists(picture)) throw std::runtime_error("missing test picture " + picture.string());
        // Panned to and fro across a picture 1.7 times as wide as the frame.
        const std::string wide = std::to_string(static_cast<int>(std::lround(m.width * 1.7)) / 2 * 2);
        // The crop starts at the left edge, reaches the right edge at 6 s and is back at 12 s. For
        // a frame 640 wide the picture is 1088 wide, so x runs from 0 to 448 and back.
        args = {"-loop", "1", "-i", picture.string(), "-t", d, "-r", "25", "-vf",
                "scale=" + wide + ":-2,crop=" + w + ":" + h + ":x='(iw-ow)*(0.5-0.5*cos(2*PI*t/12))':y=(ih-oh)/2"};
        style = "shadow";
    }
    if (!m.style.empty()) style = m.style;
    // The style word becomes drawtext options here. Anything other than "box" and "outline" ends
    // up as the drop shadow.
    style = style == "box"       ? ":box=1:boxcolor=black@0.6:boxborderw=" + std::to_string(m.height / 50)
            : style == "outline" ? ":borderw=2:bordercolor=black"
                                 : ":shadowcolor=black@0.8:shadowx=2:shadowy=2";
    const std::string x = m.lowerLeft ? "w/16" : "(w-tw)/2";
    const std::string fontSize = std::to_string(static_cast<int>(std::lround(m.height * 0.075)));
    std::string filters;
    // drawtext's between() includes both of its ends. For captions meeting at 2 s, the first is
    // enabled up to 1.999 and the second from 2.000, so the frame at exactly 2 s shows one caption
    // and not two on top of each other.
    for (const auto& c : m.captions) {
        if (!filters.empty()) filters += ",";
        // Up to just before the end: the next caption starts on that frame.
        filters += "drawtext=fontfile=" + c.font + ":text='" + c.text + "':fontcolor=white:fontsize=" + fontSize + style +
                   ":x=" + x + ":y=h-th-h/9:enable='between(t," + number(c.start) + "," + number(c.end - 0.001) + ")'";
    }
    // A picture ground already ends in a -vf value, and ffmpeg uses just the last -vf given for a
    // stream, so a second one would lose the scaling and panning. The generated grounds end in
    // their lavfi source instead and get a -vf of their own.
    if (args.back().rfind("scale=", 0) == 0) {
        args.back() += "," + filters;  // the picture's own filters come first
    } else {
        args.insert(args.end(), {"-vf", filters});
    }
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", std::to_string(m.crf), "-pix_fmt", "yuv420p"});
    return args;
}

}  // namespace lumivane::test
