/*
 * Plays a movie's pictures and sound from one decode thread. Callers record the wanted item, seek,
 * rate or surface size under a mutex and wake the thread, which takes a snapshot of these requests
 * and carries them out with the lock released. While playing, the position is computed from a
 * clock anchored either in wall time or in the frames the mixer has pulled, and pictures follow
 * that clock. Work overtaken by a newer request is recognised by its item number and rate serial
 * and dropped. Results go out as events posted with the lock held.
 */
#include "LumivaneKit/state/FFmpegAuditionEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "LumivaneKit/platform/ffmpeg/AudioTrackDecoder.h"
#include "LumivaneKit/platform/ffmpeg/VideoDecoder.h"
#include "LumivaneKit/video/FrameExtractor.h"

namespace lumivane {

namespace {

// Stands for a duration or picture time that is not known. Test it with isnan or isfinite, since
// NaN fails every ordered comparison.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
/// Ticks per second of media time.
constexpr double kTicksPerSecond = 30.0;
/// How often the decode thread looks at the clock while playing.
constexpr auto kPlayPoll = std::chrono::milliseconds(4);
/// Sound decoded ahead: before play starts, and while it runs.
constexpr double kAudioPreRollSeconds = 0.25;
constexpr double kAudioAheadSeconds = 0.5;
/// Room per track ring.
constexpr double kRingSeconds = 1.0;
/// Largest piece of sound decoded at once.
constexpr std::size_t kAudioChunkFrames = 4096;
/// Past the last picture, a seek shows the last one; it is looked for this far back.
constexpr double kLastPictureSearch = 2.0;
// Absorbs rounding, so that a position a hair short of a picture, a tick or the end counts as
// having reached it.
constexpr double kEpsilon = 1e-9;

using Kind = AuditionEngineEvent::Kind;

}  // namespace

struct FFmpegAuditionEngine::Impl {
    // ---- set at construction ---------------------------------------------------------------
    AuditionEngineOptions options;
    std::shared_ptr<const PlaybackTimeSource> time;
    MonoFoldDownState fold;
    AuditionAudioMixer mixer;
    std::unique_ptr<AudioOutput> output;

    // ---- shared: guarded by `mutex` ---------------------------------------------------------
    mutable std::mutex mutex;
    std::condition_variable wake;
    EventSink sink;
    struct OpenCommand {
        std::filesystem::path path;
        std::uint64_t id = 0;
    };
    struct SeekCommand {
        double target = 0;
        std::uint64_t id = 0;
    };
    std::optional<OpenCommand> openCommand;
    bool closeCommand = false;
    std::optional<SeekCommand> seekCommand;
    // Id of the seek the decode thread is working on, 0 when there is none; ids start at 1. It
    // tells seek() whether there is a decode worth interrupting.
    std::uint64_t seekInProgress = 0;
    float desiredRate = 0;
    // Bumped by each rate request, even one for the same rate, so the decode thread sees a request
    // by comparing serials and not rates.
    std::uint64_t rateSerial = 0;
    std::uint64_t handledRateSerial = 0;
    int surfaceWidth = 0, surfaceHeight = 0;
    std::uint64_t surfaceSerial = 0, handledSurfaceSerial = 0;
    bool quit = false;
    std::uint64_t nextItem = 0, nextSeek = 0;
    // Changes as soon as open() or close() is called, while the decode thread's item.id follows
    // later. As long as the two differ, that thread's results belong to an abandoned item. 0 means
    // nothing is open.
    std::uint64_t currentItem = 0;
    double duration = kNaN;
    ImageRef frame;
    VideoDecoder* activeDecoder = nullptr;  // interrupted by commands that supersede its work

    enum class ClockMode { frozen, wall, audio };
    // Media position is anchorMedia plus rate times the time elapsed since the anchor. Wall mode
    // measures from anchorWall, audio mode from the start frame of `session`, and frozen mode
    // stays at anchorMedia.
    struct Clock {
        ClockMode mode = ClockMode::frozen;
        double anchorMedia = 0;
        double anchorWall = 0;
        double rate = 0;
        std::uint64_t session = 0;
    } clock;

