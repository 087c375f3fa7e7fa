/*
 * Writes a copy of a movie beside the source, with the video packets passed through and the audio
 * decoded, corrected and encoded again. normalizeAudioLosslessVideo works in a fixed order: refuse
 * a clashing name, remove an older copy, add the video and then the audio tracks, start the
 * writer, run the pump, finish, measure. FFmpegRemuxIO gives the pump its access to readers and
 * writer, while small free functions decide name, gain, format and colour tags. An audio track's
 * reader, writer input and lane share one index.
 */
#include "LumivaneKit/audio/AudioRemuxNormalizer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <system_error>
#include <vector>

#include "LumivaneKit/audio/AudioBufferProcessing.h"
#include "LumivaneKit/audio/LoudnessMeter.h"
#include "LumivaneKit/audio/RemuxPump.h"
#include "LumivaneKit/media/QuickTimeAtomPatcher.h"
#include "LumivaneKit/media/VideoSampleEntryCarryOver.h"
#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/TextFormat.h"
#include "LumivaneKit/platform/ffmpeg/RemuxReader.h"
#include "LumivaneKit/platform/ffmpeg/RemuxWriter.h"

namespace lumivane::AudioRemuxNormalizer {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void raise(int code, const std::string& message) { throw LumivaneError(kErrorDomain, code, message); }

/// True when `output` names the very file `source` is (same entry, a link to it, or the
/// same file under another letter case on a volume that ignores case).
bool sameFile(const fs::path& source, const fs::path& output) {
    std::error_code ec;
    // equivalent needs files that exist, so that is checked first. It compares the files
    // themselves, which catches hard links and letter case.
    if (fs::exists(output, ec) && fs::equivalent(source, output, ec)) return true;
    // For an output that does not exist yet the comparison falls back on paths, with links
    // resolved in the part that exists.
    return fs::weakly_canonical(source, ec) == fs::weakly_canonical(output, ec) && !ec;
}

/// The media side of the pump: one reader per track, one writer.
class FFmpegRemuxIO final : public RemuxPumpIO {
public:
    // Keeps references only, so readers and writer must outlive this object; the caller builds it
    // in an inner block after them.
    FFmpegRemuxIO(ffmpeg::VideoPacketReader& video, std::vector<std::unique_ptr<ffmpeg::AudioTrackReader>>& audio,
                  ffmpeg::RemuxWriter& writer)
        : video_(video), audio_(audio), writer_(writer) {}

    bool writerIsWriting() override { return writer_.status() == ffmpeg::RemuxWriterStatus::writing; }
    std::optional<std::string> writerError() override { return writer_.error(); }
    void cancelPending() override {
        // The status checks let this run after some of the tracks have already ended.
        if (writer_.status() == ffmpeg::RemuxWriterStatus::writing) writer_.cancel();
        if (video_.isReading()) video_.cancel();
        for (auto& reader : audio_) {
            if (reader->isReading()) reader->cancel();
        }
    }

    // The muxer never pushes back; the pump's pacing keeps its interleaving queue short.
    bool videoReady() override { return true; }
    std::optional<RemuxVideoSample> copyNextVideoSample() override {
        ffmpeg::PacketPtr packet = video_.next();
        if (!packet) return std::nullopt;
        RemuxVideoSample sample;
        // A packet without a timestamp leaves presentationSeconds at its default; converting the
        // AV_NOPTS_VALUE marker would give a huge bogus time.
        if (packet->pts != AV_NOPTS_VALUE) sample.presentationSeconds = ffmpeg::toSeconds(packet->pts, video_.timeBase());
        // Ownership passes from the PacketPtr to the shared payload, whose deleter frees the
        // packet when the last copy of the sample goes. av_packet_free takes the address of a
        // pointer, hence the lambda.
        sample.payload = std::shared_ptr<AVPacket>(packet.release(), [](AVPacket* p) { av_packet_free(&p); });
        return sample;
    }
    bool appendVideoSample(const RemuxVideoSample& sample) override {
        auto* packet = static_cast<AVPacket*>(sample.payload.get());
        return packet && writer_.appendVideo(packet, video_.timeBase());
    }
    void finishVideo() override { writer_.finishVideo(); }

