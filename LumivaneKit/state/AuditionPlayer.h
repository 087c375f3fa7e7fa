#pragma once
// The audition player's media player on the GUI thread: owns the playback engine and turns
// its events, sent on the engine's threads, into signals on the GUI thread.
//
// Events cross threads through a queue under a std::mutex and an eventfd that wakes the
// GUI thread's event loop (a QSocketNotifier), so no Qt object is touched off the GUI
// thread. Events are delivered in order, from the event loop, never inside the call that
// caused them. Ticks and ends of a replaced item, and ticks and ends sent before the
// latest seek was asked for, are dropped here.

#include <QObject>
#include <QSize>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "LumivaneKit/state/AuditionEngine.h"

namespace lumivane {

class AuditionPlayer : public QObject {
    Q_OBJECT
public:
    /// Takes the engine (null: the engine made by makeAuditionEngine()).
    explicit AuditionPlayer(std::unique_ptr<AuditionEngine> engine = nullptr, QObject* parent = nullptr);
    ~AuditionPlayer() override;

    /// Whether an item is loaded (from open() until close(); a file that failed to open
    /// is still an item, with nothing to play).
    bool hasItem() const { return item_ != 0; }
    std::uint64_t currentItem() const { return item_; }

    std::uint64_t open(const std::filesystem::path& path);
    void close();
    /// Exact seek; seekCompleted(id, finished) follows.
    std::uint64_t seek(double seconds);
    void setRate(float rate);
    float rate() const;
    double currentTime() const;
    /// The item's duration when finite and positive, else 0.
    double itemDuration() const;
    void setMonoFoldDown(bool on);

    /// The picture at the clock (null before the first one).
    ImageRef currentFrame() const;
    /// Size the pictures are scaled to fit (the surface's, in device pixels).
    void setSurfaceSize(QSize size);

    AuditionEngine& engine() { return *engine_; }

signals:
    void ticked(double seconds);
    void reachedEnd(double seconds);
    void seekCompleted(std::uint64_t seek, bool finished);
    void itemReady(std::uint64_t item, const lumivane::AuditionItemInfo& info);
    void itemFailed(std::uint64_t item);
    void frameChanged();

private:
    class Mailbox;
    void deliver(const AuditionEngineEvent& event);

    std::unique_ptr<Mailbox> mailbox_;
    std::unique_ptr<AuditionEngine> engine_;
    std::uint64_t item_ = 0;
    std::uint64_t lastSeek_ = 0;
    QSize surfaceSize_;
};

/// The engine the program plays with: FFmpeg decoding, audio out through Qt Multimedia,
/// or a null output that keeps time when no audio device can be opened.
std::unique_ptr<AuditionEngine> makeAuditionEngine();

}  // namespace lumivane
