/*
 * Turns a mono or stereo float stream into per-block measurements, then into gated loudness
 * figures. BlockMeter queues pushed samples, cuts them into 100 ms blocks and, for each block,
 * appends values to its series: K-weighted energy, true peak, correlation, channel mean squares
 * and two speech-band levels. Blocks must be measured in stream order, because the filter states
 * carry over from one to the next. Once the stream has been pushed, computeLoudness takes the
 * energy series and derives momentary, short-term, integrated and range figures from it without
 * touching samples again. The filter and tap designs are worked out once, when a meter is
 * constructed.
 */
#include "LumivaneKit/audio/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace lumivane::AudioHealthEngine {

namespace {

constexpr double kPi = std::numbers::pi;

// Squares summed while filtering: the K-weighted energy never needs the filtered samples.
struct SectionState {
    // Two delay slots of a transposed direct form II section; they are all that has to survive
    // between calls.
    double s0 = 0, s1 = 0;
};

inline double runSection(const BiquadCoefficients& c, SectionState& s, double x) {
    const double y = c.b0 * x + s.s0;
    // s0 must be updated from the old s1 before s1 is overwritten on the next line; swapping the
    // two would change the filter.
    s.s0 = c.b1 * x - c.a1 * y + s.s1;
    s.s1 = c.b2 * x - c.a2 * y;
    return y;
}

// Filters a block through a two-section cascade and returns the sum of the squared
// outputs. The state is kept in double precision; values that have decayed to nothing
// are flushed so a long silence never leaves the filter in denormal arithmetic.
double filterSumSquares(const BiquadPair& c, std::array<double, 4>& state, const float* in, std::size_t n) {
    // The four stored values are the first section's pair followed by the second's. They are
    // copied to locals for the loop and written back once at the end, so consecutive calls behave
    // like one long call.
    SectionState a{state[0], state[1]}, b{state[2], state[3]};
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double y = runSection(c[1], b, runSection(c[0], a, in[i]));
        sum += y * y;
    }
    state = {a.s0, a.s1, b.s0, b.s1};
    for (double& v : state)
        if (std::fabs(v) < 1e-200) v = 0;
    return sum;
}

}  // namespace

BiquadPair kWeightingBiquadCoeffs(double sampleRate) {
    // Rates within 1 Hz of 48000 use the tabulated values, so a rate reported as 47999.5 still
    // gets exactly the same filter. The fields are listed as b0, b1, b2, a1, a2.
    if (std::fabs(sampleRate - 48000.0) < 1.0) {
        return {BiquadCoefficients{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                                   0.73248077421585},
                BiquadCoefficients{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621}};
    }
    BiquadPair out;
    {
        // High-frequency shelf (+4 dB above about 1.7 kHz), bilinear transform.
        const double K = std::tan(5284.078578647628 / sampleRate);
        const double Q = 0.7071752369554196;
        const double Vh = 1.5848647011308556;
        const double Vb = 1.2587209302325617;
        const double a0 = 1.0 + K / Q + K * K;
        out[0] = {(Vh + Vb * K / Q + K * K) / a0, 2.0 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
                  2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0};
    }
    {
        // Revised low-frequency B-curve high-pass at about 38 Hz; numerator left as 1, -2, 1.
        const double K = std::tan(119.8061151453059 / sampleRate);
        const double Q = 0.5003270373238773;
        const double a0 = 1.0 + K / Q + K * K;
        // The numerator sums to zero, so a constant offset in the signal adds nothing to the
        // energy once the filter has settled.
        out[1] = {1.0, -2.0, 1.0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0};
    }
    return out;
}

BiquadPair speechBandBiquadCoeffs(double sampleRate) {
    auto design = [&](double twoPiF, bool highPass) {
        const double w0 = twoPiF / sampleRate;
        const double cw = std::cos(w0);
        // Dividing by 1.4142, twice a Q of about 0.7071, gives each section a Butterworth response
        // with no bump at its corner.
        const double alpha = std::sin(w0) / 1.4142;
        const double norm = 1.0 + alpha;
        BiquadCoefficients c;
        if (highPass) {
            c.b0 = c.b2 = ((1.0 + cw) / 2.0) / norm;
            // Here b1 is minus twice b0, which puts a double zero at DC; the low-pass branch uses
            // plus twice b0 and so has its double zero at half the sample rate.
            c.b1 = -(1.0 + cw) / norm;
        } else {
            c.b0 = c.b2 = ((1.0 - cw) / 2.0) / norm;
            c.b1 = (1.0 - cw) / norm;
        }
        c.a1 = -2.0 * cw / norm;
        c.a2 = (1.0 - alpha) / norm;
        return c;
    };
    return {design(1884.9555921538758, true), design(21362.83004441059, false)};
}

