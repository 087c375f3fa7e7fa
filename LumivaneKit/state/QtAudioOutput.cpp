// Sound out through Qt Multimedia. The sink is created, started and destroyed on a
// QThread of its own with an event loop: the PulseAudio sink pulls from a timer on the
// thread that owns it, so on the GUI thread every slow repaint would be a dropout. The
// only data shared with other threads are the mixer's atomics.

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <future>

#include "LumivaneKit/state/AuditionAudioOutput.h"

namespace lumivane {

namespace {

constexpr int kBytesPerFrame = AuditionAudioMixer::kDeviceChannels * static_cast<int>(sizeof(float));
/// Device buffer: short enough that pause and mono act quickly, long enough not to drop out.
constexpr double kBufferSeconds = 0.08;

/// The pull-mode source the sink reads from: every read is one mixer pull.
class MixerDevice : public QIODevice {
public:
    explicit MixerDevice(AuditionAudioMixer& mixer) : mixer_(mixer) {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return qint64{1} << 30; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 frames = maxSize / kBytesPerFrame;
        if (frames <= 0) return 0;
        mixer_.pull(reinterpret_cast<float*>(data), static_cast<std::size_t>(frames));
        return frames * kBytesPerFrame;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    AuditionAudioMixer& mixer_;
};

class SinkThread : public QThread {
public:
    SinkThread(AuditionAudioMixer& mixer, QAudioDevice device, std::promise<bool> opened)
        : mixer_(mixer), device_(std::move(device)), opened_(std::move(opened)) {}

protected:
    void run() override {
        const QAudioDevice& device = device_;
        QAudioFormat format;
        format.setSampleRate(mixer_.deviceRate());
        format.setChannelCount(AuditionAudioMixer::kDeviceChannels);
        format.setSampleFormat(QAudioFormat::Float);
        if (device.isNull() || !device.isFormatSupported(format)) {
            opened_.set_value(false);
            return;
        }
        MixerDevice source(mixer_);
        source.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        {
            QAudioSink sink(device, format);
            sink.setBufferSize(static_cast<qsizetype>(kBufferSeconds * mixer_.deviceRate()) * kBytesPerFrame);
            sink.start(&source);
            const bool ok = sink.error() == QAudio::NoError && sink.state() != QAudio::StoppedState;
            // What was pulled is heard about one device buffer later.
            mixer_.setLatencyFrames(sink.bufferSize() / kBytesPerFrame);
            opened_.set_value(ok);
            if (ok) exec();
            sink.stop();
        }
        source.close();
    }

private:
    AuditionAudioMixer& mixer_;
    QAudioDevice device_;
    std::promise<bool> opened_;
};

class QtAudioOutput : public AudioOutput {
public:
    explicit QtAudioOutput(std::unique_ptr<SinkThread> thread) : thread_(std::move(thread)) {}
    ~QtAudioOutput() override {
        thread_->quit();
        thread_->wait();
    }

private:
    std::unique_ptr<SinkThread> thread_;
};

}  // namespace

std::unique_ptr<AudioOutput> openQtAudioOutput(AuditionAudioMixer& mixer) {
    // Asked on the calling (GUI) thread, where Qt Multimedia keeps its device list.
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return nullptr;
    std::promise<bool> opened;
    std::future<bool> result = opened.get_future();
    auto thread = std::make_unique<SinkThread>(mixer, std::move(device), std::move(opened));
    thread->start();
    if (!result.get()) {
        thread->wait();
        return nullptr;
    }
    return std::make_unique<QtAudioOutput>(std::move(thread));
}

}  // namespace lumivane
