/*
 * Builds the window's menus and connects their items to the view model, the window or the help
 * page. install creates items through addItem and also collects those of the QC menu in a list, so
 * that one handler can enable or disable them together whenever the report changes. Transport
 * items go through TransportKeyMonitor::perform rather than calling the player here. The callbacks
 * hold plain references to the window and the view model, so both must exist for as long as an
 * item can be triggered.
 */
#include "LumivaneKit/ui/LumivaneMenus.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "LumivaneKit/state/AuditionPlayerController.h"
#include "LumivaneKit/state/LumivaneViewModel.h"
#include "LumivaneKit/ui/LumivaneHelp.h"
#include "LumivaneKit/ui/ShellRules.h"
#include "LumivaneKit/ui/TransportKeyMonitor.h"

namespace lumivane {
namespace {

// Takes the callable as a template parameter, so each lambda goes to connect as it is. The menu is
// the connection's context, which ends the connection when the menu is destroyed.
template <class Action>
QAction* addItem(QMenu* menu, const QString& title, const QKeySequence& shortcut, Action action) {
    QAction* item = menu->addAction(shell::menuItemText(title));
    // An empty sequence means no shortcut; install passes `none` for such items.
    if (!shortcut.isEmpty()) {
        item->setShortcut(shortcut);
    }
    QObject::connect(item, &QAction::triggered, menu, action);
    return item;
}

}  // namespace

LumivaneMenus LumivaneMenus::install(QMainWindow& window, LumivaneViewModel& vm) {
    LumivaneMenus menus;
    QMenuBar* bar = window.menuBar();
    const QKeySequence none;
    using Key = QKeySequence;

    // The file-opening group, in place of the platform's new-window command.
    menus.file = bar->addMenu(QStringLiteral("File"));
    menus.openVideo = addItem(menus.file, QStringLiteral("Open Video Export…"), Key(QStringLiteral("Ctrl+O")),
                              [&vm] { vm.presentOpenPanel(); });
    menus.batchScan = addItem(menus.file, QStringLiteral("Batch Scan Folder…"), Key(QStringLiteral("Ctrl+Shift+O")),
                              [&vm] { vm.presentBatchFolderPanel(); });
    menus.file->addSeparator();
    menus.demo = addItem(menus.file, QStringLiteral("Generate & Scan Demo Export"), Key(QStringLiteral("Ctrl+Shift+D")),
                         [&vm] { vm.loadAndScanDemoExport(); });
    menus.file->addSeparator();
    // The platform's own quit command (a Mac keeps it in the application menu).
    menus.quit = addItem(menus.file, QStringLiteral("Quit Lumivane"), Key(QKeySequence::Quit),
                         [&window] { window.close(); });

    menus.qcActions = bar->addMenu(QStringLiteral("QC Actions"));
    QMenu* qc = menus.qcActions;
    // QC items must be added through this helper. It appends them to qcItems in call order, which
    // keeps the list in menu order, and an item added straight to the menu would miss the enabling
    // below. Separators do go straight to the menu and so stay out of the list.
    auto item = [&](const QString& title, const QKeySequence& shortcut, auto action) {
        menus.qcItems << addItem(qc, title, shortcut, action);
    };
    item(QStringLiteral("1-Click Fix Mac Gamma (Lossless In-Place)"), Key(QStringLiteral("Ctrl+G")),
         [&vm] { vm.applyLosslessGammaFix(true); });
    qc->addSeparator();
    item(QStringLiteral("Export DaVinci Resolve Markers (.csv)"), Key(QStringLiteral("Ctrl+E")),
         [&vm] { vm.exportMarkers(MarkerExportFormat::resolveCSV); });
    item(QStringLiteral("Export Premiere / Avid EDL (.edl)"), none,
         [&vm] { vm.exportMarkers(MarkerExportFormat::premiereEDL); });
    item(QStringLiteral("Export Final Cut Pro FCPXML (.fcpxml)"), none,
         [&vm] { vm.exportMarkers(MarkerExportFormat::finalCutFCPXML); });
    qc->addSeparator();
    item(QStringLiteral("Export Branded QC Certificate (.pdf)"), Key(QStringLiteral("Ctrl+P")),
         [&vm] { vm.exportPDFCertificate(); });
    qc->addSeparator();
    // The item carries no shortcut; it asks for the toggle as a transport action, like the shuttle
    // and step items further down.
    item(QStringLiteral("Play / Pause Audition"), none,
         [&vm] { TransportKeyMonitor::perform(vm, shell::TransportAction::togglePlayPause); });
    item(QStringLiteral("Audition ±2s Around Selected Alert"), Key(QStringLiteral("Ctrl+Shift+A")),
         [&vm] { vm.auditionSelectedOrCurrentIssue(std::nullopt); });
    item(QStringLiteral("Toggle iPhone Mono Speaker Simulator"), Key(QStringLiteral("Ctrl+M")), [&vm] {
        // The controller can be null, and then the item does nothing. Otherwise the new mode is
        // the opposite of the one read at that moment, so a change made elsewhere is respected.
        if (AuditionPlayerController* audition = vm.audition()) {
            audition->setMonoSpeakerMode(!audition->isMonoSpeakerMode());
        }
    });
    qc->addSeparator();
    // The letters and arrows name the transport keys; the items carry no shortcut.
    item(QStringLiteral("Shuttle Reverse (J)"), none,
         [&vm] { TransportKeyMonitor::perform(vm, shell::TransportAction::shuttleReverse); });
    item(QStringLiteral("Pause (K)"), none, [&vm] { TransportKeyMonitor::perform(vm, shell::TransportAction::pause); });
    item(QStringLiteral("Shuttle Forward (L)"), none,
         [&vm] { TransportKeyMonitor::perform(vm, shell::TransportAction::shuttleForward); });
    qc->addSeparator();
    item(QStringLiteral("Step Back 1 Frame (←)"), none,
         [&vm] { TransportKeyMonitor::perform(vm, shell::TransportAction::stepBack); });
    item(QStringLiteral("Step Forward 1 Frame (→)"), none,
         [&vm] { TransportKeyMonitor::perform(vm, shell::TransportAction::stepForward); });

    menus.help = bar->addMenu(QStringLiteral("Help"));
    menus.helpPage = addItem(menus.help, QStringLiteral("Lumivane Help"), Key(QStringLiteral("Ctrl+?")),
                             [] { LumivaneHelp::open(); });

    // The handler outlives this function, so it captures its own copy of the list instead of a
    // reference to the local `menus`. The copy holds the same action pointers.
    const QList<QAction*> qcItems = menus.qcItems;
    auto followReport = [&vm, qcItems] {
        // Asked afresh on each call: the handler relies on the view model's current report, not on
        // a state it remembers, so replacing one report with another leaves the items enabled.
        const bool loaded = vm.report().has_value();
        for (QAction* action : qcItems) {
            action->setEnabled(loaded);
        }
    };
    // The QC menu is the context here because the actions belong to it: once the menu goes, the
    // handler is disconnected and cannot reach deleted actions.
    QObject::connect(&vm, &LumivaneViewModel::reportChanged, menus.qcActions, followReport);
    // A new QAction starts enabled and the signal only announces later changes, so the first state
    // is set by hand. Without this call the items could be triggered before a report is loaded.
    followReport();
    return menus;
}

}  // namespace lumivane
