#pragma once
// Figures of a stage run: wall-clock time, how many cores the process kept busy meanwhile
// (its processor time over the wall-clock time), and the text recognitions it made.

#include <time.h>

#include <chrono>
#include <cstdio>

#include "LumivaneKit/platform/ocr/TextRecognizer.h"

namespace bench {

class StageFigures {
public:
    StageFigures() : wallStart_(std::chrono::steady_clock::now()), cpuStart_(cpuSeconds()), ocrStart_(lumivane::ocr::recognitionTally()) {}

    /// Stops the clocks.
    void stop() {
        wall_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
        cpu_ = cpuSeconds() - cpuStart_;
        const auto now = lumivane::ocr::recognitionTally();
        recognitions_ = now.images - ocrStart_.images;
        recognitionSeconds_ = now.seconds - ocrStart_.seconds;
    }

    double wall() const { return wall_; }
    double coresBusy() const { return wall_ > 0 ? cpu_ / wall_ : 0; }
    long long recognitions() const { return recognitions_; }
    double secondsPerRecognition() const { return recognitions_ > 0 ? recognitionSeconds_ / static_cast<double>(recognitions_) : 0; }

    /// "N recognitions, X s each, Y cores busy".
    void print(const char* indent = "") const {
        std::printf("%s%lld text recognitions, %.3f s each (wall clock, pre-processing included), %.1f cores busy\n", indent,
                    recognitions_, secondsPerRecognition(), coresBusy());
    }

    static double cpuSeconds() {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }

private:
    std::chrono::steady_clock::time_point wallStart_;
    double cpuStart_;
    lumivane::ocr::RecognitionTally ocrStart_;
    double wall_ = 0, cpu_ = 0;
    long long recognitions_ = 0;
    double recognitionSeconds_ = 0;
};

}  // namespace bench