    // ---- decode thread only -----------------------------------------------------------------
    struct Item {
        std::uint64_t id = 0;
        bool failed = true;
        std::unique_ptr<VideoDecoder> video;
        int rotation = 0;
        double aspect = 1;  // sample aspect ratio
        std::vector<std::unique_ptr<ffmpeg::AudioTrackDecoder>> audio;
        std::vector<AudioPlaybackSession::Track> formats;
        double duration = 0;  // 0: unknown
    } item;
    std::optional<VideoFrame> shown;
    double shownTime = kNaN;
    std::optional<VideoFrame> lookahead;
    bool videoContinuous = false;  // the video decoder stands right after `shown`
    bool videoEnded = false;
    float activeRate = 0;
    std::uint64_t activeSerial = 0;
    double lastTick = 0;
    AudioPlaybackSession* session = nullptr;  // owned by the mixer
    std::vector<bool> trackDone;
    std::uint64_t sessionIds = 0;
    struct Cached {
        double time;
        VideoFrame frame;
        ImageRef image;
    };
    // Pictures in ascending time, already rendered. Backward play takes them from the back, and
    // the memory cap discards from the front, where the pictures needed last are.
    std::deque<Cached> reverseCache;
    std::size_t reverseBytes = 0;
    double coveredFrom = 0;  // backward play has shown or passed every picture from here on
    bool reverseExhausted = false;
    std::vector<float> audioScratch;

    std::thread thread;

    explicit Impl(AuditionEngineOptions o)
        : options(std::move(o)),
          time(options.time ? options.time : steadyTimeSource()),
          mixer(fold, options.deviceRate) {
        if (options.makeOutput) output = options.makeOutput(mixer);
        // Without a real output the mixer is still given one, driven by the same time source as
        // the wall clock.
        if (!output) output = std::make_unique<NullAudioOutput>(mixer, time);
        // Started last, because run() uses the other members at once.
        thread = std::thread([this] { run(); });
    }

    ~Impl() {
        {
            std::lock_guard lock(mutex);
            quit = true;
            // Cuts a long decode short, so that join() does not wait for it to finish.
            if (activeDecoder) activeDecoder->interrupt();
        }
        wake.notify_all();
        thread.join();
        // Only after the join, since the decode thread feeds the installed session through a raw
        // pointer.
        mixer.install(nullptr);
        output.reset();
    }

    // ---- helpers under the lock -------------------------------------------------------------

    void post(AuditionEngineEvent e) {  // lock held
        // Each event carries the number of the newest seek, so a receiver can tell a position
        // reported before its latest seek from one reported after. The sink runs with the mutex
        // held and must not call the engine's locking methods from inside the call.
        e.seekSerial = nextSeek;
        if (sink) sink(e);
    }

    double positionLocked() const {
        double p = clock.anchorMedia;
        switch (clock.mode) {
            case ClockMode::frozen: break;
            case ClockMode::wall: p += clock.rate * (time->now() - clock.anchorWall); break;
            case ClockMode::audio: {
                const std::int64_t start = mixer.startFrameOf(clock.session);
                // The session has no start frame yet, so the position waits at the anchor.
                if (start < 0) break;
                // Frames pulled but still within the output latency have not been heard. With
                // 60000 pulled, a latency of 2400 and a start at 9600, 48000 frames were heard: at
                // a 48000 Hz device that is 1 s, which moves the position by 2 s at rate 2.
                const std::int64_t played = mixer.pulledFrames() - mixer.latencyFrames() - start;
                if (played > 0) p += clock.rate * static_cast<double>(played) / mixer.deviceRate();
                break;
            }
        }
        p = std::max(p, 0.0);
        // An unknown duration (NaN) or that of a failed item (0) sets no upper limit.
        if (std::isfinite(duration) && duration > 0) p = std::min(p, duration);
        return p;
    }

    // The argument is evaluated before the clock is overwritten, so freezeLocked(positionLocked())
    // holds the position just reached.
    void freezeLocked(double at) { clock = Clock{ClockMode::frozen, at, 0, 0, 0}; }

    /// Leaves the current item behind: a pending seek is answered as done, the decoder is
    /// interrupted, play stops at 0 and the picture is cleared for `item`. Lock held.
    void dropCurrentItemLocked(std::uint64_t item) {
        if (seekCommand) {
            AuditionEngineEvent e;
            e.kind = AuditionEngineEvent::Kind::seekCompleted;
            e.seek = seekCommand->id;
            seekCommand.reset();
            post(e);
        }
        if (activeDecoder) activeDecoder->interrupt();
        desiredRate = 0;
        // Makes stillWantedLocked() fail for play in progress and has the loop stop it on its next
        // pass.
        ++rateSerial;
        freezeLocked(0);
        duration = kNaN;
        frame = nullptr;
        AuditionEngineEvent cleared;
        cleared.kind = AuditionEngineEvent::Kind::frameChanged;
        cleared.item = item;
        post(cleared);
    }

    // Rate and surface changes are left out on purpose: they do not make a picture being decoded
    // obsolete, so a setRate() during a seek lets that seek land.
    bool commandPendingLocked() const { return quit || openCommand || closeCommand || seekCommand.has_value(); }