TruePeakTaps make4xSincPolyphaseTaps() {
    TruePeakTaps taps{};
    const double positions[3] = {0.25, 0.5, 0.75};
    for (int phase = 0; phase < 3; ++phase) {
        const double p = positions[phase];
        double sum = 0;
        for (int j = 0; j < 12; ++j) {
            // Distance from tap j to the wanted point, which lies between taps 5 and 6. For
            // position 0.25, tap 5 is at -0.25 and tap 6 at 0.75, so those two carry the largest
            // weights.
            const double x = j - 5 - p;
            const double s = std::fabs(x) < 1e-9 ? 1.0 : std::sin(kPi * x) / (kPi * x);
            // The window is zero at j = 0 and j = 11, so the outermost taps contribute practically
            // nothing.
            const double w = 0.5 * (1.0 - std::cos(2.0 * kPi * j / 11.0));
            taps[phase][j] = static_cast<float>(w * s);
            sum += w * s;
        }
        // Windowing shifts the sum of the taps away from 1. Dividing by it restores unit gain, so
        // a constant signal interpolates to itself and does not read as a higher peak.
        if (std::fabs(sum) > 1e-9) {
            const float divisor = static_cast<float>(sum);
            for (float& t : taps[phase]) t /= divisor;
        }
    }
    return taps;
}

int blockLength(double sampleRate) { return static_cast<int>(std::lround(0.1 * sampleRate)); }

double loudnessOfMeanSquare(double meanSquare) {
    // A full-scale mean square of 1.0 gives -0.691. The threshold also keeps log10 away from zero
    // and negative input.
    return meanSquare > 1e-12 ? -0.691 + 10.0 * std::log10(meanSquare) : -70.0;
}

double meanSquareToDecibels(double meanSquare) {
    return meanSquare > 1e-12 ? 10.0 * std::log10(meanSquare) : -96.0;
}

double peakToDecibels(double peak) { return peak > 1e-9 ? 20.0 * std::log10(peak) : -96.0; }

// Uses the amplitude scale, where 20 dB is a factor of ten: -20 dB gives 0.1. Above the floor it
// is the inverse of peakToDecibels.
double decibelsToGain(double decibels) { return std::pow(10.0, decibels / 20.0); }

float blockTruePeak(const float* samples, std::size_t count, const TruePeakTaps& taps) {
    float peak = 0.0f;
    // The running peak must stay the first argument of std::max: a NaN sample compares false and
    // leaves the peak unchanged.
    for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(samples[i]));
    // Quiet blocks skip the costly interpolation and report their sample peak. The length test
    // also protects the unsigned subtraction below, which would wrap for fewer than 11 samples.
    if (!(peak > 0.25f) || count < 12) return peak;
    const std::size_t outputs = count - 11;
    for (const auto& phase : taps) {
        // Each interpolated value n is sum_j x[n + j] * tap[j], the signal between
        // samples n + 5 and n + 6. Written tap by tap so the inner loop vectorises.
        float best = 0.0f;
        constexpr std::size_t kChunk = 512;
        float acc[kChunk];
        for (std::size_t start = 0; start < outputs; start += kChunk) {
            // A block of 4800 samples has 4789 outputs: nine chunks of 512 and a last one of 181.
            // The furthest sample read is start + n + 10, which is at most count - 1.
            const std::size_t n = std::min(kChunk, outputs - start);
            const float* x = samples + start;
            const float t0 = phase[0];
            for (std::size_t i = 0; i < n; ++i) acc[i] = x[i] * t0;
            for (std::size_t j = 1; j < 12; ++j) {
                const float t = phase[j];
                const float* xj = x + j;
                for (std::size_t i = 0; i < n; ++i) acc[i] += xj[i] * t;
            }
            for (std::size_t i = 0; i < n; ++i) best = std::max(best, std::fabs(acc[i]));
        }
        peak = std::max(peak, best);
    }
    return peak;
}

// ---------------------------------------------------------------------------------

BlockMeter::BlockMeter(double sampleRate, int channels)
    : sampleRate_(sampleRate),
      channels_(channels),
      blockLength_(AudioHealthEngine::blockLength(sampleRate)),
      taps_(make4xSincPolyphaseTaps()),
      kCoefficients_(kWeightingBiquadCoeffs(sampleRate)),
      speechCoefficients_(speechBandBiquadCoeffs(sampleRate)) {
    // More than two channels cannot be held, since there are only two K-weighting states. A block
    // needs at least 12 samples to fill the interpolator once.
    if (channels != 1 && channels != 2) throw std::invalid_argument("BlockMeter: one or two channels");
    if (!(sampleRate > 0) || blockLength_ < 12) throw std::invalid_argument("BlockMeter: sample rate too low");
    scratchMid_.resize(static_cast<std::size_t>(blockLength_));
}

