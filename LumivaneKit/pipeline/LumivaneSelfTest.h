#pragma once
// The end-to-end self-test behind `lumivane --self-test`: generates the demo master, scans
// it, checks the planted defects, patches its colour tags, writes every export, runs the
// loudness fix and a revision diff, and checks the multitrack fix.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "LumivaneKit/pipeline/SelfTestMultitrack.h"

namespace lumivane::LumivaneSelfTest {

/// Runs every stage, printing the transcript to `out` and a thrown error to `err`.
/// Returns true when every hard check passed. Never throws.
bool run(std::FILE* out = stdout, std::FILE* err = stderr);

// The checks' rules, shared with the tests.
bool exportSizePasses(std::int64_t bytes);
bool loudnessFixPasses(double updatedLUFS, double updatedTruePeakdBTP);
bool passthroughPasses(std::int64_t framesCompared, double unchangedPercent);
bool channelCountsPass(const std::vector<int>& counts);
/// "[6, 2]", "[]".
std::string channelListText(const std::vector<int>& counts);

}  // namespace lumivane::LumivaneSelfTest
