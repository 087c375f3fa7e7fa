// The writing half of QuickTimeAtomPatcher: overwriting existing colour tags in place or
// in a corrected copy, and writing earlier tags back.

#include "LumivaneKit/media/QuickTimeAtomPatcher.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include "LumivaneKit/media/AtomFileSource.h"
#include "LumivaneKit/media/MovieFixLock.h"
#include "LumivaneKit/media/QuickTimeAtomInsertionChecks.h"
#include "LumivaneKit/model/TextFormat.h"

namespace lumivane {
namespace QuickTimeAtomPatcher {
namespace {

namespace fs = std::filesystem;

double nowMilliseconds() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

// The header size of the atom at `offset`, from its first four bytes as they are now.
std::uint64_t headerSizeAt(const platform::PosixFile& file, std::uint64_t offset) {
    FileAtomSource source(file);
    const auto header = readBytes(source, offset, 8);
    return readUInt32BE(header, 0) == 1 ? 16 : 8;
}

void writeTriplet(const platform::PosixFile& file, std::uint64_t colrOffset, std::uint16_t primaries,
                  std::uint16_t transfer, std::uint16_t matrix) {
    std::vector<std::uint8_t> bytes;
    appendUInt16BE(bytes, primaries);
    appendUInt16BE(bytes, transfer);
    appendUInt16BE(bytes, matrix);
    file.writeAt(colrOffset + headerSizeAt(file, colrOffset) + 4, bytes.data(), bytes.size());
}

void writeGamma(const platform::PosixFile& file, std::uint64_t gamaOffset, std::uint32_t fixedPoint) {
    std::vector<std::uint8_t> bytes;
    appendUInt32BE(bytes, fixedPoint);
    file.writeAt(gamaOffset + headerSizeAt(file, gamaOffset), bytes.data(), bytes.size());
}

// The gamma bytes of each target: gamma × 65536 held as exact constants, rounded.
std::uint32_t targetGammaFixedPoint(GammaPatchTarget target) {
    switch (target.value()) {
        case GammaPatchTarget::rec709QuickTime: return static_cast<std::uint32_t>(std::round(128450.56));
        case GammaPatchTarget::rec709Broadcast: return static_cast<std::uint32_t>(std::round(157286.4));
        case GammaPatchTarget::srgbWeb: return static_cast<std::uint32_t>(std::round(144179.2));
    }
    return static_cast<std::uint32_t>(std::round(128450.56));
}

// Whether the tags hold what a patch to `target` would write: its triplet, and its gamma
// where a `gama` atom exists.
bool alreadyTagged(const ColorMetadata& tags, GammaPatchTarget target) {
    const NclcTriplet triplet = target.nclcTriplet();
    if (tags.colorPrimaries != triplet.primaries || tags.transferFunction != triplet.transfer ||
        tags.matrixCoefficients != triplet.matrix) {
        return false;
    }
    if (!(tags.hasGamaAtom && tags.gamaAtomFileOffset)) return true;
    return tags.gamaAtomValue && gammaFixedPoint(*tags.gamaAtomValue) == targetGammaFixedPoint(target);
}

}  // namespace

std::optional<std::uint32_t> gammaFixedPoint(double gamma) {
    const double scaled = std::round(gamma * 65536.0);  // halves away from zero
    if (!std::isfinite(scaled) || scaled < 0 || scaled > static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(scaled);
}

std::string fixedCopyName(const fs::path& movie) {
    return fittedFileName(movie.stem().string(), "_GammaFixed." + lowercasedExtension(movie));
}

GammaPatchResult patchColorTags(const fs::path& url, GammaPatchTarget target, bool inPlace) {
    const double start = nowMilliseconds();
    const std::string ext = lowercasedExtension(url);
    static const std::array<std::string, 4> accepted = {"mov", "mp4", "m4v", "qt"};
    if (std::find(accepted.begin(), accepted.end(), ext) == accepted.end()) {
        throw AtomPatchError::unsupportedContainer(ext);
    }

    // Held from the first look at the movie to the last step: a second fix of the same
    // movie meanwhile is refused instead of interleaving with this one.
    const MovieFixLock lock = MovieFixLock::acquire(url);
    const ColorMetadata previous = inspectColorMetadata(url);

    fs::path output = url;
    std::optional<MovieFixLock> outputLock;
    if (!inPlace) {
        output = url.parent_path() / fixedCopyName(url);
        platform::removeEntry(output);
        platform::copyFileContents(url, output);
        outputLock.emplace(MovieFixLock::acquire(output));
    }

    ColorMetadata updated;
    bool inserted = false;
    if (previous.hasColrAtom && previous.colrAtomFileOffset && alreadyTagged(previous, target)) {
        // Nothing to change: the file is not opened for writing, so its bytes and its
        // modification time stay as they were.
        updated = previous;
    } else if (previous.hasColrAtom && previous.colrAtomFileOffset) {
        if (!platform::isWritable(output)) throw AtomPatchError::writeFailed(readOnlyRefusal(output));
        platform::PosixFile file = platform::PosixFile::openForUpdating(output);
        const NclcTriplet triplet = target.nclcTriplet();
        // The triplet goes first; a failure after it leaves the new triplet with the old gamma.
        writeTriplet(file, *previous.colrAtomFileOffset, triplet.primaries, triplet.transfer, triplet.matrix);
        if (previous.hasGamaAtom && previous.gamaAtomFileOffset) {
            writeGamma(file, *previous.gamaAtomFileOffset, targetGammaFixedPoint(target));
        }
        // The change is on storage before it is reported.
        file.sync();
        file.close();
        updated = inspectColorMetadata(output);
    } else {
        const bool isMP4 = ext == "mp4" || ext == "m4v";
        insertSampleEntryAtomLocked(output, makeColrAtom(target, isMP4), kColorTagWording, false);
        updated = inspectColorMetadata(output);
        inserted = true;
    }

    GammaPatchResult result;
    result.outputURL = output;
    result.patchedInPlace = inPlace;
    result.insertedNewAtom = inserted;
    result.previousMetadata = previous;
    result.updatedMetadata = updated;
    result.elapsedMilliseconds = nowMilliseconds() - start;
    return result;
}

GammaPatchResult restoreColorTags(const fs::path& url, const ColorMetadata& wanted) {
    const double start = nowMilliseconds();
    const MovieFixLock lock = MovieFixLock::acquire(url);
    const ColorMetadata current = inspectColorMetadata(url);
    if (!(current.hasColrAtom && current.colrAtomFileOffset && wanted.colorPrimaries && wanted.transferFunction &&
          wanted.matrixCoefficients)) {
        throw AtomPatchError::writeFailed("Cannot restore previous NCLC triplet \xE2\x80\x94 original tag values unavailable.");
    }
    const bool writesGamma = current.hasGamaAtom && current.gamaAtomFileOffset && wanted.gamaAtomValue;
    std::optional<std::uint32_t> gamma;
    if (writesGamma) {
        // Checked before anything is written, so an impossible value changes nothing.
        gamma = gammaFixedPoint(*wanted.gamaAtomValue);
        if (!gamma) {
            throw AtomPatchError::writeFailed(
                "Cannot restore previous gamma \xE2\x80\x94 the value does not fit the gama atom.");
        }
    }

    if (!platform::isWritable(url)) throw AtomPatchError::writeFailed(readOnlyRefusal(url));
    platform::PosixFile file = platform::PosixFile::openForUpdating(url);
    writeTriplet(file, *current.colrAtomFileOffset, *wanted.colorPrimaries, *wanted.transferFunction,
                 *wanted.matrixCoefficients);
    if (gamma) writeGamma(file, *current.gamaAtomFileOffset, *gamma);
    file.sync();
    file.close();
    const ColorMetadata updated = inspectColorMetadata(url);

    GammaPatchResult result;
    result.outputURL = url;
    result.patchedInPlace = true;
    result.insertedNewAtom = false;
    result.previousMetadata = current;
    result.updatedMetadata = updated;
    result.elapsedMilliseconds = nowMilliseconds() - start;
    return result;
}

}  // namespace QuickTimeAtomPatcher
}  // namespace lumivane
