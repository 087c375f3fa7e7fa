/*
 * Builds the display texts for frame size and file size, and turns the measured facts of a movie
 * into JSON and back. Writing and reading are mirrored pairs: toJson stores a member under a key
 * and fromJson asks an ObjectReader for that same key, so a member that is added or renamed has to
 * change in both. The audio summary nests its timeline points through their own pair, and the
 * video facts do the same with the colour metadata. Floating-point members go out through
 * json::number along with their type and field name, while integers, strings and flags are
 * assigned directly.
 */
#include "LumivaneKit/model/MediaInfo.h"

#include "LumivaneKit/model/Json.h"
#include "LumivaneKit/model/TextFormat.h"

namespace lumivane {

// ---- VideoMediaInfo

std::string VideoMediaInfo::resolutionLabel() const {
    // Built before the tests because all four results contain it.
    const std::string size = std::to_string(width) + "\u00D7" + std::to_string(height);
    // The tests run from the widest class down and the first match returns, so reordering them
    // would let 1920 catch a 3840-wide movie. Height takes no part: 1920 by 800 gives "1080p
    // (1920×800)", while 1080 by 1920 matches no class and returns the bare size.
    if (width >= 3840) return "4K UHD (" + size + ")";
    if (width >= 2560) return "2.5K (" + size + ")";
    if (width >= 1920) return "1080p (" + size + ")";
    return size;
}

std::string VideoMediaInfo::formattedFileSize() const { return formatByteCount(fileSizeBytes); }

Json VideoMediaInfo::toJson() const {
    Json json = Json::object();
    // The path is stored as URL text, not as a plain path, so fromJson has to read it with fileURL
    // and not with string.
    json["url"] = fileURLString(url);
    json["fileName"] = fileName;
    json["fileSizeBytes"] = fileSizeBytes;
    json["durationSeconds"] = json::number(durationSeconds, "VideoMediaInfo.durationSeconds");
    json["frameRate"] = json::number(frameRate, "VideoMediaInfo.frameRate");
    json["totalFrames"] = totalFrames;
    json["width"] = width;
    json["height"] = height;
    json["codecFourCC"] = codecFourCC;
    json["codecDisplayName"] = codecDisplayName;
    json["isVariableFrameRate"] = isVariableFrameRate;
    json["videoBitrateMbps"] = json::number(videoBitrateMbps, "VideoMediaInfo.videoBitrateMbps");
    json["audioChannels"] = audioChannels;
    json["audioSampleRate"] = json::number(audioSampleRate, "VideoMediaInfo.audioSampleRate");
    json["hasAudioTrack"] = hasAudioTrack;
    json["containerExtension"] = containerExtension;
    json["colorMetadata"] = colorMetadata.toJson();
    json["sha256Short"] = sha256Short;
    return json;
}

VideoMediaInfo VideoMediaInfo::fromJson(const Json& json) {
    const json::ObjectReader r(json, "VideoMediaInfo");
    // Starts from the defaults and then assigns all eighteen members. A new member without a line
    // here would keep its default after loading, and the defaulted operator== would then report a
    // difference from the saved object.
    VideoMediaInfo m;
    m.url = r.fileURL("url");
    m.fileName = r.string("fileName");
    m.fileSizeBytes = r.int64("fileSizeBytes");
    m.durationSeconds = r.number("durationSeconds");
    m.frameRate = r.number("frameRate");
    m.totalFrames = r.int64("totalFrames");
    m.width = r.int64("width");
    m.height = r.int64("height");
    m.codecFourCC = r.string("codecFourCC");
    m.codecDisplayName = r.string("codecDisplayName");
    m.isVariableFrameRate = r.boolean("isVariableFrameRate");
    m.videoBitrateMbps = r.number("videoBitrateMbps");
    m.audioChannels = r.int64("audioChannels");
    m.audioSampleRate = r.number("audioSampleRate");
    m.hasAudioTrack = r.boolean("hasAudioTrack");
    m.containerExtension = r.string("containerExtension");
    // The nested object is handed over whole and ColorMetadata reads its own keys, so its layout
    // can change without touching this function.
    m.colorMetadata = ColorMetadata::fromJson(r.required("colorMetadata"));
    m.sha256Short = r.string("sha256Short");
    return m;
}

// ---- LoudnessTimelinePoint

Json LoudnessTimelinePoint::toJson() const {
    Json json = Json::object();
    json["timeSeconds"] = json::number(timeSeconds, "LoudnessTimelinePoint.timeSeconds");
    json["momentaryLUFS"] = json::number(momentaryLUFS, "LoudnessTimelinePoint.momentaryLUFS");
    json["shortTermLUFS"] = json::number(shortTermLUFS, "LoudnessTimelinePoint.shortTermLUFS");
    json["truePeakdBTP"] = json::number(truePeakdBTP, "LoudnessTimelinePoint.truePeakdBTP");
    json["phaseCorrelation"] = json::number(phaseCorrelation, "LoudnessTimelinePoint.phaseCorrelation");
    return json;
}

LoudnessTimelinePoint LoudnessTimelinePoint::fromJson(const Json& json) {
    const json::ObjectReader r(json, "LoudnessTimelinePoint");
    // The values fill the struct by position, in the order the members are declared. All five are
    // doubles, so reordering the members or swapping two reads here would still compile and put
    // figures in the wrong fields.
    return LoudnessTimelinePoint{r.number("timeSeconds"), r.number("momentaryLUFS"), r.number("shortTermLUFS"),
                                 r.number("truePeakdBTP"), r.number("phaseCorrelation")};
}

// ---- AudioHealthSummary

const AudioHealthSummary& AudioHealthSummary::empty() {
    // Built from the member defaults on the first call, with initialisation that the language
    // makes thread-safe. Callers share this one object through a const reference, so anyone who
    // needs a summary to fill in must take a copy.
    static const AudioHealthSummary summary{};
    return summary;
}

Json AudioHealthSummary::toJson() const {
    Json json = Json::object();
    json["hasAudio"] = hasAudio;
    json["integratedLUFS"] = json::number(integratedLUFS, "AudioHealthSummary.integratedLUFS");
    json["shortTermMaxLUFS"] = json::number(shortTermMaxLUFS, "AudioHealthSummary.shortTermMaxLUFS");
    json["momentaryMaxLUFS"] = json::number(momentaryMaxLUFS, "AudioHealthSummary.momentaryMaxLUFS");
    json["loudnessRangeLU"] = json::number(loudnessRangeLU, "AudioHealthSummary.loudnessRangeLU");
    json["truePeakdBTP"] = json::number(truePeakdBTP, "AudioHealthSummary.truePeakdBTP");
    json["leftRMSdBFS"] = json::number(leftRMSdBFS, "AudioHealthSummary.leftRMSdBFS");
    json["rightRMSdBFS"] = json::number(rightRMSdBFS, "AudioHealthSummary.rightRMSdBFS");
    json["minPhaseCorrelation"] = json::number(minPhaseCorrelation, "AudioHealthSummary.minPhaseCorrelation");
    json["avgPhaseCorrelation"] = json::number(avgPhaseCorrelation, "AudioHealthSummary.avgPhaseCorrelation");
    // Created as an array from the start, so a movie without timeline points still gets an empty
    // list under "timeline". The finished array is then moved into place to avoid copying the
    // points.
    Json points = Json::array();
    for (const auto& point : timeline) points.push_back(point.toJson());
    json["timeline"] = std::move(points);
    return json;
}

AudioHealthSummary AudioHealthSummary::fromJson(const Json& json) {
    const json::ObjectReader r(json, "AudioHealthSummary");
    AudioHealthSummary s;
    s.hasAudio = r.boolean("hasAudio");
    s.integratedLUFS = r.number("integratedLUFS");
    s.shortTermMaxLUFS = r.number("shortTermMaxLUFS");
    s.momentaryMaxLUFS = r.number("momentaryMaxLUFS");
    s.loudnessRangeLU = r.number("loudnessRangeLU");
    s.truePeakdBTP = r.number("truePeakdBTP");
    s.leftRMSdBFS = r.number("leftRMSdBFS");
    s.rightRMSdBFS = r.number("rightRMSdBFS");
    s.minPhaseCorrelation = r.number("minPhaseCorrelation");
    s.avgPhaseCorrelation = r.number("avgPhaseCorrelation");
    // Points are appended in stored order to a timeline that starts empty; nothing is sorted here.
    for (const Json& point : r.array("timeline")) s.timeline.push_back(LoudnessTimelinePoint::fromJson(point));
    return s;
}

}  // namespace lumivane