    bool commandPending() const {
        std::lock_guard lock(mutex);
        return commandPendingLocked();
    }

    /// Whether the decode thread's current work is still what was asked for.
    bool stillWantedLocked() const {
        // The serial comparison catches rate changes, which commandPendingLocked() ignores. The
        // item comparison catches an open or close even after its command has been taken.
        return !commandPendingLocked() && rateSerial == activeSerial && currentItem == item.id;
    }

    // ---- decode thread ----------------------------------------------------------------------

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            const auto hasWork = [this] {
                return quit || openCommand || closeCommand || seekCommand || rateSerial != handledRateSerial ||
                       surfaceSerial != handledSurfaceSerial;
            };
            // While playing, the wait ends after 4 ms at the latest so that step() can follow the
            // clock. Otherwise the thread sleeps until there is a request.
            if (activeRate != 0) wake.wait_for(lock, kPlayPoll, hasWork);
            else wake.wait(lock, hasWork);
            if (quit) break;

            // Takes all requests in one go. Only the latest of each kind is kept, so a burst of
            // seeks costs at most the one being decoded and the last.
            const bool close = std::exchange(closeCommand, false);
            std::optional<OpenCommand> open = std::exchange(openCommand, std::nullopt);
            std::optional<SeekCommand> seek = std::exchange(seekCommand, std::nullopt);
            if (seek) seekInProgress = seek->id;
            const bool rateChanged = rateSerial != handledRateSerial;
            // Marked as handled before the work is done, so a request that arrives during the work
            // differs again and gets its own pass.
            handledRateSerial = rateSerial;
            const float rate = desiredRate;
            const std::uint64_t serial = rateSerial;
            const bool surfaceChanged = surfaceSerial != handledSurfaceSerial;
            handledSurfaceSerial = surfaceSerial;
            lock.unlock();

            // The order matters: play stops before the decoders it reads from are closed or moved,
            // and a seek made right after an open runs on the new item.
            if (close || open || seek || rateChanged) stopPlayback();
            if (close) closeItem();
            if (open) openItem(*open);
            if (seek) runSeek(*seek);
            if (surfaceChanged) rerenderShown();
            // A seek during play resumes here: with rate 1, seek(10) stops play, shows the picture
            // at 10 and starts again from 10. If another seek has arrived meanwhile,
            // startPlayback() returns and the next pass tries again.
            if ((open || seek || rateChanged) && rate != 0) startPlayback(rate, serial);
            if (activeRate != 0) step();