void BlockMeter::reserveBlocks(std::size_t blocks) {
    series_.energy.reserve(blocks);
    series_.truePeak.reserve(blocks);
    series_.phase.reserve(blocks);
    series_.leftMS.reserve(blocks);
    series_.rightMS.reserve(blocks);
    // The envelope receives two values per block, the other series one.
    series_.envelope.reserve(2 * blocks);
}

// Samples wait in per-channel queues until a whole block is there, and offset_ marks the first one
// not yet measured. With 4800-sample blocks, five pushes of 1000 frames measure one block and
// leave 200 samples for the next push.
void BlockMeter::pushInterleaved(const float* samples, std::size_t frames) {
    if (frames == 0) return;
    const std::size_t B = static_cast<std::size_t>(blockLength_);
    if (channels_ == 2) {
        const std::size_t base = queueLeft_.size();
        queueLeft_.resize(base + frames);
        queueRight_.resize(base + frames);
        float* l = queueLeft_.data() + base;
        float* r = queueRight_.data() + base;
        for (std::size_t i = 0; i < frames; ++i) {
            l[i] = samples[2 * i];
            r[i] = samples[2 * i + 1];
        }
    } else {
        queueLeft_.insert(queueLeft_.end(), samples, samples + frames);
    }
    while (queueLeft_.size() - offset_ >= B) {
        measureBlock(queueLeft_.data() + offset_, channels_ == 2 ? queueRight_.data() + offset_ : nullptr);
        offset_ += B;
    }
    // The consumed head is dropped only now and then, not after every block.
    if (offset_ >= 65536) {
        // Erasing moves all the samples left behind the head, so doing it rarely keeps that cost
        // low. With 4800-sample blocks it happens after 14 blocks, or 67200 samples, at the
        // earliest. Both queues lose the same amount, which keeps left and right aligned under one
        // offset.
        queueLeft_.erase(queueLeft_.begin(), queueLeft_.begin() + static_cast<std::ptrdiff_t>(offset_));
        if (channels_ == 2)
            queueRight_.erase(queueRight_.begin(), queueRight_.begin() + static_cast<std::ptrdiff_t>(offset_));
        offset_ = 0;
    }
}

void BlockMeter::measureBlock(const float* left, const float* right) {
    const std::size_t B = static_cast<std::size_t>(blockLength_);
    double sumLL = 0, sumRR = 0, sumLR = 0;
    if (right) {
        for (std::size_t i = 0; i < B; ++i) {
            const double l = left[i], r = right[i];
            sumLL += l * l;
            sumRR += r * r;
            sumLR += l * r;
        }
    } else {
        for (std::size_t i = 0; i < B; ++i) sumLL += static_cast<double>(left[i]) * left[i];
        sumRR = sumLL;
    }
    series_.measuredSamples += static_cast<std::int64_t>(B);

    double correlation = 1.0;
    if (right) {
        const double root = std::sqrt(sumLL * sumRR);
        // A pair in which one or both channels are silent has no usable correlation and counts as
        // in phase, while a NaN result counts as fully inverted. When right equals minus left,
        // sumLR is -sumLL and the result is -1. NaN must be replaced before the clamp, which would
        // not remove it.
        correlation = root <= 1e-9 ? 1.0 : sumLR / root;
        if (std::isnan(correlation)) correlation = -1.0;
        correlation = std::clamp(correlation, -1.0, 1.0);
    }

    float peak = blockTruePeak(left, B, taps_);
    if (right) peak = std::max(peak, blockTruePeak(right, B, taps_));

    const BiquadPair& k = kCoefficients_;
    double energy = filterSumSquares(k, kState_[0], left, B);
    // Channel energies are added, not averaged, so the same signal in both channels measures about
    // 3 dB louder than it does as a mono stream.
    if (right) energy += filterSumSquares(k, kState_[1], right, B);
    energy /= static_cast<double>(B);

    // Speech band of the mid signal, RMS over each half of the block.
    const float* mid = left;
    if (right) {
        for (std::size_t i = 0; i < B; ++i) scratchMid_[i] = (left[i] + right[i]) * 0.5f;
        mid = scratchMid_.data();
    }
    // An odd block gives its extra sample to the second half: 1103 splits into 551 and 552. The
    // first half must be filtered first, because both calls advance the same speech state.
    const std::size_t half = B / 2;
    const double firstHalf = filterSumSquares(speechCoefficients_, speechState_, mid, half);
    const double secondHalf = filterSumSquares(speechCoefficients_, speechState_, mid + half, B - half);

    series_.energy.push_back(energy);
    series_.truePeak.push_back(peak);
    series_.phase.push_back(correlation);
    series_.leftMS.push_back(sumLL / static_cast<double>(B));
    series_.rightMS.push_back(sumRR / static_cast<double>(B));
    series_.envelope.push_back(static_cast<float>(std::sqrt(firstHalf / static_cast<double>(half))));
    series_.envelope.push_back(static_cast<float>(std::sqrt(secondHalf / static_cast<double>(B - half))));
    series_.maxTruePeak = std::max(series_.maxTruePeak, static_cast<double>(peak));
    series_.sumLeftSquares += sumLL;
    series_.sumRightSquares += sumRR;
}

