#pragma once
// A view model for the window tests: stand-in engines, recorded file dialogs, a stand-in
// audition engine and a private settings folder, so no test decodes, writes or opens
// anything of the user's.

#include <QStringList>
#include <atomic>
#include <mutex>
#include <filesystem>
#include <memory>
#include <vector>

#include "LumivaneKit/model/ScanReport.h"
#include "LumivaneKit/state/LumivaneViewModel.h"
#include "support/StandInAuditionEngine.h"
#include "support/TestSupport.h"

namespace lumivane::test {

/// A report of a movie at `path` with the given length and rate and no findings.
ScanReport makeReport(const std::filesystem::path& path, double durationSeconds, double frameRate);

class ShellHarness {
public:
    ShellHarness();
    ~ShellHarness();

    LumivaneViewModel& vm() { return *vm_; }
    StandInAuditionEngine& engine() { return *engine_; }

    /// Titles of the file dialogs the view model asked for, in order (each was cancelled).
    QStringList dialogTitles;
    /// Scans the stand-in pipeline was asked for (each waits until it is stopped).
    std::atomic<int> scansStarted{0};
    std::atomic<int> scansEnded{0};
    /// The movies the stand-in pipeline was asked to scan, in order.
    std::vector<std::filesystem::path> scannedMovies() const;
    /// Colour-tag fixes the stand-in was asked for (each fails).
    std::atomic<int> gammaFixes{0};

    /// Writes a small regular file to stand for a movie and returns its path.
    std::filesystem::path writeMovie(const std::string& name = "spot.mov");
    /// Loads a report and its movie into the player, ready to play.
    void loadReport(double durationSeconds = 10, double frameRate = 25);
    /// The folder the view model reads and writes its settings in.
    const std::filesystem::path& configHome() const { return config_.path(); }

private:
    mutable std::mutex scannedLock_;
    std::vector<std::filesystem::path> scanned_;
    TempDir config_;
    TempDir movies_;
    StandInAuditionEngine* engine_ = nullptr;
    std::unique_ptr<LumivaneViewModel> vm_;
};

}  // namespace lumivane::test
