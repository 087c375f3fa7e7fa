#pragma once
// The control panel of the watch-folder auto-pilot: start and pause, the watched export
// folders, what each unattended scan writes and sends (agency and operator names of the
// certificate, the webhook address, the two automatic exports) and the service's jobs as
// an activity feed, from which a finished job opens in the workspace and its certificate
// in the desktop's viewer.
//
// The page keeps no state: it redraws from the view model and the service whenever
// either publishes a change. Every user edit of a folder or a setting is saved at once
// through the view model; showing the page, refreshing it and starting or pausing save
// nothing. Main thread only.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <optional>
#include <vector>

#include "LumivaneKit/automation/WatchFolderJob.h"
#include "LumivaneKit/model/ScanReport.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace lumivane {

class LumivaneViewModel;
class LVButton;
class LVPillBadge;

class WatchFolderDashboardView : public QWidget {
    Q_OBJECT
public:
    explicit WatchFolderDashboardView(LumivaneViewModel& vm, QWidget* parent = nullptr);

    // ---- What the page shows, as pure functions of the published state ------------------

    struct Badge {
        QString text;
        QColor color;
        friend bool operator==(const Badge&, const Badge&) = default;
    };
    /// "MONITORING LIVE" in the pass colour while active, else "PAUSED" in the secondary colour.
    static Badge statusBadge(bool isActive);

    struct StartButton {
        QString title;
        QString icon;
        QColor tint;
        friend bool operator==(const StartButton&, const StartButton&) = default;
    };
    /// Pause (warning tint) while active, start (pass tint) while paused.
    static StartButton startButton(bool isActive);

    /// "BACKGROUND QC ACTIVITY FEED (n)".
    static QString feedTitle(std::size_t jobCount);

    /// The findings count, " alerts · ", the loudness "%.1f LUFS", " · " and the colour-tag triplet.
    static QString reportLine(const ScanReport& report);

    struct JobRow {
        QString fileName;
        /// The status badge; none for a running job, which shows a spinner instead.
        std::optional<Badge> badge;
        QString subtitle;
        QColor subtitleColor;
        bool showsInspect = false;
        bool showsOpenPDF = false;
        friend bool operator==(const JobRow&, const JobRow&) = default;
    };
    /// A job's row: done (by its counts), failed, or running.
    static JobRow jobRow(const WatchFolderJob& job);

    /// The path fitted into `width` pixels of `font`, its middle replaced by an ellipsis
    /// when it does not fit.
    static QString fittedPath(const std::filesystem::path& folder, const QFont& font, int width);

    /// The placeholder of the masked webhook field.
    static QString webhookPlaceholder();

    // ---- The controls, for the screenshot tour and the tests ----------------------------

    LVButton* startButtonWidget() const { return startButton_; }
    LVButton* addFolderButton() const { return addFolderButton_; }
    QLineEdit* agencyField() const { return agencyField_; }
    QLineEdit* operatorField() const { return operatorField_; }
    QLineEdit* webhookField() const { return webhookField_; }
    QCheckBox* pdfSwitch() const { return pdfSwitch_; }
    QCheckBox* markersSwitch() const { return markersSwitch_; }
    LVPillBadge* statusBadgeWidget() const { return statusBadge_; }
    /// The rows of the folders card and of the feed, top to bottom.
    std::vector<QWidget*> folderRows() const;
    std::vector<QWidget*> jobRows() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshHeader();
    void refreshSettings();
    void rebuildFolders();
    void rebuildJobs();
    void toggleActive();
    void inspect(const WatchFolderJob& job);

    LumivaneViewModel& vm_;
    LVPillBadge* statusBadge_ = nullptr;
    LVButton* startButton_ = nullptr;
    LVButton* addFolderButton_ = nullptr;
    QLineEdit* agencyField_ = nullptr;
    QLineEdit* operatorField_ = nullptr;
    QLineEdit* webhookField_ = nullptr;
    QCheckBox* pdfSwitch_ = nullptr;
    QCheckBox* markersSwitch_ = nullptr;
    QVBoxLayout* folderList_ = nullptr;
    QWidget* folderEmptyText_ = nullptr;
    QVBoxLayout* jobList_ = nullptr;
    QWidget* jobEmptyText_ = nullptr;
    QLabel* feedTitle_ = nullptr;
};

}  // namespace lumivane
