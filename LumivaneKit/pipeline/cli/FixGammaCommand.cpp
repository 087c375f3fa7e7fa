/*
 * Runs the in-place colour tag patch for one movie and reports it as a line of text and an exit
 * code. Success prints the triplets before and after to stdout and returns 0; an exception becomes
 * one line on stderr and 1.
 */
#include <cstdio>
#include <exception>
#include <string>

#include "LumivaneKit/media/QuickTimeAtomPatcher.h"
#include "LumivaneKit/pipeline/cli/CommandLine.h"

namespace lumivane::cli {

// Patches the movie's colour tags in place to 1-1-1 and reports what changed.
int runFixGammaCommand(const std::filesystem::path& movie) {
    try {
        const GammaPatchResult result =
            QuickTimeAtomPatcher::patchColorTags(movie, GammaPatchTarget::rec709QuickTime, true);
        // The temporary strings behind these c_str() pointers live until printf returns.
        std::printf("\xE2\x9C\x85 Losslessly patched %s (%s -> %s) in %.1f ms (0%% re-encoding)\n",
                    movie.filename().string().c_str(), result.previousMetadata.nclcTripletString().c_str(),
                    result.updatedMetadata.nclcTripletString().c_str(), result.elapsedMilliseconds);
        std::fflush(stdout);
        return 0;
    } catch (const std::exception& error) {
        const std::string line = "Gamma patch failed: " + describeError(error) + "\n";
        std::fputs(line.c_str(), stderr);
        return 1;
    }
}

}  // namespace lumivane::cli
