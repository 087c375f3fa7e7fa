#pragma once
// The screenshot tour: drives the live window through its main screens with the same
// view-model actions a user would trigger and saves one numbered PNG at each stop:
// "01-dropzone", "02-qc-inspector", "03-gamma-simulator", "04-audio-scope",
// "06-revision-diff", "07-watch-folder" (window pictures) and "08-client-brand-list" (the
// sheet alone).
//
// GUI thread only. The tour is a timer-driven sequence: between its steps the event loop
// runs, so the demo scan and the demo comparison it starts progress while it waits. It
// never stops early by itself and reports no error: a picture that cannot be made or
// written is simply missing. While it runs, each error the window would show as an alert
// is also written to the standard error stream, since nobody is there to read it.

#include <QString>
#include <functional>
#include <optional>

#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/model/ScanReport.h"

class QWidget;

namespace lumivane {

class LumivaneViewModel;

/// The tour's clock. Every pause and the poll period are the program's own times
/// multiplied by `timeScale`; the number of poll cycles never changes. Tests shorten it.
struct ScreenshotTourPacing {
    double timeScale = 1.0;
};

class LumivaneScreenshotCapturer {
public:
    LumivaneScreenshotCapturer() = delete;

    /// Poll limits: the demo scan gets 120 cycles and the demo comparison 160 cycles of
    /// 0.25 s (30 s and 40 s).
    static constexpr int scanPollCycles = 120;
    static constexpr int diffPollCycles = 160;
    static constexpr int pollPeriodMs = 250;

    /// The window pictures' background where the rendered window is transparent: the
    /// surface colour, opaque.
    static constexpr double surfaceRed = 0.078;
    static constexpr double surfaceGreen = 0.094;
    static constexpr double surfaceBlue = 0.129;

    /// Starts the tour into `outputDirectory` (created with its parents; a relative path is
    /// taken from the current directory) and returns at once. `finished` is called once,
    /// on the GUI thread, after the last step. The tour stops early only when `vm` is
    /// destroyed under it; `finished` is still called.
    static void captureAll(LumivaneViewModel& vm, const QString& outputDirectory, std::function<void()> finished,
                           ScreenshotTourPacing pacing = {});

    /// The first "Lower-Third Typo" finding of the report in report order; else its first
    /// finding; nothing without a report or findings.
    static std::optional<QCIssue> findingToSelect(const std::optional<ScanReport>& report);

    /// The application's main windows in their list order: top-level widgets of the plain
    /// window type (no dialogs, menus or tool tips).
    static QList<QWidget*> applicationWindows();

    /// Writes the first visible application window (else the first one) as a PNG: its
    /// client area (the in-window menu bar included; the window manager's frame cannot be
    /// drawn) at its device pixel ratio, over the opaque surface colour, as RGB. Replaces an
    /// existing file; writes nothing without a window or for an empty size.
    static void saveWindowPNG(const QString& file);

    /// Writes the first window's open sheet (the client brand list sheet) as a PNG with its
    /// own background and its transparency kept (ARGB). Writes nothing without a sheet.
    static void saveSheetPNG(const QString& file);
};

}  // namespace lumivane
