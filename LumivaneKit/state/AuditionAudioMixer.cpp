/*
 * Mixes the tracks of a playback session down to interleaved stereo for an audio device that pulls
 * frames. Each track's samples pass through an AudioRing, which one writer and one reader share
 * through two atomic counters instead of a lock. On a pull, the mixer renders the current session
 * if it is armed and writes silence otherwise; rendering reads each ring, folds the first track,
 * and adds every channel to the output by its left and right gains. install() swaps sessions while
 * pulls go on, and frees the old one only once no pull can still be using it.
 */
#include "LumivaneKit/state/AuditionAudioMixer.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstring>
#include <thread>

namespace lumivane {

namespace {

constexpr float kSideLevel = 0.70710678f;  // -3 dB, ITU-R BS.775
// Selects the low 48 bits of started_, which hold a frame position; the 16 bits above hold the low
// part of a session id.
constexpr std::uint64_t kFrameMask = (std::uint64_t{1} << 48) - 1;

}  // namespace

// ---- AudioRing ----------------------------------------------------------------------------

AudioRing::AudioRing(std::size_t capacityFrames, int channels)
    : buffer_(capacityFrames * static_cast<std::size_t>(channels), 0.0f), capacity_(capacityFrames), channels_(channels) {}

// For the writing side: its own counter can be read relaxed, while the acquire on read_ ensures
// the reader has finished copying out of the space reported as free. The counters only grow, so
// their difference is the fill level; with capacity 8, 10 written and 6 read leave 4 writable.
std::size_t AudioRing::writableFrames() const {
    const std::uint64_t w = written_.load(std::memory_order_relaxed);
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    return capacity_ - static_cast<std::size_t>(w - r);
}

// Takes only as many frames as fit and returns that number; the caller keeps the rest.
std::size_t AudioRing::write(const float* interleaved, std::size_t frames) {
    const std::uint64_t w = written_.load(std::memory_order_relaxed);
    const std::size_t n = std::min(frames, writableFrames());
    const auto c = static_cast<std::size_t>(channels_);
    const std::size_t at = static_cast<std::size_t>(w % capacity_);
    // The copy splits where the buffer ends: with capacity 8, w = 14 and n = 5, it starts at slot
    // 6, puts 2 frames there and the other 3 at slot 0.
    const std::size_t first = std::min(n, capacity_ - at);
    std::memcpy(buffer_.data() + at * c, interleaved, first * c * sizeof(float));
    std::memcpy(buffer_.data(), interleaved + first * c, (n - first) * c * sizeof(float));
    // Must follow the copies: the release makes the samples visible to a reader that sees the new
    // count.
    written_.store(w + n, std::memory_order_release);
    return n;
}

std::size_t AudioRing::readableFrames() const {
    const std::uint64_t r = read_.load(std::memory_order_relaxed);
    return static_cast<std::size_t>(written_.load(std::memory_order_acquire) - r);
}

std::size_t AudioRing::read(float* interleaved, std::size_t frames) {
    const std::uint64_t r = read_.load(std::memory_order_relaxed);
    const std::size_t n = std::min(frames, readableFrames());
    const auto c = static_cast<std::size_t>(channels_);
    const std::size_t at = static_cast<std::size_t>(r % capacity_);
    const std::size_t first = std::min(n, capacity_ - at);
    std::memcpy(interleaved, buffer_.data() + at * c, first * c * sizeof(float));
    std::memcpy(interleaved + first * c, buffer_.data(), (n - first) * c * sizeof(float));
    // Hands the space back only after the samples are copied out, otherwise the writer could
    // overwrite them during the copy.
    read_.store(r + n, std::memory_order_release);
    return n;
}

// Moves the read counter, so it belongs to the reading side, just like read().
std::size_t AudioRing::discard(std::size_t frames) {
    const std::uint64_t r = read_.load(std::memory_order_relaxed);
    const std::size_t n = std::min(frames, readableFrames());
    read_.store(r + n, std::memory_order_release);
    return n;
}

// ---- AudioPlaybackSession -----------------------------------------------------------------

std::array<float, 2> AudioPlaybackSession::stereoGains(int channelId, int channelCount) {
    // A lone channel goes to both sides at -3 dB whatever its id, even if it is labelled front
    // left.
    if (channelCount == 1) return {kSideLevel, kSideLevel};
    switch (static_cast<AVChannel>(channelId)) {
        case AV_CHAN_FRONT_LEFT: return {1.0f, 0.0f};
        case AV_CHAN_FRONT_RIGHT: return {0.0f, 1.0f};
        case AV_CHAN_LOW_FREQUENCY:
        case AV_CHAN_LOW_FREQUENCY_2: return {0.0f, 0.0f};
        case AV_CHAN_SIDE_LEFT:
        case AV_CHAN_BACK_LEFT:
        case AV_CHAN_FRONT_LEFT_OF_CENTER:
        case AV_CHAN_WIDE_LEFT:
        case AV_CHAN_SURROUND_DIRECT_LEFT:
        case AV_CHAN_TOP_FRONT_LEFT:
        case AV_CHAN_TOP_BACK_LEFT:
        case AV_CHAN_STEREO_LEFT: return {kSideLevel, 0.0f};
        case AV_CHAN_SIDE_RIGHT:
        case AV_CHAN_BACK_RIGHT:
        case AV_CHAN_FRONT_RIGHT_OF_CENTER:
        case AV_CHAN_WIDE_RIGHT:
        case AV_CHAN_SURROUND_DIRECT_RIGHT:
        case AV_CHAN_TOP_FRONT_RIGHT:
        case AV_CHAN_TOP_BACK_RIGHT:
        case AV_CHAN_STEREO_RIGHT: return {0.0f, kSideLevel};
        default: return {kSideLevel, kSideLevel};  // centre channels and anything unnamed
    }
}

AudioPlaybackSession::AudioPlaybackSession(std::uint64_t id, const std::vector<Track>& tracks, std::size_t ringFrames,
                                           std::size_t maxPullFrames)
    : id_(id), maxPull_(maxPullFrames) {
    for (const Track& t : tracks) {
        TrackState s;
        const int channels = std::max(1, t.channels);
        s.ring = std::make_unique<AudioRing>(ringFrames, channels);
        // Channels past the limit are not mixed, but the ring and the interleaved buffer keep the
        // full count, because the frames still arrive with all of them.
        s.channels = std::min(channels, kMaxMixChannels);
        for (int c = 0; c < s.channels; ++c) {
            // A channel without an id gets -1, which falls to the default gains and is heard on
            // both sides.
            const int id = c < static_cast<int>(t.channelIds.size()) ? t.channelIds[static_cast<std::size_t>(c)] : -1;
            s.gains.push_back(stereoGains(id, channels));
        }
        // Both work buffers are sized here for the largest chunk, so render() need not allocate
        // them during a pull.
        s.interleaved.assign(static_cast<std::size_t>(channels) * maxPull_, 0.0f);
        s.planar.assign(static_cast<std::size_t>(s.channels) * maxPull_, 0.0f);
        tracks_.push_back(std::move(s));
    }
}

// Requests longer than maxPull_ are rendered in chunks, so maxPull_ must be positive for the loop
// to advance. The output is cleared first because tracks are added onto it.
void AudioPlaybackSession::render(float* out, std::size_t frames, const MonoFoldDownState& fold) {
    std::fill(out, out + frames * AuditionAudioMixer::kDeviceChannels, 0.0f);
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(maxPull_, frames - done);
        float* dst = out + done * AuditionAudioMixer::kDeviceChannels;
        for (std::size_t t = 0; t < tracks_.size(); ++t) {
            TrackState& s = tracks_[t];
            AudioRing& ring = *s.ring;
            const auto ringChannels = static_cast<std::size_t>(ring.channels());
            // Frames that were due while the ring ran dry were played as silence; drop them
            // so the track stays on the clock.
            if (s.debt > 0) s.debt -= ring.discard(static_cast<std::size_t>(s.debt));
            // Debt left after the discard means the ring held nothing but overdue frames, so this
            // chunk stays silent for the track.
            const std::size_t got = s.debt > 0 ? 0 : ring.read(s.interleaved.data(), n);
            std::fill(s.interleaved.begin() + static_cast<std::ptrdiff_t>(got * ringChannels),
                      s.interleaved.begin() + static_cast<std::ptrdiff_t>(n * ringChannels), 0.0f);
            // If 512 frames are due and 200 arrive, the debt grows by 312, and the next chunk
            // drops up to that many late frames before reading. A finished ring runs up no debt,
            // since its missing frames are simply the end of the track.
            if (got < n && !ring.finished()) s.debt += n - got;

            // Planar copy: one buffer per channel, as the fold-down stage takes them.
            std::array<AudioBufferView, kMaxMixChannels> views{};
            // Planes lie maxPull_ samples apart even when n is smaller; the mixing loop below
            // relies on the same spacing.
            for (int c = 0; c < s.channels; ++c) {
                float* plane = s.planar.data() + static_cast<std::size_t>(c) * maxPull_;
                for (std::size_t i = 0; i < n; ++i) plane[i] = s.interleaved[i * ringChannels + static_cast<std::size_t>(c)];
                views[static_cast<std::size_t>(c)] = {1, plane};
            }
            // Only the first track is folded, before the tracks are summed.
            if (t == 0) processMonoFoldDown(fold, {views.data(), s.channels}, static_cast<std::ptrdiff_t>(n));

            for (int c = 0; c < s.channels; ++c) {
                const float* plane = s.planar.data() + static_cast<std::size_t>(c) * maxPull_;
                const auto [gl, gr] = s.gains[static_cast<std::size_t>(c)];
                if (gl != 0.0f)
                    for (std::size_t i = 0; i < n; ++i) dst[2 * i] += gl * plane[i];
                if (gr != 0.0f)
                    for (std::size_t i = 0; i < n; ++i) dst[2 * i + 1] += gr * plane[i];
            }
        }
        done += n;
    }
}

