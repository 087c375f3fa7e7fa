#pragma once
// Lets a scan's stop reach the text recognition running on a thread. While a scope is
// alive on a thread, a recognition there ends early once the scope's stop is asked for:
// the engine gives up a page within a word or so, the recognizer reads no further page or
// line and gives nothing, and its caller, asked to stop, discards whatever it had. The
// layout analysis of a page under way is not cut. Without a scope a recognition runs to
// its end.

#include <stop_token>

namespace lumivane::ocr {

class RecognitionStopScope {
public:
    /// Applies `stop` to the recognitions of this thread until the scope ends (the scope
    /// that was there before applies again then).
    explicit RecognitionStopScope(std::stop_token stop);
    ~RecognitionStopScope();
    RecognitionStopScope(const RecognitionStopScope&) = delete;
    RecognitionStopScope& operator=(const RecognitionStopScope&) = delete;

    /// Whether the stop of this thread's innermost scope has been asked for.
    static bool stopRequested();
    /// The stop of this thread's innermost scope (one never asked for without a scope),
    /// for a recognition that this thread hands to another one.
    static std::stop_token current();

private:
    std::stop_token stop_;
    const RecognitionStopScope* outer_;
};

}  // namespace lumivane::ocr
