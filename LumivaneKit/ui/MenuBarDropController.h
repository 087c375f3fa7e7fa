#pragma once
// The menu-bar (tray) drop target: a second way in for movies, and a one-line summary of
// whether a scan runs and of the last verdict. The view model creates the one controller
// and keeps it for its whole life; the application installs its status item later.
//
// GUI thread only.

#include <QObject>

#include "LumivaneKit/model/ScanReport.h"

namespace lumivane {

class MenuBarDropController : public QObject {
    Q_OBJECT
public:
    /// A controller without a status item.
    explicit MenuBarDropController(QObject* parent = nullptr);
    ~MenuBarDropController() override;

    /// Switches the status item between the scanning and the idle symbol; with true it
    /// also shows the scanning summary. Nothing happens while no status item is installed.
    void setScanning(bool scanning);
    /// Shows the verdict of a finished scan: critical findings with their count, else
    /// warnings with their count, else passed. Nothing happens while no status item is
    /// installed.
    void updateStatus(const ScanReport& report);
};

}  // namespace lumivane
