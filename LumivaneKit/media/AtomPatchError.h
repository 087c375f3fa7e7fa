#pragma once
// The error of the movie atom reader and the colour-tag patcher. Its message is the
// text users see.

#include <cstdint>
#include <string>

#include "LumivaneKit/model/Errors.h"

namespace lumivane {

class AtomPatchError : public LumivaneError {
public:
    enum class Kind : std::uint8_t { unreadableFile, unsupportedContainer, writeFailed, noMoovAtom, noVideoSampleEntry };

    static AtomPatchError unreadableFile(const std::string& message);
    static AtomPatchError unsupportedContainer(const std::string& fileExtension);
    static AtomPatchError writeFailed(const std::string& message);
    static AtomPatchError noMoovAtom();
    static AtomPatchError noVideoSampleEntry();

    Kind kind() const noexcept { return kind_; }
    /// The message or extension the error was made with; empty for the cases without one.
    const std::string& payload() const noexcept { return payload_; }

    static constexpr const char* errorDomain = "Lumivane.AtomPatch";

private:
    AtomPatchError(Kind kind, std::string payload, const std::string& description);
    Kind kind_;
    std::string payload_;
};

}  // namespace lumivane
