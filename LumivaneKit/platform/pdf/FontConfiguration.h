#pragma once

namespace lumivane::pdf {

/// Loads the system's font configuration once per process; call before Pango makes a
/// font map. Pango loads it on a thread of its own the first time, racing the caller's
/// own use of fontconfig (a known Pango fault that corrupts fontconfig's state); found
/// loaded, that thread has nothing to do.
void loadFontConfiguration();

}  // namespace lumivane::pdf
