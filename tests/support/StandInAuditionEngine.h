#pragma once
// A scripted playback engine for the desktop tests: it decodes nothing, and the test moves
// its clock and lands its seeks and loads by hand. Events go to the sink on the test's own
// thread, so they reach the player as queued calls at the next processEvents().
//
//   auto engine = std::make_unique<test::StandInAuditionEngine>();
//   auto* e = engine.get();
//   AuditionPlayerController player(std::move(engine));
//   player.load("/movies/a.mov", 60);
//   e->finishOpen(60);          // the load task's result
//   e->completeSeeks();         // lands every pending seek
//   e->advance(1.0);            // one second of clock: ticks every 1/30 s while running
//
// Header only; depends on no Qt.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <vector>

#include "LumivaneKit/state/AuditionEngine.h"

namespace lumivane::test {

class StandInAuditionEngine : public AuditionEngine {
public:
    struct Seek {
        std::uint64_t id = 0;
        double target = 0;
    };

    // ---- what the player asked for -------------------------------------------------------
    std::vector<std::filesystem::path> opened;  // every open(), in order
    std::vector<Seek> seeks;                    // every seek(), in order
    std::vector<float> rates;                   // every setRate(), in order
    std::vector<bool> monoSwitches;             // every setMonoFoldDown(), in order
    int closes = 0;

    // ---- scripting -----------------------------------------------------------------------

    /// Reports the load of item `item` (default: the current one) as done.
    void finishOpen(double durationSeconds, std::optional<std::uint64_t> item = std::nullopt) {
        AuditionEngineEvent e;
        e.kind = AuditionEngineEvent::Kind::itemReady;
        e.item = item.value_or(item_);
        e.info.durationSeconds = durationSeconds;
        e.info.audioTrackCount = 1;
        e.info.hasVideo = true;
        if (e.item == item_) duration_ = durationSeconds;
        send(e);
    }

    /// Lands every pending seek: the latest one finishes, the ones before it were superseded.
    void completeSeeks() {
        if (pending_.empty()) return;
        const Seek last = pending_.back();
        for (const Seek& s : pending_) {
            AuditionEngineEvent e;
            e.kind = AuditionEngineEvent::Kind::seekCompleted;
            e.item = item_;
            e.seek = s.id;
            e.finished = s.id == last.id;
            send(e);
        }
        pending_.clear();
        position_ = last.target;
        ++decodes_;
    }

    /// Pending seeks (asked for, not landed).
    std::size_t pendingSeeks() const { return pending_.size(); }
    /// Seek decodes the stand-in has run (one per completeSeeks() with something pending).
    int decodes() const { return decodes_; }

    /// Moves the clock by `seconds` of wall time. While running (rate not 0, no seek
    /// pending), media time moves by rate × seconds, with a tick at every multiple of
    /// 1/30 s it reaches; at the end (or at 0 backwards) the engine stops itself and
    /// reports the end of the item.
    void advance(double seconds) {
        if (rate_ == 0 || !pending_.empty() || item_ == 0) return;
        const double tickLength = 1.0 / 30.0;
        const int steps = static_cast<int>(std::lround(std::abs(seconds) / tickLength));
        for (int i = 0; i < steps && rate_ != 0; ++i) {
            position_ += rate_ * tickLength;
            // Keep the position on the 1/30 s grid so reports compare exactly.
            position_ = std::round(position_ * 30.0) / 30.0;
            const bool atEnd = rate_ > 0 ? (std::isfinite(duration_) && position_ >= duration_) : position_ <= 0;
            if (atEnd) {
                position_ = rate_ > 0 ? duration_ : 0.0;
                rate_ = 0;
                send(event(AuditionEngineEvent::Kind::endOfItem));
                return;
            }
            send(event(AuditionEngineEvent::Kind::tick));
        }
    }

    /// Puts the clock at `seconds` at once (no ticks), as if playback had stood there.
    void setPosition(double seconds) { position_ = seconds; }

    // ---- AuditionEngine ------------------------------------------------------------------
    void setEventSink(EventSink sink) override { sink_ = std::move(sink); }

    std::uint64_t open(const std::filesystem::path& path) override {
        opened.push_back(path);
        item_ = ++nextItem_;
        pending_.clear();
        position_ = 0;
        rate_ = 0;
        duration_ = std::numeric_limits<double>::quiet_NaN();
        return item_;
    }

    void close() override {
        ++closes;
        item_ = 0;
        pending_.clear();
        position_ = 0;
        rate_ = 0;
        duration_ = std::numeric_limits<double>::quiet_NaN();
    }

    std::uint64_t seek(double seconds) override {
        const Seek s{++nextSeek_, seconds};
        seeks.push_back(s);
        pending_.push_back(s);
        return s.id;
    }

    void setRate(float rate) override {
        rates.push_back(rate);
        rate_ = rate;
    }
    float rate() const override { return rate_; }
    double currentTime() const override { return position_; }
    double itemDuration() const override { return duration_; }
    void setMonoFoldDown(bool on) override { monoSwitches.push_back(on); }
    ImageRef currentFrame() const override { return nullptr; }
    void setSurfaceSize(int, int) override {}

private:
    AuditionEngineEvent event(AuditionEngineEvent::Kind kind) const {
        AuditionEngineEvent e;
        e.kind = kind;
        e.item = item_;
        e.seekSerial = nextSeek_;
        e.seconds = position_;
        return e;
    }
    void send(const AuditionEngineEvent& e) {
        if (sink_) sink_(e);
    }

    EventSink sink_;
    std::uint64_t nextItem_ = 0;
    std::uint64_t nextSeek_ = 0;
    std::uint64_t item_ = 0;
    std::vector<Seek> pending_;
    int decodes_ = 0;
    double position_ = 0;
    float rate_ = 0;
    double duration_ = std::numeric_limits<double>::quiet_NaN();
};

}  // namespace lumivane::test