    bool audioReady(std::size_t) override { return true; }
    std::optional<DecodedAudioBuffer> copyNextAudioBuffer(std::size_t lane) override {
        std::optional<ffmpeg::DecodedAudio> decoded = audio_[lane]->next();
        if (!decoded) return std::nullopt;
        DecodedAudioBuffer buffer;
        buffer.samples = std::move(decoded->samples);
        if (std::isfinite(decoded->presentationSeconds)) buffer.presentationSeconds = decoded->presentationSeconds;
        return buffer;
    }
    bool appendAudioBuffer(std::size_t lane, const ProcessedAudioBuffer& buffer) override {
        // The timescale isn't passed on: presentationFrame counts in the lane's rate, which
        // matches the encoder's because both are set from the same format.sampleRate.
        return writer_.appendAudio(lane, buffer.samples.data(), buffer.frameCount, buffer.presentationFrame);
    }
    void finishAudio(std::size_t lane) override { writer_.finishAudio(lane); }

private:
    ffmpeg::VideoPacketReader& video_;
    std::vector<std::unique_ptr<ffmpeg::AudioTrackReader>>& audio_;
    ffmpeg::RemuxWriter& writer_;
};

}  // namespace

bool writesMPEG4(const fs::path& source) {
    const std::string ext = lowercasedExtension(source);
    return ext == "mp4" || ext == "m4v";
}

fs::path outputLocation(const fs::path& source) {
    std::string base = source.stem().string();
    static const std::string suffix = "_AudioFixed";
    // Strips the suffix wherever it occurs, so it doesn't pile up: "Clip_AudioFixed" becomes
    // "Clip" and gets the suffix back once. The search resumes at the erased spot, which also
    // finds a second suffix directly behind the first. A fixed copy can thus map to its own path,
    // which sameFile then catches.
    for (std::size_t at = base.find(suffix); at != std::string::npos; at = base.find(suffix, at)) {
        base.erase(at, suffix.size());
    }
    return source.parent_path() / fittedFileName(base, suffix + "." + (writesMPEG4(source) ? "mp4" : "mov"));
}

// With a preset limit of -1.0 the limiter aims at -1.2. It holds sample peaks, and the true peak
// between samples can be higher.
double ceilingdBTP(DeliveryPreset preset) { return preset.maxTruePeakdBTP() - 0.2; }

// A target of -14 and a reading of -23 give +9 dB, a factor of about 2.82. A reading of -40 asks
// for +26 and is held to +18. At -65 or below, or with NaN, the gain is 0 dB, so silence isn't
// raised.
GainPlan gainPlan(double previousLUFS, DeliveryPreset preset) {
    GainPlan plan;
    const double gainDB = previousLUFS > -65.0 ? preset.targetLUFS() - previousLUFS : 0.0;
    plan.appliedGainDB = std::clamp(gainDB, -24.0, 18.0);
    plan.linearGain = static_cast<float>(AudioHealthEngine::decibelsToGain(plan.appliedGainDB));
    plan.ceilingLinear = static_cast<float>(AudioHealthEngine::decibelsToGain(ceilingdBTP(preset)));
    return plan;
}

std::int64_t aacBitRate(int channels) {
    // Six channels get 768000 bit/s; the cap takes effect above ten channels.
    return std::min<std::int64_t>(static_cast<std::int64_t>(std::max(channels, 1)) * 128000, 1280000);
}

TrackFormat trackFormat(bool hasDescription, double trackSampleRate, int trackChannels, double reportSampleRate) {
    // Rates under 8000 Hz and NaN count as unusable: a described track's own rate comes first,
    // then the report's, then 48000. Without a description the channel count is taken as 2; with
    // one, a count of zero or less becomes 1.
    const double fallbackRate = reportSampleRate >= 8000.0 ? reportSampleRate : 48000.0;
    TrackFormat format;
    if (hasDescription) {
        format.sampleRate = static_cast<int>(std::lround(trackSampleRate >= 8000.0 ? trackSampleRate : fallbackRate));
        format.channels = trackChannels > 0 ? trackChannels : 1;
    } else {
        format.sampleRate = static_cast<int>(std::lround(fallbackRate));
        format.channels = 2;
    }
    return format;
}

