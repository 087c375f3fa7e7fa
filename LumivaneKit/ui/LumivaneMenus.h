#pragma once
// The window's menu bar: "File" with the file-opening commands, "QC Actions" with every
// report action and the audition transport, and "Help". Shortcuts use Ctrl where a Mac
// uses Command. Every "QC Actions" item is enabled exactly while a report is loaded.
//
// Main thread only.

#include <QList>

class QAction;
class QMainWindow;
class QMenu;

namespace lumivane {

class LumivaneViewModel;

struct LumivaneMenus {
    QMenu* file = nullptr;
    QMenu* qcActions = nullptr;
    QMenu* help = nullptr;

    QAction* openVideo = nullptr;
    QAction* batchScan = nullptr;
    QAction* demo = nullptr;
    QAction* quit = nullptr;
    QAction* helpPage = nullptr;
    /// The "QC Actions" items in menu order, separators left out.
    QList<QAction*> qcItems;

    /// Builds the menus into `window`'s menu bar, bound to `vm`.
    static LumivaneMenus install(QMainWindow& window, LumivaneViewModel& vm);
};

}  // namespace lumivane
