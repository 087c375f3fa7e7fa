#pragma once
// The error value used everywhere: a domain naming the product and the area
// ("Lumivane.MediaInspector", "Lumivane.AudioFix", ...), a small integer code and
// the human-readable message that the window and the command line show.

#include <stdexcept>
#include <string>

namespace lumivane {

class LumivaneError : public std::runtime_error {
public:
    LumivaneError(std::string domain, int code, const std::string& message)
        : std::runtime_error(message), domain_(std::move(domain)), code_(code) {}

    const std::string& domain() const noexcept { return domain_; }
    int code() const noexcept { return code_; }
    /// The text users see (same as what()).
    std::string message() const { return what(); }

private:
    std::string domain_;
    int code_;
};

/// Thrown by long-running work when its stop token asks it to stop.
class CancellationError : public LumivaneError {
public:
    CancellationError() : LumivaneError("Lumivane.Cancellation", 1, "The operation was cancelled.") {}
};

/// The text the command line and the window show for any exception.
inline std::string describeError(const std::exception& error) { return error.what(); }

}  // namespace lumivane
