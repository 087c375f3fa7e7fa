#include <cmath>
#include <limits>

#include "LumivaneKit/state/AuditionPlayer.h"

namespace lumivane {

namespace {

/// Stands in until the decoding engine is in: holds the item, lands seeks at once and
/// keeps the position where the last seek put it. Plays nothing.
class StillAuditionEngine : public AuditionEngine {
public:
    void setEventSink(EventSink sink) override { sink_ = std::move(sink); }
    std::uint64_t open(const std::filesystem::path&) override {
        item_ = ++nextItem_;
        position_ = 0;
        rate_ = 0;
        AuditionEngineEvent e;
        e.kind = AuditionEngineEvent::Kind::itemReady;
        e.item = item_;
        e.info.durationSeconds = std::numeric_limits<double>::quiet_NaN();
        sink_(e);
        return item_;
    }
    void close() override {
        item_ = 0;
        position_ = 0;
        rate_ = 0;
    }
    std::uint64_t seek(double seconds) override {
        position_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
        AuditionEngineEvent e;
        e.kind = AuditionEngineEvent::Kind::seekCompleted;
        e.item = item_;
        e.seek = ++nextSeek_;
        e.finished = true;
        sink_(e);
        return nextSeek_;
    }
    void setRate(float rate) override { rate_ = rate; }
    float rate() const override { return rate_; }
    double currentTime() const override { return position_; }
    double itemDuration() const override { return std::numeric_limits<double>::quiet_NaN(); }
    void setMonoFoldDown(bool) override {}
    ImageRef currentFrame() const override { return nullptr; }
    void setSurfaceSize(int, int) override {}

private:
    EventSink sink_;
    std::uint64_t nextItem_ = 0, nextSeek_ = 0, item_ = 0;
    double position_ = 0;
    float rate_ = 0;
};

}  // namespace

std::unique_ptr<AuditionEngine> makeAuditionEngine() { return std::make_unique<StillAuditionEngine>(); }

}  // namespace lumivane
