#pragma once
// The look of the menu-bar status item in the program's theme: its icons drawn like the
// menu bar's own glyphs, in one light colour, and the drop window as a rounded tile that
// lights up in the accent colour while a movie is dragged over it.
//
// Main thread only.

#include "LumivaneKit/automation/MenuBarDropController.h"

namespace lumivane {

StatusItemLook menuBarLook();

}  // namespace lumivane