// ---- AuditionAudioMixer -------------------------------------------------------------------

AuditionAudioMixer::AuditionAudioMixer(MonoFoldDownState& fold, int deviceRate) : fold_(fold), deviceRate_(deviceRate) {}

// Waits out a running pull before the session is freed. No pull may begin after this, as the
// members it uses are going away.
AuditionAudioMixer::~AuditionAudioMixer() { install(nullptr); }

void AuditionAudioMixer::install(std::unique_ptr<AudioPlaybackSession> session) {
    // The pointer is stored before the pull flag is read, while pull() raises the flag before it
    // loads the pointer. With sequentially consistent order, either this thread sees the pull or
    // the pull sees the new session.
    current_.store(session.get(), std::memory_order_seq_cst);
    // A pull that began before the store may still be reading the old session: wait until
    // it is over (no pull running, or a newer pull has begun, which sees the new session).
    const std::uint64_t serial = pullSerial_.load(std::memory_order_seq_cst);
    while (inPull_.load(std::memory_order_seq_cst) && pullSerial_.load(std::memory_order_seq_cst) == serial)
        std::this_thread::yield();
    // The old session is destroyed here, on the installing thread, not inside a pull.
    owned_ = std::move(session);
}

void AuditionAudioMixer::pull(float* out, std::size_t frames) {
    inPull_.store(true, std::memory_order_seq_cst);
    pullSerial_.fetch_add(1, std::memory_order_seq_cst);
    AudioPlaybackSession* session = current_.load(std::memory_order_seq_cst);
    const std::int64_t before = pulled_.load(std::memory_order_relaxed);
    if (session && session->armed()) {
        // True on the first armed pull of a session; the frame count before this pull is then
        // recorded as its start. Id 5 starting at frame 1000 is stored as 5 in the top 16 bits and
        // 1000 below, in one atomic word, so a reader never gets the id of one start with the
        // frame of another.
        if (startedId_ != session->id()) {
            startedId_ = session->id();
            started_.store(((session->id() & 0xFFFF) << 48) | (static_cast<std::uint64_t>(before) & kFrameMask),
                           std::memory_order_release);
        }
        session->render(out, frames, fold_);
    } else {
        std::fill(out, out + frames * kDeviceChannels, 0.0f);
    }
    // Silent pulls count too, so the frame clock keeps running between sessions and while one is
    // not yet armed.
    pulled_.store(before + static_cast<std::int64_t>(frames), std::memory_order_release);
    inPull_.store(false, std::memory_order_seq_cst);
}

// Only the latest start is kept, so an earlier session's id yields -1 once another with different
// low 16 bits has started.
std::int64_t AuditionAudioMixer::startFrameOf(std::uint64_t sessionId) const {
    const std::uint64_t v = started_.load(std::memory_order_acquire);
    if ((v >> 48) != (sessionId & 0xFFFF)) return -1;
    return static_cast<std::int64_t>(v & kFrameMask);
}

}  // namespace lumivane
