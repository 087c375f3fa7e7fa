#pragma once
// The playback engine behind the audition player, as the player drives it. No Qt here:
// the real engine decodes with FFmpeg on threads of its own, and the tests put a
// scripted stand-in in its place.
//
// Threads: every operation is called from one thread (the GUI thread, through
// AuditionPlayer). Events come back through the sink on the engine's own threads, or on
// the caller's thread for a stand-in; the sink must only queue them. No event is sent
// after the engine's destructor has returned.

#include <cstdint>
#include <filesystem>
#include <functional>

#include "LumivaneKit/model/Image.h"

namespace lumivane {

/// What the engine learnt when it opened an item.
struct AuditionItemInfo {
    /// Length of the item in seconds; NaN when the file states none.
    double durationSeconds = 0;
    int audioTrackCount = 0;
    bool hasVideo = false;
    int width = 0;   // picture as shown (upright)
    int height = 0;
    double frameRate = 0;
};

/// One report of the engine. `item` names the open() it belongs to; `seekSerial` is the
/// id of the last seek the engine had been asked for when it sent the event, so the
/// receiver can drop ticks and ends that a later seek has made stale.
struct AuditionEngineEvent {
    enum class Kind {
        tick,           // the clock passed a multiple of 1/30 s of media time while running
        endOfItem,      // forward play reached the end, or reverse play reached 0; the engine stopped itself
        seekCompleted,  // seek `seek` landed (finished) or was superseded by a later one (not finished)
        itemReady,      // open() succeeded; `info` holds what was found
        itemFailed,     // open() failed; the item plays nothing and has length 0
        frameChanged,   // currentFrame() shows a new picture
    };
    Kind kind = Kind::tick;
    std::uint64_t item = 0;
    std::uint64_t seekSerial = 0;
    double seconds = 0;        // tick, endOfItem: media time
    std::uint64_t seek = 0;    // seekCompleted: the seek's id
    bool finished = false;     // seekCompleted
    AuditionItemInfo info;     // itemReady
};

class AuditionEngine {
public:
    using EventSink = std::function<void(const AuditionEngineEvent&)>;

    virtual ~AuditionEngine() = default;

    /// Installs the receiver of every event; called once, before any other operation.
    virtual void setEventSink(EventSink sink) = 0;

    /// Replaces the current item (if any) with the movie at `path`, stopped at time 0,
    /// and returns the new item's id (ids grow). Opening runs in the background; it ends
    /// with itemReady or itemFailed. The rate is 0 afterwards.
    virtual std::uint64_t open(const std::filesystem::path& path) = 0;
    /// Drops the current item; the rate is 0 afterwards.
    virtual void close() = 0;

    /// Exact seek: the picture and sound at `seconds` (clamped to the item). Returns the
    /// seek's id (ids grow); seekCompleted reports it. A seek asked for while another is
    /// still pending supersedes it: the older one completes unfinished and only the
    /// latest target is decoded. While a seek is pending the clock stands still and no
    /// tick is sent; the rate in force applies once it lands.
    virtual std::uint64_t seek(double seconds) = 0;

    /// 0 stops; 1 and 2 play forward, −1 and −2 play backwards without sound.
    virtual void setRate(float rate) = 0;
    virtual float rate() const = 0;

    /// The clock's media time in seconds (0 without an item).
    virtual double currentTime() const = 0;
    /// The item's length in seconds, NaN while it is not known.
    virtual double itemDuration() const = 0;

    /// Mono fold-down of the first audio track; acts from the next buffer the output pulls.
    virtual void setMonoFoldDown(bool on) = 0;

    /// The picture at the clock, scaled to fit the surface size (null before the first).
    virtual ImageRef currentFrame() const = 0;
    /// Size of the surface that shows the picture, in device pixels; pictures are scaled
    /// to fit inside it (0 x 0: the picture's own size).
    virtual void setSurfaceSize(int width, int height) = 0;
};

}  // namespace lumivane
