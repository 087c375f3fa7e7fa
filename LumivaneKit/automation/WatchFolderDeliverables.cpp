#include "LumivaneKit/automation/WatchFolderDeliverables.h"

#include "LumivaneKit/pipeline/MarkerExporter.h"
#include "LumivaneKit/pipeline/QCCertificateExporter.h"
#include "LumivaneKit/platform/file/FolderHandle.h"

namespace lumivane::WatchFolderDeliverables {
namespace fs = std::filesystem;
using platform::FolderHandle;

std::string baseName(const fs::path& render) { return render.filename().stem().string(); }

std::optional<fs::path> write(const ScanReport& report, const fs::path& render, const fs::path& folder,
                              const ScanConfiguration& config, Switches switches) {
    if (!switches.certificate && !switches.resolveMarkers) return std::nullopt;
    FolderHandle qc;
    try {
        qc = FolderHandle::open(folder).openChildFolder(subfolderName, true);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const std::string base = baseName(render);
    std::optional<fs::path> certificate;
    if (switches.certificate) {
        const std::string name = base + "_QC_Certificate.pdf";
        try {
            qc.replaceFile(name, [&](int fd) {
                QCCertificateExporter::exportPDF(report, config.agencyName, config.operatorName,
                                                 [&](const unsigned char* data, std::size_t length) {
                                                     try {
                                                         FolderHandle::writeAll(fd, data, length, qc.path() / name);
                                                         return true;
                                                     } catch (const std::exception&) {
                                                         return false;
                                                     }
                                                 });
            });
            certificate = qc.path() / name;
        } catch (const std::exception&) {
            // Left unwritten; the job records no certificate.
        }
    }
    if (switches.resolveMarkers && !report.issues.empty()) {
        const std::string name = base + "_Resolve_Markers.csv";
        const std::string text = MarkerExporter::generateResolveCSV(report);
        try {
            qc.replaceFile(name, [&](int fd) { FolderHandle::writeAll(fd, text.data(), text.size(), qc.path() / name); });
        } catch (const std::exception&) {
            // Left unwritten.
        }
    }
    return certificate;
}

}  // namespace lumivane::WatchFolderDeliverables
