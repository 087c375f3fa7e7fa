#pragma once
// Unattended QC of new renders in watched export folders. The view model creates the one
// service at start-up, restores its folders and settings from the settings file and
// saves them again; the auto-pilot always starts paused.
//
// GUI thread only. Each published property emits its change signal when it changes.

#include <QObject>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace lumivane {

class WatchFolderService : public QObject {
    Q_OBJECT
public:
    /// No folders, paused, both auto-exports on, no webhook; no monitor and no task.
    explicit WatchFolderService(QObject* parent = nullptr);
    ~WatchFolderService() override;

    /// The watched folders in the order they were added; no duplicates.
    const std::vector<std::filesystem::path>& watchedFolders() const { return watchedFolders_; }
    /// Whether the auto-pilot runs. Never persisted.
    bool isActive() const { return isActive_; }

    /// A watch-folder scan also writes the QC certificate PDF.
    bool autoExportPDF() const { return autoExportPDF_; }
    void setAutoExportPDF(bool on);
    /// A watch-folder scan also writes the Resolve marker file.
    bool autoExportResolveMarkers() const { return autoExportResolveMarkers_; }
    void setAutoExportResolveMarkers(bool on);
    /// The webhook address; empty for none. A credential: it is only ever kept in the
    /// settings file.
    const std::string& slackWebhookURL() const { return slackWebhookURL_; }
    void setSlackWebhookURL(std::string url);

    /// Does nothing for a folder already watched; otherwise appends it, records the
    /// videos already in it as handled and, while active, starts its monitor.
    void addFolder(const std::filesystem::path& folder);
    /// Records every video file now in the folder as handled, so that only files that
    /// appear later are scanned.
    void seedExistingFiles(const std::filesystem::path& folder);
    /// Starts watching the folder for file-system events.
    void startMonitor(const std::filesystem::path& folder);

signals:
    void watchedFoldersChanged();
    void isActiveChanged();
    void autoExportPDFChanged();
    void autoExportResolveMarkersChanged();
    void slackWebhookURLChanged();

private:
    std::vector<std::filesystem::path> watchedFolders_;
    bool isActive_ = false;
    bool autoExportPDF_ = true;
    bool autoExportResolveMarkers_ = true;
    std::string slackWebhookURL_;
    std::set<std::string> handledPaths_;
};

}  // namespace lumivane
