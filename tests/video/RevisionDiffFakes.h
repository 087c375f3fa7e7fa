#pragma once
// In-memory movies for the revision-diff tests: a list of pictures with times, and
// switches for the failures a real reader can have.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <stdexcept>
#include <string>
#include <vector>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/video/RevisionDiffPipeline.h"

namespace lumivane::test {

struct FakePicture {
    std::optional<double> time;
    std::uint8_t fill = 16;  // video-range luma of every cell unless `grid` is set
    std::optional<std::array<std::uint8_t, kDiffGridCells>> grid;
    bool hasImage = true;
};

struct FakeMovieSpec {
    std::vector<FakePicture> pictures;
    bool hasVideo = true;
    double duration = 0;
    double frameRate = 25;
    bool failToStart = false;
    /// Throw when asked for the picture at this position (-1: never).
    int failAt = -1;
    std::string failText = "decode failed";
    /// Ask `stopAtSource` to stop when the picture at this position is read (-1: never).
    int stopAt = -1;
    mutable std::stop_source stopAtSource;
};

/// `count` pictures at `fps`, every cell at `fill`.
inline FakeMovieSpec uniformMovie(int count, double fps = 25, std::uint8_t fill = 100) {
    FakeMovieSpec spec;
    spec.frameRate = fps;
    spec.duration = count / fps;
    for (int i = 0; i < count; ++i) spec.pictures.push_back(FakePicture{i / fps, fill, std::nullopt, true});
    return spec;
}

class FakeReader : public DiffFrameReader {
public:
    FakeReader(const FakeMovieSpec& spec, std::optional<RevisionDiffTimeRange> range, std::atomic<int>* live)
        : spec_(spec), range_(range), live_(live) {
        if (live_) live_->fetch_add(1);
    }
    ~FakeReader() override {
        if (live_) live_->fetch_sub(1);
    }
    bool next(DiffDecodedPicture& picture) override {
        for (;;) {
            if (position_ >= spec_.pictures.size()) return false;
            if (static_cast<int>(position_) == spec_.failAt) {
                throw LumivaneError("Lumivane.Test", 9, spec_.failText);
            }
            const int index = static_cast<int>(position_);
            const FakePicture& p = spec_.pictures[position_++];
            if (range_ && p.time) {
                if (*p.time < range_->startSeconds()) continue;
                if (*p.time >= range_->endSeconds()) return false;
            }
            if (index == spec_.stopAt) spec_.stopAtSource.request_stop();
            picture.presentationSeconds = p.time;
            picture.hasImage = p.hasImage;
            picture.gridKind = DiffLumaGrid::videoRange;
            if (p.grid) {
                picture.grid = *p.grid;
            } else {
                picture.grid.fill(p.fill);
            }
            return true;
        }
    }

private:
    const FakeMovieSpec& spec_;
    std::optional<RevisionDiffTimeRange> range_;
    std::size_t position_ = 0;
    std::atomic<int>* live_;
};

class FakeMovie : public DiffMovie {
public:
    FakeMovie(const FakeMovieSpec& spec, std::atomic<int>* live) : spec_(spec), live_(live) {}
    double durationSeconds() override { return spec_.duration; }
    bool hasVideoTrack() override { return spec_.hasVideo; }
    double nominalFrameRate() override { return spec_.frameRate; }
    std::unique_ptr<DiffFrameReader> startReading(const std::optional<RevisionDiffTimeRange>& range) override {
        if (spec_.failToStart) throw LumivaneError("Lumivane.Test", 8, "reader did not start");
        return std::make_unique<FakeReader>(spec_, range, live_);
    }

private:
    const FakeMovieSpec& spec_;
    std::atomic<int>* live_;
};

/// Opens the named fake movies; unknown names fail like a missing file.
class FakeLibrary {
public:
    void add(const std::string& name, FakeMovieSpec spec) { movies_[name] = std::move(spec); }
    DiffMovieOpener opener() {
        return [this](const std::filesystem::path& path) -> std::unique_ptr<DiffMovie> {
            auto found = movies_.find(path.string());
            if (found == movies_.end()) throw std::runtime_error("no such file: " + path.string());
            return std::make_unique<FakeMovie>(found->second, &liveReaders);
        };
    }
    /// Readers not yet destroyed (every decoder must have stopped when a chunk ends).
    std::atomic<int> liveReaders{0};

private:
    std::map<std::string, FakeMovieSpec> movies_;
};

}  // namespace lumivane::test