            lock.lock();
        }
        lock.unlock();
        stopPlayback();
        // Callers interrupt through this pointer under the lock, so it is cleared before the
        // decoder is destroyed.
        setActiveDecoder(nullptr);
        item = Item{};
    }

    void setActiveDecoder(VideoDecoder* decoder) {
        std::lock_guard lock(mutex);
        activeDecoder = decoder;
    }

    void closeItem() {
        // Cleared first, so that no caller can interrupt a decoder that is being destroyed.
        setActiveDecoder(nullptr);
        item = Item{};
        shown.reset();
        shownTime = kNaN;
        lookahead.reset();
        videoContinuous = false;
    }

    void openItem(const OpenCommand& command) {
        closeItem();
        {
            std::lock_guard lock(mutex);
            if (command.id != currentItem) return;  // replaced already
        }
        // Built in a local without the lock, since opening files can be slow; callers can go on
        // asking for the position or replace the item meanwhile.
        Item opened;
        opened.id = command.id;
        AuditionItemInfo info;
        try {
            opened.video = VideoDecoder::open(command.path, options.videoThreads);
            const int tracks = ffmpeg::AudioTrackDecoder::countTracks(command.path);
            for (int t = 0; t < tracks; ++t) {
                // Each track is decoded at the device rate at first; prepareSound() sets another
                // output rate when play needs it.
                auto decoder = std::make_unique<ffmpeg::AudioTrackDecoder>(command.path, t, options.deviceRate);
                opened.formats.push_back({decoder->channels(), decoder->channelIds()});
                // The item lasts as long as its longest track, sound or picture.
                opened.duration = std::max(opened.duration, decoder->durationSeconds());
                opened.audio.push_back(std::move(decoder));
            }
            if (opened.video) {
                opened.duration = std::max(opened.duration, opened.video->durationSeconds());
                opened.rotation = opened.video->rotationDegrees();
                const AVRational sar = opened.video->stream()->codecpar->sample_aspect_ratio;
                if (sar.num > 0 && sar.den > 0) opened.aspect = av_q2d(sar);
                const bool quarter = opened.rotation == 90 || opened.rotation == 270;
                // Non-square pixels widen the picture: 1440x1080 with a 4:3 sample aspect gives
                // 1920x1080, reported as 1080x1920 when rotated by a quarter turn.
                const int shownWidth = std::max(1, static_cast<int>(std::lround(opened.video->width() * opened.aspect)));
                info.width = quarter ? opened.video->height() : shownWidth;
                info.height = quarter ? shownWidth : opened.video->height();
                info.frameRate = opened.video->frameRate();
            }
            opened.failed = !opened.video && opened.audio.empty();
        } catch (const std::exception&) {
            // One track that cannot be opened fails the whole item: what was opened so far is
            // discarded, and `failed` is back at its default of true.
            opened = Item{};
            opened.id = command.id;
        }
        info.durationSeconds = opened.duration > 0 ? opened.duration : kNaN;
        info.audioTrackCount = static_cast<int>(opened.audio.size());
        info.hasVideo = static_cast<bool>(opened.video);
        {
            std::lock_guard lock(mutex);
            // An open or close during the loading wins; the loaded item is discarded without an
            // event.
            if (command.id != currentItem) return;
            item = std::move(opened);
            activeDecoder = item.video.get();
            // A failed item reports 0, while a playable one of unknown length reports NaN.
            duration = item.failed ? 0.0 : info.durationSeconds;
            AuditionEngineEvent e;
            e.kind = item.failed ? Kind::itemFailed : Kind::itemReady;
            e.item = item.id;
            e.info = info;
            post(e);
        }
        // Runs after itemReady has been posted. A command already waiting cuts it short before a
        // picture is read.
        if (!item.failed) showPictureAt(0);
    }

    /// Decodes and shows the picture that holds `target`. False when a newer command
    /// interrupted the decode.
    bool showPictureAt(double target) {
        lookahead.reset();
        videoEnded = false;
        videoContinuous = false;
        if (!item.video) return !commandPending();
        try {
            item.video->setRange(target, std::numeric_limits<double>::infinity());
            // setRange() may have taken a while, so a newer command is honoured before any picture
            // is decoded.
            if (commandPending()) return false;
            VideoFrame picture;
            if (item.video->read(picture)) {
                publish(picture);
                videoContinuous = true;
                return true;
            }
            // A failed read with a command pending counts as an interruption. Only without one
            // does it mean that no picture holds the target.
            if (commandPending()) return false;
            // Past the last picture: show the last one.
            item.video->seek(std::max(0.0, target - kLastPictureSearch));
            VideoFrame last;
            bool any = false;
            // Reads to the end and keeps the last picture. For a target of 10 s the search begins
            // from 8 s.
            while (item.video->read(picture)) {
                last = picture;
                any = true;
            }
            if (commandPending()) return false;
            if (any) publish(last);
            videoContinuous = true;
            // The decoder stands at its end, so forward play neither seeks again nor reads on, and
            // this picture stays while the sound continues.
            videoEnded = true;
            return true;
        } catch (const std::exception&) {
            // A damaged stream shows what it could decode.
            videoEnded = true;
            // Damage counts as landed, so the seek still completes. videoContinuous stays false,
            // which makes the next forward start position the decoder again.
            return !commandPending();
        }
    }

    void runSeek(const SeekCommand& command) {
        if (options.onSeekDecode) options.onSeekDecode(command.target);
        // Written so that NaN, which fails the comparison, becomes 0 just as a negative target
        // does.
        double target = command.target >= 0 ? command.target : 0.0;
        // seek() could not limit the target if the item was still loading. A seek to 50 made right
        // after opening a 20 s movie is limited to 20 here.
        if (item.duration > 0) target = std::min(target, item.duration);
        const bool landed = item.failed || showPictureAt(target);
        std::lock_guard lock(mutex);
        seekInProgress = 0;
        AuditionEngineEvent e;
        e.kind = Kind::seekCompleted;
        e.item = item.id;
        e.seek = command.id;
        e.finished = landed;
        // With a newer command pending the clock is left alone, since a newer seek has already
        // frozen it at its own target.
        if (landed && !commandPendingLocked() && currentItem == item.id) freezeLocked(item.failed ? 0.0 : target);
        post(e);
    }

    ImageRef render(const VideoFrame& picture) const {
        if (!picture.hasPicture()) return nullptr;
        int surfaceW, surfaceH;
        {
            std::lock_guard lock(mutex);
            surfaceW = surfaceWidth;
            surfaceH = surfaceHeight;
        }
        const bool quarter = item.rotation == 90 || item.rotation == 270;
        const double codedW = picture.width() * item.aspect;
        const double shownW = quarter ? picture.height() : codedW;
        const double shownH = quarter ? codedW : picture.height();
        double scale = 1.0;
        // Scales down to fit the surface and never up; without a surface size the picture keeps
        // its full size.
        if (surfaceW > 0 && surfaceH > 0) scale = std::min({1.0, surfaceW / shownW, surfaceH / shownH});
        const int outW = std::max(1, static_cast<int>(std::lround(shownW * scale)));
        const int outH = std::max(1, static_cast<int>(std::lround(shownH * scale)));
        // Scaled before it is turned, so the sides are swapped for a quarter turn. A 1920x1080
        // picture rotated by 90 degrees is shown as 1080x1920; on a 540x960 surface the scale is
        // 0.5, so it is converted to 960x540 and then turned to 540x960.
        ImageRef image = convertToRgbSized(picture.picture.get(), quarter ? outH : outW, quarter ? outW : outH);
        return rotateImageClockwise(image, item.rotation);
    }

    void publishImage(const VideoFrame& picture, ImageRef image) {
        shown = picture;
        // A picture without a timestamp keeps the previous time, because backward play starts from
        // shownTime.
        shownTime = std::isnan(picture.timeSeconds) ? shownTime : picture.timeSeconds;
        std::lock_guard lock(mutex);
        // A picture of an item replaced during the decode must not appear in place of the cleared
        // frame.
        if (currentItem != item.id) return;
        frame = std::move(image);
        AuditionEngineEvent e;
        e.kind = Kind::frameChanged;
        e.item = item.id;
        post(e);
    }

    void publish(const VideoFrame& picture) { publishImage(picture, render(picture)); }

    void rerenderShown() {
        // Converts the kept picture for the new surface size, so a resize while stopped needs no
        // decoding.
        if (shown) publish(*shown);
    }

    // ---- playback ---------------------------------------------------------------------------

    void stopPlayback() {
        if (session) {
            // The mixer owns the session, so the raw pointer is invalid after this call and is
            // cleared with it. The clock is left alone: commands have already frozen it, and
            // endPlayback() does so itself.
            mixer.install(nullptr);
            session = nullptr;
        }
        reverseCache.clear();
        reverseBytes = 0;
        activeRate = 0;
    }

    /// Ends play at `at` as the end of the item does: the engine stops and reports it.
    void endPlayback(double at) {
        stopPlayback();
        std::lock_guard lock(mutex);
        if (!stillWantedLocked()) return;
        freezeLocked(at);
        desiredRate = 0;
        // The engine's own change to rate 0 is marked as handled at once; otherwise the loop would
        // take it for a caller's request.
        handledRateSerial = ++rateSerial;
        AuditionEngineEvent e;
        e.kind = Kind::endOfItem;
        e.item = item.id;
        e.seconds = at;
        post(e);
    }

    double position() const {
        std::lock_guard lock(mutex);
        return positionLocked();
    }

    void startPlayback(float rate, std::uint64_t serial) {
        activeSerial = serial;
        double from;
        {
            std::lock_guard lock(mutex);
            if (!stillWantedLocked()) return;
            from = positionLocked();
        }
        if (item.failed) return endPlayback(0);
        if (rate > 0) {
            // Play asked for at the end reports endOfItem straight away and does not start.
            if (item.duration > 0 && from >= item.duration - kEpsilon) return endPlayback(item.duration);
            // After backward play the decoder stands elsewhere, so the picture at the start
            // position is decoded again.
            if (item.video && !videoContinuous && !showPictureAt(from)) return;
            const bool withSound = !item.audio.empty() && prepareSound(from, rate);
            {
                std::lock_guard lock(mutex);
                if (stillWantedLocked()) {
                    // With sound, the clock follows the frames actually played, so pictures stay
                    // with what is heard. Without it, wall time serves.
                    if (withSound) clock = Clock{ClockMode::audio, from, 0, rate, session->id()};
                    else clock = Clock{ClockMode::wall, from, time->now(), rate, 0};
                    // Starts at the current tick, so the first event comes at the next boundary:
                    // from 1.0 s the index is 30, and the first tick follows at 31/30 s.
                    lastTick = std::floor(from * kTicksPerSecond + kEpsilon);
                    activeRate = rate;
                    return;
                }
            }
            return stopPlayback();  // overtaken while the sound was prepared
        } else {
            if (from <= kEpsilon) return endPlayback(0);
            // The picture on screen may begin before the position. With a picture of 1.96 s shown
            // at 2.0 s, the search is for pictures before 1.96.
            coveredFrom = std::isfinite(shownTime) ? std::min(shownTime, from) : from;
            reverseExhausted = false;
            // fillReverse() moves the decoder away from the picture shown, so a later forward
            // start must position it again.
            videoContinuous = false;
            if (item.video && !fillReverse()) return;
            std::lock_guard lock(mutex);
            if (!stillWantedLocked()) return;
            // The wall time is read after the first group has been decoded, so that decoding does
            // not count as play. Backward play has no sound.
            clock = Clock{ClockMode::wall, from, time->now(), rate, 0};
            // Rounded up, the mirror of forward play: from 1.0 s the index is 30, and the first
            // tick comes once the position falls to 29/30 s.
            lastTick = std::ceil(from * kTicksPerSecond - kEpsilon);
        }
        activeRate = rate;
    }

    /// Seeks every track to `from` at the rate's speed and fills the rings before play
    /// starts. False when the sound cannot be decoded.
    bool prepareSound(double from, float rate) {
        // Speed is made by resampling. At rate 2 on a 48000 Hz device, sound is decoded at 24000
        // Hz, so one second of the movie yields 24000 frames and is played in half a second. The
        // rate must be positive, which the forward branch of startPlayback() ensures.
        const int outputRate = std::max(1, static_cast<int>(std::lround(options.deviceRate / double(rate))));
        auto made = std::make_unique<AudioPlaybackSession>(
            ++sessionIds, item.formats, static_cast<std::size_t>(kRingSeconds * options.deviceRate));
        trackDone.assign(item.audio.size(), false);
        try {
            for (auto& decoder : item.audio) decoder->seek(from, outputRate);
        } catch (const std::exception&) {
            // `session` is still null here, so play goes on without sound on the wall clock.
            return false;
        }
        prepareMonoFoldDown(fold, 32, true);  // every track is decoded to float
        // Set before the mixer takes ownership, because feedSound() works through this pointer.
        // The rings are filled before the install so that the mixer finds sound in them from the
        // start.
        session = made.get();
        feedSound(kAudioPreRollSeconds);
        mixer.install(std::move(made));
        session->arm();
        return true;
    }

    /// Tops every ring up to `seconds` of sound ahead.
    void feedSound(double seconds) {
        if (!session) return;
        // Counts device frames, so this is playing time and not movie time: at rate 2, half a
        // second ahead covers one second of the movie.
        const auto wanted = static_cast<std::size_t>(seconds * options.deviceRate);
        for (std::size_t t = 0; t < item.audio.size(); ++t) {
            AudioRing& ring = session->ring(static_cast<int>(t));
            while (!trackDone[t] && ring.readableFrames() < wanted && ring.writableFrames() > 0) {
                audioScratch.clear();
                std::size_t n = 0;
                try {
                    // Limited to the free space, so the write below fits, and to one chunk, so a
                    // single read stays short.
                    n = item.audio[t]->read(audioScratch, std::min(ring.writableFrames(), kAudioChunkFrames));
                } catch (const std::exception&) {
                    n = 0;  // a damaged track falls silent
                }
                if (n == 0) {
                    trackDone[t] = true;
                    // Lets soundEnded() tell a track that is over from a ring that is only empty
                    // for the moment.
                    ring.markFinished();
                    break;
                }
                ring.write(audioScratch.data(), n);
            }
        }
    }

    bool soundEnded() const {
        if (!session) return true;
        for (int t = 0; t < session->trackCount(); ++t) {
            // Sound decoded but not yet played still counts, so play does not end before the rings
            // are drained.
            if (!session->ring(t).finished() || session->ring(t).readableFrames() > 0) return false;
        }
        return true;
    }

    void step() {
        const double now = position();
        if (activeRate > 0) {
            // Sound goes first, because decoding pictures may take long enough to run the rings
            // dry.
            feedSound(kAudioAheadSeconds);
            showForward(now);
            // With a known duration the clock alone decides. With an unknown one, play ends when
            // both pictures and sound have run out.
            const bool atEnd = item.duration > 0 ? now >= item.duration - kEpsilon
                                                 : (videoEnded || !item.video) && soundEnded();
            if (atEnd) return endPlayback(item.duration > 0 ? item.duration : now);
            tick(now, std::floor(now * kTicksPerSecond + kEpsilon));
        } else {
            if (now <= kEpsilon) {
                // Brings up the first picture before the end is reported, even if the clock jumped
                // past it.
                showBackward(0);
                return endPlayback(0);
            }
            if (!showBackward(now)) return;
            // Read again, since showBackward() may have held the clock while it decoded an earlier
            // group.
            const double at = position();
            tick(at, std::ceil(at * kTicksPerSecond - kEpsilon));
        }
    }

    void tick(double now, double index) {
        // Sends at most one tick per step with the current position: after a stall from index 30
        // to 33 there is one event, not three.
        if (index == lastTick) return;
        lastTick = index;
        std::lock_guard lock(mutex);
        if (!stillWantedLocked()) return;
        AuditionEngineEvent e;
        e.kind = Kind::tick;
        e.item = item.id;
        e.seconds = now;
        post(e);
    }

    /// Shows the last picture due at `now`, decoding ahead as needed.
    void showForward(double now) {
        if (!item.video || videoEnded) return;
        std::optional<VideoFrame> due;
        try {
            for (;;) {
                if (!lookahead) {
                    VideoFrame next;
                    if (!item.video->read(next)) {
                        // A read cut short by a command is not the end of the pictures.
                        if (!commandPending()) videoEnded = true;
                        break;
                    }
                    lookahead = std::move(next);
                }
                // With pictures at 1.00, 1.04 and 1.08 and the clock at 1.05, 1.04 becomes due and
                // 1.08 waits in lookahead. A picture without a timestamp fails this comparison and
                // is due at once.
                if (lookahead->timeSeconds > now + kEpsilon) break;
                due = std::move(lookahead);
                // A moved-from optional still holds a value, so without the reset the loop would
                // never read the next picture.
                lookahead.reset();
            }
        } catch (const std::exception&) {
            videoEnded = true;  // the picture stops at the damage; time runs on
        }
        // Only the last due picture is rendered, so late play skips pictures without paying for
        // their conversion.
        if (due) publish(*due);
    }

    /// Shows the picture due at `now` in backward play, decoding the group before when
    /// the kept pictures run out. False when a newer command interrupted.
    bool showBackward(double now) {
        if (!item.video) return true;
        for (;;) {
            // The picture on screen (the one at coveredFrom) holds until the clock passes below it.
            if (now >= coveredFrom - kEpsilon) return true;
            // Passes over pictures the clock has already gone below. With 0.88, 0.92 and 0.96 kept
            // and the clock at 0.93, 0.96 is dropped and 0.92 shown, which then holds until the
            // clock falls below 0.92.
            while (!reverseCache.empty() && reverseCache.back().time > now + kEpsilon) {
                coveredFrom = reverseCache.back().time;
                dropBack();
            }
            if (!reverseCache.empty()) {
                Cached due = std::move(reverseCache.back());
                dropBack();
                coveredFrom = due.time;
                publishImage(due.frame, due.image);
                return true;
            }
            if (reverseExhausted) return true;  // nothing earlier: the first picture stays
            // The clock stands still while the group before is decoded.
            {
                std::lock_guard lock(mutex);
                if (!stillWantedLocked()) return false;
                freezeLocked(positionLocked());
            }
            if (!fillReverse()) return false;
            std::lock_guard lock(mutex);
            if (!stillWantedLocked()) return false;
            // Resumes from the frozen position with a fresh wall anchor, so the time spent
            // decoding does not make play jump.
            clock = Clock{ClockMode::wall, clock.anchorMedia, time->now(), activeRate, 0};
            now = clock.anchorMedia;
        }
    }

    void dropBack() {
        if (reverseCache.back().image) reverseBytes -= reverseCache.back().image->pixels.size();
        reverseCache.pop_back();
    }

    /// Decodes the pictures just before `coveredFrom`: from the key frame at or before
    /// it, keeping the last ones that fit under the memory cap. False when interrupted.
    bool fillReverse() {
        reverseCache.clear();
        reverseBytes = 0;
        const double before = coveredFrom;
        if (before <= kEpsilon) {
            reverseExhausted = true;
            return true;
        }
        try {
            // Aims just below `before`, so that a key frame exactly there does not become the
            // starting point; the group before it is wanted.
            item.video->seek(std::max(0.0, before - 1e-6));
            VideoFrame picture;
            while (item.video->read(picture)) {
                // Without a time the picture cannot be placed in the backward order.
                if (std::isnan(picture.timeSeconds)) continue;
                if (picture.timeSeconds >= before - 1e-6) break;
                ImageRef image = render(picture);
                const std::size_t bytes = image ? image->pixels.size() : 0;
                reverseCache.push_back({picture.timeSeconds, picture, std::move(image)});
                reverseBytes += bytes;
                // Discards the earliest pictures, which a later fill decodes again once play has
                // come down to them. One picture is kept even if it alone exceeds the cap;
                // otherwise backward play would take the empty cache for the start of the movie.
                while (reverseCache.size() > 1 && reverseBytes > options.reverseCacheBytes) {
                    if (reverseCache.front().image) reverseBytes -= reverseCache.front().image->pixels.size();
                    reverseCache.pop_front();
                }
            }
        } catch (const std::exception&) {
            // Damage before this point: backward play stops at what it has.
        }
        // Checked before the empty test, because an interrupted decode may also leave the cache
        // empty.
        if (commandPending()) return false;
        if (reverseCache.empty()) reverseExhausted = true;
        return true;
    }
};

