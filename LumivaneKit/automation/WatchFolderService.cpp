#include "LumivaneKit/automation/WatchFolderService.h"

#include <algorithm>
#include <system_error>

#include "LumivaneKit/model/TextFormat.h"

namespace lumivane {

namespace fs = std::filesystem;

WatchFolderService::WatchFolderService(QObject* parent) : QObject(parent) {}

WatchFolderService::~WatchFolderService() = default;

void WatchFolderService::setAutoExportPDF(bool on) {
    if (autoExportPDF_ == on) return;
    autoExportPDF_ = on;
    emit autoExportPDFChanged();
}

void WatchFolderService::setAutoExportResolveMarkers(bool on) {
    if (autoExportResolveMarkers_ == on) return;
    autoExportResolveMarkers_ = on;
    emit autoExportResolveMarkersChanged();
}

void WatchFolderService::setSlackWebhookURL(std::string url) {
    if (slackWebhookURL_ == url) return;
    slackWebhookURL_ = std::move(url);
    emit slackWebhookURLChanged();
}

void WatchFolderService::addFolder(const fs::path& folder) {
    if (std::find(watchedFolders_.begin(), watchedFolders_.end(), folder) != watchedFolders_.end()) return;
    watchedFolders_.push_back(folder);
    seedExistingFiles(folder);
    if (isActive_) startMonitor(folder);
    emit watchedFoldersChanged();
}

void WatchFolderService::seedExistingFiles(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& file = it->path();
        const std::string name = file.filename().string();
        const std::string extension = lowercasedExtension(file);
        const bool video = extension == "mov" || extension == "mp4" || extension == "m4v" || extension == "mxf";
        if (video && !name.starts_with(".")) handledPaths_.insert(file.string());
    }
}

void WatchFolderService::startMonitor(const fs::path&) {
    // Folder monitors arrive with the auto-pilot; until it can be started nothing is
    // ever active, so no monitor is asked for.
}

}  // namespace lumivane
