/*
 * Links each thread's live scopes into a chain through `outer_`, with a thread-local head that the
 * static queries read.
 */
#include "LumivaneKit/platform/ocr/RecognitionStop.h"

#include <utility>

namespace lumivane::ocr {
namespace {

thread_local const RecognitionStopScope* innermost = nullptr;

}  // namespace

RecognitionStopScope::RecognitionStopScope(std::stop_token stop) : stop_(std::move(stop)), outer_(innermost) {
    innermost = this;
}

// Scopes must end in reverse order on the thread that made them, or `innermost` is left dangling.
RecognitionStopScope::~RecognitionStopScope() { innermost = outer_; }

// Outer scopes are not asked: their stop goes unseen while an inner one lives.
bool RecognitionStopScope::stopRequested() { return innermost != nullptr && innermost->stop_.stop_requested(); }

std::stop_token RecognitionStopScope::current() { return innermost != nullptr ? innermost->stop_ : std::stop_token(); }

}  // namespace lumivane::ocr
