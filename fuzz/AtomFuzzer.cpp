// Feeds arbitrary bytes, taken as a whole movie file, to the atom reader, to the
// container damage check and to the planning of a colour-atom insertion (every check
// and the rebuilt moov, nothing written).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "LumivaneKit/media/QuickTimeAtomPatcher.h"
#include "LumivaneKit/media/QuickTimeContainerCheck.h"

using namespace lumivane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    MemoryAtomSource source(bytes);
    try {
        (void)QuickTimeAtomPatcher::inspectColorMetadata(source);
    } catch (const AtomPatchError&) {
    }
    try {
        (void)QuickTimeContainerCheck::looksLikeMovie(source);
        (void)QuickTimeContainerCheck::findDamage(source);
    } catch (const AtomPatchError&) {
    }
    for (bool isMP4 : {false, true}) {
        try {
            const ColrInsertionPlan plan =
                QuickTimeAtomPatcher::planColrInsertion(source, GammaPatchTarget::rec709Broadcast, isMP4);
            // The rebuilt moov is exactly the old one plus the new atom.
            if (plan.newMoov.size() != plan.oldMoovSize + plan.delta) std::abort();
            if (plan.moovOffset + plan.oldMoovSize > size) std::abort();
        } catch (const AtomPatchError&) {
        }
    }
    // The offset walk over the raw bytes as if they were a moov.
    std::vector<std::uint8_t> moov(bytes.begin(), bytes.end());
    try {
        QuickTimeAtomPatcher::shiftChunkOffsets(moov, 19);
    } catch (const AtomPatchError&) {
    }
    return 0;
}
