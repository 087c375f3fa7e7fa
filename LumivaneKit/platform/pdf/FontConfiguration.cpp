/*
 * Initialises fontconfig through a function-local static, so concurrent first callers wait for one
 * FcInit.
 */
#include "LumivaneKit/platform/pdf/FontConfiguration.h"

#include <fontconfig/fontconfig.h>

namespace lumivane::pdf {

void loadFontConfiguration() {
    static const bool loaded = FcInit() == FcTrue;
    static_cast<void>(loaded);
}

}  // namespace lumivane::pdf