FFmpegAuditionEngine::FFmpegAuditionEngine(AuditionEngineOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

FFmpegAuditionEngine::~FFmpegAuditionEngine() = default;

void FFmpegAuditionEngine::setEventSink(EventSink sink) {
    // Events are posted under the same lock, so once this returns the previous sink is neither
    // running nor called again.
    std::lock_guard lock(impl_->mutex);
    impl_->sink = std::move(sink);
}

std::uint64_t FFmpegAuditionEngine::open(const std::filesystem::path& path) {
    Impl& d = *impl_;
    std::uint64_t id;
    {
        std::lock_guard lock(d.mutex);
        id = ++d.nextItem;
        d.currentItem = id;
        d.openCommand = Impl::OpenCommand{path, id};
        // Opening closes the old item anyway, and a close left pending would count as a newer
        // command.
        d.closeCommand = false;
        d.dropCurrentItemLocked(id);
    }
    d.wake.notify_all();
    return id;
}

void FFmpegAuditionEngine::close() {
    Impl& d = *impl_;
    {
        std::lock_guard lock(d.mutex);
        d.currentItem = 0;
        // Cancels an open the decode thread has not yet taken; one already loading is discarded
        // when its id no longer matches.
        d.openCommand.reset();
        d.closeCommand = true;
        d.dropCurrentItemLocked(0);
    }
    d.wake.notify_all();
}

std::uint64_t FFmpegAuditionEngine::seek(double seconds) {
    Impl& d = *impl_;
    std::uint64_t id;
    {
        std::lock_guard lock(d.mutex);
        id = ++d.nextSeek;
        // The thread will never see the replaced seek, so its completion is posted here and each
        // seek still gets an answer.
        if (d.seekCommand) {
            // Superseded before its decode began.
            AuditionEngineEvent e;
            e.kind = Kind::seekCompleted;
            e.item = d.currentItem;
            e.seek = d.seekCommand->id;
            d.post(e);
        }
        d.seekCommand = Impl::SeekCommand{seconds, id};
        // Only a decode made for an earlier seek is interrupted; other work notices the pending
        // command by itself.
        if (d.seekInProgress != 0 && d.activeDecoder) d.activeDecoder->interrupt();
        double target = seconds >= 0 ? seconds : 0.0;
        if (std::isfinite(d.duration) && d.duration > 0) target = std::min(target, d.duration);
        // currentTime() gives the target at once, before its picture is decoded.
        d.freezeLocked(target);
    }
    d.wake.notify_all();
    return id;
}

void FFmpegAuditionEngine::setRate(float rate) {
    Impl& d = *impl_;
    {
        std::lock_guard lock(d.mutex);
        // Holds the position reached at the old rate. Going from rate 1 to 2 at 5.0 s, the clock
        // waits at 5.0 until the decode thread restarts play from there.
        d.freezeLocked(d.positionLocked());
        d.desiredRate = rate;
        ++d.rateSerial;
    }
    d.wake.notify_all();
}

float FFmpegAuditionEngine::rate() const {
    std::lock_guard lock(impl_->mutex);
    // The rate asked for, which turns 0 when the item ends by itself, and not whether play has
    // already begun.
    return impl_->desiredRate;
}

double FFmpegAuditionEngine::currentTime() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->positionLocked();
}

double FFmpegAuditionEngine::itemDuration() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->duration;
}

// An atomic flag, so a change needs neither the lock nor a restart of play.
void FFmpegAuditionEngine::setMonoFoldDown(bool on) { impl_->fold.isMono.store(on, std::memory_order_relaxed); }

ImageRef FFmpegAuditionEngine::currentFrame() const {
    std::lock_guard lock(impl_->mutex);
    // Null after an open or close until a picture of the current item has been published.
    return impl_->frame;
}

void FFmpegAuditionEngine::setSurfaceSize(int width, int height) {
    Impl& d = *impl_;
    {
        std::lock_guard lock(d.mutex);
        // An unchanged size returns early, sparing the decode thread a needless conversion.
        if (d.surfaceWidth == width && d.surfaceHeight == height) return;
        d.surfaceWidth = width;
        d.surfaceHeight = height;
        ++d.surfaceSerial;
    }
    d.wake.notify_all();
}

AuditionAudioMixer& FFmpegAuditionEngine::mixer() { return impl_->mixer; }

}  // namespace lumivane