ColorCarryOver colorCarryOver(const ColorMetadata& source) {
    ColorCarryOver tags;
    // A source with this status gets the target's triplet rather than its own tags. Here and
    // below, a gamma is set only if the source has the atom, so the copy doesn't gain one.
    if (source.gammaStatus() == GammaHealthStatus::matchedQuickTime) {
        const GammaPatchTarget target = GammaPatchTarget::rec709QuickTime;
        const NclcTriplet triplet = target.nclcTriplet();
        tags.writeColr = true;
        tags.primaries = triplet.primaries;
        tags.transfer = triplet.transfer;
        tags.matrix = triplet.matrix;
        tags.fullRange = source.fullRangeFlag;
        if (source.hasGamaAtom) tags.gamma = target.gammaAtomValue();
        return tags;
    }
    tags.writeColr = source.hasColrAtom;
    // 2 is the standard code point for unspecified.
    tags.primaries = source.colorPrimaries.value_or(2);
    tags.transfer = source.transferFunction.value_or(2);
    tags.matrix = source.matrixCoefficients.value_or(2);
    tags.fullRange = source.fullRangeFlag;
    if (source.hasGamaAtom && source.gamaAtomValue && *source.gamaAtomValue > 0.0) tags.gamma = source.gamaAtomValue;
    return tags;
}

std::string audioTrackErrorMessage(std::size_t trackIndex, int channels, const std::string& reason) {
    return "Audio track " + std::to_string(trackIndex + 1) + " (" + std::to_string(channels) + " channels) " + reason +
           ". Nothing was changed \u2014 fix this file's loudness in your editor instead.";
}

