#include "LumivaneKit/ui/MenuBarDropController.h"

namespace lumivane {

MenuBarDropController::MenuBarDropController(QObject* parent) : QObject(parent) {}

MenuBarDropController::~MenuBarDropController() = default;

// The status item arrives with the tray integration; until it is installed both updates
// have nothing to show.
void MenuBarDropController::setScanning(bool) {}

void MenuBarDropController::updateStatus(const ScanReport&) {}

}  // namespace lumivane