// ---------------------------------------------------------------------------------

std::vector<double> windowedMeanSquares(const std::vector<double>& energy, std::size_t window) {
    std::vector<double> prefix(energy.size() + 1, 0.0);
    for (std::size_t k = 0; k < energy.size(); ++k) prefix[k + 1] = prefix[k] + energy[k];
    std::vector<double> out(energy.size());
    for (std::size_t k = 0; k < energy.size(); ++k) {
        // The comparison avoids unsigned wrap-around at the start. With a window of 4, k = 1
        // averages blocks 0 and 1, and k = 5 averages blocks 2 to 5.
        const std::size_t first = k + 1 >= window ? k + 1 - window : 0;
        out[k] = (prefix[k + 1] - prefix[first]) / static_cast<double>(k + 1 - first);
    }
    return out;
}

double integratedLoudness(const std::vector<double>& m) {
    constexpr double kAbsoluteGate = 1.1724653045822981e-7;  // -70 LUFS
    double sum = 0;
    std::size_t count = 0;
    for (double v : m)
        if (v > kAbsoluteGate) {
            sum += v;
            ++count;
        }
    if (count == 0) return -70.0;
    const double absoluteLoudness = -0.691 + 10.0 * std::log10(sum / static_cast<double>(count));
    // Adding 0.691 back turns the loudness into a mean square again, so the gate is a tenth of the
    // first mean. For the values 0.01 and 0.0001 the mean is 0.00505 and the gate 0.000505; only
    // 0.01 passes, and the result is -20.691.
    const double relativeGate = std::pow(10.0, (absoluteLoudness - 10.0 + 0.691) / 10.0);
    double gatedSum = 0;
    std::size_t gatedCount = 0;
    for (double v : m)
        if (v > kAbsoluteGate && v > relativeGate) {
            gatedSum += v;
            ++gatedCount;
        }
    if (gatedCount == 0) return -70.0;
    return -0.691 + 10.0 * std::log10(gatedSum / static_cast<double>(gatedCount));
}

double loudnessRange(const std::vector<double>& shortTermLUFS, double integratedLUFS) {
    std::vector<double> v;
    v.reserve(shortTermLUFS.size());
    for (double s : shortTermLUFS)
        if (s > -70.0 && s > integratedLUFS - 20.0) v.push_back(s);
    if (v.size() < 4) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t last = v.size() - 1;
    // Both positions are truncated to an index, without interpolation. Eleven values give last =
    // 10, so the range is v[9] - v[1].
    const auto high = static_cast<std::size_t>(0.95 * static_cast<double>(last));
    const auto low = static_cast<std::size_t>(0.10 * static_cast<double>(last));
    return std::max(0.0, v[high] - v[low]);
}

LoudnessFigures computeLoudness(const std::vector<double>& energy) {
    LoudnessFigures f;
    // Four blocks make the 400 ms momentary window and thirty the 3 s short-term window. Gating
    // below works on the momentary mean squares, not on their decibel values, because averages
    // must be taken over energy.
    const std::vector<double> momentary = windowedMeanSquares(energy, 4);
    const std::vector<double> shortTerm = windowedMeanSquares(energy, 30);
    f.momentaryLUFS.reserve(energy.size());
    f.shortTermLUFS.reserve(energy.size());
    for (std::size_t k = 0; k < energy.size(); ++k) {
        f.momentaryLUFS.push_back(loudnessOfMeanSquare(momentary[k]));
        f.shortTermLUFS.push_back(loudnessOfMeanSquare(shortTerm[k]));
    }
    // An empty series has no maximum to dereference, so the -70 defaults stay.
    if (!energy.empty()) {
        f.momentaryMaxLUFS = *std::max_element(f.momentaryLUFS.begin(), f.momentaryLUFS.end());
        f.shortTermMaxLUFS = *std::max_element(f.shortTermLUFS.begin(), f.shortTermLUFS.end());
    }
    f.integratedLUFS = integratedLoudness(momentary);
    f.loudnessRangeLU = loudnessRange(f.shortTermLUFS, f.integratedLUFS);
    return f;
}

// Integer division gives 1 up to 359 blocks and 2 from 360. Stepping through 400 blocks with it
// yields 200 points, and the stride is never 0.
std::size_t timelineStride(std::size_t blocks) { return blocks < 180 ? 1 : blocks / 180; }

}  // namespace lumivane::AudioHealthEngine
