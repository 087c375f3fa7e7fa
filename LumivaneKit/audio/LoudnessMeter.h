#pragma once
// The measuring core of the loudness analysis: ITU-R BS.1770 / EBU R128 loudness,
// 4x true peak, channel levels, left/right correlation and a speech-band envelope,
// computed in consecutive 100 ms blocks of a one- or two-channel float stream.
//
// Everything here is a pure computation over sample buffers (no media, no I/O), so
// each figure can be checked against synthesised signals; the loudness fix reuses the
// gain and peak helpers to re-check what it writes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumivane::AudioHealthEngine {

/// One second-order section, a0 normalised to 1.
struct BiquadCoefficients {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};
using BiquadPair = std::array<BiquadCoefficients, 2>;

/// Twelve taps for each of the fractional positions 0.25, 0.5 and 0.75.
using TruePeakTaps = std::array<std::array<float, 12>, 3>;

/// The two K-weighting sections for a sample rate, the shelving stage first: the
/// published 48 kHz table at 48 kHz, a bilinear-transform derivation at every other rate.
BiquadPair kWeightingBiquadCoeffs(double sampleRate);

/// Second-order 300 Hz high-pass followed by a second-order 3400 Hz low-pass.
BiquadPair speechBandBiquadCoeffs(double sampleRate);

/// Hann-windowed sinc interpolators (12 taps, unit gain at DC) for 4x oversampling.
TruePeakTaps make4xSincPolyphaseTaps();

/// Samples per channel in one 100 ms block: 0.1 x rate rounded half away from zero.
int blockLength(double sampleRate);

/// Loudness of a K-weighted mean square: -0.691 + 10 log10(q); -70 when q <= 1e-12.
double loudnessOfMeanSquare(double meanSquare);

/// 10 log10 of a mean square; -96 when it is at most 1e-12.
double meanSquareToDecibels(double meanSquare);

/// 20 log10 of a linear peak; -96 when it is at most 1e-9.
double peakToDecibels(double peak);

/// Linear gain of a decibel figure.
double decibelsToGain(double decibels);

/// The true peak of one block of one channel: its sample peak, raised by the 4x
/// interpolated values when the sample peak exceeds 0.25. Only the block's own samples
/// are interpolated (count - 11 outputs per phase); nothing carries across blocks.
float blockTruePeak(const float* samples, std::size_t count, const TruePeakTaps& taps);

/// Everything measured block by block; block k starts at 0.1 k seconds.
struct BlockSeries {
    std::vector<double> energy;      ///< K-weighted mean square summed over the channels
    std::vector<double> truePeak;    ///< linear, the larger channel
    std::vector<double> phase;       ///< left/right correlation, 1 for one channel
    std::vector<double> leftMS;      ///< mean square of the unweighted left channel
    std::vector<double> rightMS;     ///< same for the right channel (the left one again for mono)
    /// Speech-band RMS, two values per block: over its first and its second half.
    std::vector<float> envelope;
    std::int64_t measuredSamples = 0;  ///< per channel
    double sumLeftSquares = 0;
    double sumRightSquares = 0;
    double maxTruePeak = 0;

    std::size_t blockCount() const { return energy.size(); }
};

/// Cuts a joined one- or two-channel stream into 100 ms blocks and measures every
/// complete block. Samples that never fill a last block are not measured. Filter
/// state runs on across blocks and across pushed buffers, so the figures do not
/// depend on how the stream is chunked.
class BlockMeter {
public:
    BlockMeter(double sampleRate, int channels);

    /// Reserves room for about this many blocks (an estimate; the series grow anyway).
    void reserveBlocks(std::size_t blocks);

    /// Appends interleaved frames (channels() floats each) and measures the blocks they complete.
    void pushInterleaved(const float* samples, std::size_t frames);

    const BlockSeries& series() const { return series_; }
    BlockSeries takeSeries() { return std::move(series_); }
    int channels() const { return channels_; }
    int blockLength() const { return blockLength_; }
    double sampleRate() const { return sampleRate_; }

private:
    void measureBlock(const float* left, const float* right);

    double sampleRate_;
    int channels_;
    int blockLength_;
    TruePeakTaps taps_;
    BiquadPair kCoefficients_, speechCoefficients_;
    std::array<double, 4> kState_[2]{};  // left, right
    std::array<double, 4> speechState_{};
    std::vector<float> queueLeft_, queueRight_;
    std::size_t offset_ = 0;
    std::vector<float> scratchMid_;
    BlockSeries series_;
};

/// Mean square of the last `window` blocks ending at each block (fewer at the start).
std::vector<double> windowedMeanSquares(const std::vector<double>& energy, std::size_t window);

/// Gated integrated loudness over momentary mean squares: absolute gate at -70 LUFS,
/// relative gate 10 LU below the absolutely gated mean; -70 when nothing passes.
double integratedLoudness(const std::vector<double>& momentaryMeanSquares);

/// Loudness range: the 10th to 95th percentile spread of the short-term values above
/// -70 LUFS and above (integrated - 20); 0 with fewer than four such values.
double loudnessRange(const std::vector<double>& shortTermLUFS, double integratedLUFS);

/// The windowed and gated loudness figures of a measured series.
struct LoudnessFigures {
    std::vector<double> momentaryLUFS;   ///< M[k]: the last 4 blocks (fewer at the start)
    std::vector<double> shortTermLUFS;   ///< S[k]: the last 30 blocks (fewer at the start)
    double momentaryMaxLUFS = -70.0;
    double shortTermMaxLUFS = -70.0;
    double integratedLUFS = -70.0;
    double loudnessRangeLU = 0.0;
};
LoudnessFigures computeLoudness(const std::vector<double>& energy);

/// Block stride of the loudness timeline: 1 below 180 blocks, else blocks / 180.
std::size_t timelineStride(std::size_t blocks);

}  // namespace lumivane::AudioHealthEngine