// The codes raised here tell the stage: 1 no video, 2 no audio, 4 a name clash or failed start, 10
// finalising, 11 a single audio track. An empty measure means measureFixedCopy is used.
AudioFixResult normalizeAudioLosslessVideo(const ScanReport& report, bool fixInvertedPhase, std::stop_token stop,
                                           const FixedCopyMeasurer& measure) {
    const auto started = std::chrono::steady_clock::now();
    const fs::path source = report.mediaInfo.url;
    const DeliveryPreset preset = report.preset;
    const bool mpeg4 = writesMPEG4(source);
    const std::string outputExtension = mpeg4 ? "mp4" : "mov";
    const fs::path output = outputLocation(source);

    // A source that already carries the fixed copy's name would be replaced by its own
    // copy: refuse before anything is touched.
    if (sameFile(source, output)) {
        raise(4, "\"" + source.filename().string() +
                     "\" is itself a loudness-fixed copy, so its fixed copy would replace it. Nothing was changed "
                     "\u2014 rename the file before fixing it again.");
    }

    // Remove an older output (the entry itself, never what a link points to).
    {
        std::error_code ec;
        // symlink_status looks at the entry itself, so a link whose target is missing is found and
        // removed too. This must follow the sameFile check, or the source itself could be deleted.
        if (fs::symlink_status(output, ec).type() != fs::file_type::not_found) {
            fs::remove(output, ec);
            if (ec) throw std::system_error(ec, "Cannot remove the older \"" + output.filename().string() + "\"");
        }
    }

    const ffmpeg::SourceTracks tracks = ffmpeg::listSourceTracks(source, "Lumivane.Media", 1);
    if (!tracks.firstVideoStream) raise(1, "No video track found.");
    if (tracks.audio.empty()) raise(2, "No audio track found to normalize.");

    // Video: stored packets in, the same packets out.
    ffmpeg::VideoPacketReader videoReader(source, *tracks.firstVideoStream, "Lumivane.Media", 1);
    ffmpeg::RemuxWriter writer(mpeg4 ? ffmpeg::RemuxContainer::mpeg4 : ffmpeg::RemuxContainer::quickTimeMovie,
                               output);
    {
        // The tags of the file as it is now: it may have been patched or restored since
        // the report was made, and the copy must not bring back what was fixed.
        const ColorCarryOver carry = colorCarryOver(QuickTimeAtomPatcher::inspectColorMetadata(source));
        ffmpeg::VideoColorTags tags;
        tags.writeColr = carry.writeColr;
        tags.primaries = carry.primaries;
        tags.transfer = carry.transfer;
        tags.matrix = carry.matrix;
        // Three cases: flagged full, flagged limited, and no flag, where the range of the source
        // stream is used.
        if (carry.fullRange) {
            tags.range = *carry.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        } else {
            tags.range = videoReader.stream()->codecpar->color_range;
        }
        tags.gamma = carry.gamma;
        writer.addVideoPassthrough(videoReader.stream(), tags);
    }

    // The clean aperture is not written by the muxer: the finished copy gets the source's
    // `clap` atom, byte for byte, before it takes the output's name.
    if (auto clap = QuickTimeAtomPatcher::readVideoSampleEntryAtom(source, "clap")) {
        // The lambda owns the atom because it runs later, after this block and its clap are gone.
        writer.setFinishingStep([clap = std::move(*clap)](const fs::path& copy) {
            QuickTimeAtomPatcher::carryVideoSampleEntryAtom(copy, clap, {"a clean aperture", "the clean aperture"},
                                                            true);
        });
    }

    // Audio: one decoding reader, one encoder input and one lane per track.
    std::vector<std::unique_ptr<ffmpeg::AudioTrackReader>> audioReaders;
    std::vector<AudioLane> lanes;
    // Reader, writer track and lane are added in the same pass and order, because FFmpegRemuxIO
    // uses the lane number as index into both readers and writer.
    for (std::size_t i = 0; i < tracks.audio.size(); ++i) {
        const ffmpeg::SourceAudioTrack& track = tracks.audio[i];
        const TrackFormat format =
            trackFormat(track.hasDescription, track.sampleRate, track.channels, report.mediaInfo.audioSampleRate);
        const ffmpeg::ChannelLayout layout = ffmpeg::remuxChannelLayout(track, format.channels);
        try {
            audioReaders.push_back(std::make_unique<ffmpeg::AudioTrackReader>(
                source, track.streamIndex, format.sampleRate, layout, "Lumivane.Media", 1));
        } catch (const LumivaneError&) {
            // Replaces the caught text with one that names the track, counted from 1, and its
            // channels. Other exception types pass through.
            raise(11, audioTrackErrorMessage(i, format.channels, "could not be read"));
        }
        try {
            writer.addAudioTrack(format.sampleRate, layout, track.language, aacBitRate(format.channels));
        } catch (const LumivaneError&) {
            raise(11, audioTrackErrorMessage(i, format.channels,
                                             "can't be written into a ." + outputExtension + " file"));
        }
        lanes.push_back(AudioLane::make(format.channels, format.sampleRate));
    }

    try {
        writer.start();
    } catch (const LumivaneError& error) {
        raise(4, error.what());
    }

    // One gain, taken from the loudness in the report, goes to all audio tracks of the file.
    const GainPlan plan = gainPlan(report.audioSummary.integratedLUFS, preset);
    int fixedPhaseBlocks = 0;
    {
        FFmpegRemuxIO io(videoReader, audioReaders, writer);
        RemuxPumpSettings settings;
        settings.linearGain = plan.linearGain;
        settings.ceilingLinear = plan.ceilingLinear;
        settings.fixInvertedPhase = fixInvertedPhase;
        // On failure the pump cancels the writer, which removes the partial file.
        runRemuxPump(io, lanes, settings, fixedPhaseBlocks, stop);
    }

    // Must succeed before the measurement below, which opens the copy under its final name.
    if (!writer.finish()) {
        raise(10, writer.error().value_or("Failed to finalize remuxed file."));
    }

    // The copy is complete; from here on it stays, whatever the measurement says.
    const LoudnessFigures after = measure ? measure(output, preset, stop) : measureFixedCopy(output, preset, stop);

    AudioFixResult result;
    result.outputURL = output;
    result.previousLUFS = report.audioSummary.integratedLUFS;
    result.updatedLUFS = after.integratedLUFS;
    result.previousTruePeakdBTP = report.audioSummary.truePeakdBTP;
    result.updatedTruePeakdBTP = after.truePeakdBTP;
    result.appliedGainDB = plan.appliedGainDB;
    result.fixedPhaseBlocks = fixedPhaseBlocks;
    // Includes the time of the second measurement, and is reported as at least 0.05 s.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.elapsedSeconds = std::max(elapsed, 0.05);
    return result;
}

}  // namespace lumivane::AudioRemuxNormalizer
