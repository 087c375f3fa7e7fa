/*
 * Writes the certificate and the marker file of one report into a sub-folder of the watched
 * folder. The sub-folder is opened once and both files go through that handle, each in its own try
 * block, so a certificate that fails does not keep the markers from being written. Failures caught
 * on the way become problem lines in the outcome.
 */
#include "LumivaneKit/automation/WatchFolderDeliverables.h"

#include <exception>

#include "LumivaneKit/model/TextFormat.h"
#include "LumivaneKit/pipeline/MarkerExporter.h"
#include "LumivaneKit/pipeline/QCCertificateExporter.h"
#include "LumivaneKit/platform/file/FolderHandle.h"

namespace lumivane::WatchFolderDeliverables {
namespace fs = std::filesystem;
using platform::FolderHandle;

std::string baseName(const fs::path& render) { return render.filename().stem().string(); }

std::string deliverableName(const std::string& base, const std::string& suffix) {
    return fittedFileName(base, suffix);
}

Outcome write(const ScanReport& report, const fs::path& render, const fs::path& folder,
              const ScanConfiguration& config, Switches switches) {
    Outcome outcome;
    // A report without findings gets no marker file, and no problem line either, since nothing was
    // due.
    const bool markers = switches.resolveMarkers && !report.issues.empty();
    // Tests the switch and not `markers`: with only markers asked for and no findings, the
    // sub-folder is still opened or created.
    if (!switches.certificate && !switches.resolveMarkers) return outcome;
    FolderHandle qc;
    try {
        qc = FolderHandle::open(folder).openChildFolder(subfolderName, true);
    } catch (const std::exception& error) {
        // Without the sub-folder neither file can be written, so one error gives a line for each
        // file that was due.
        if (switches.certificate) outcome.problems.push_back(std::string("Certificate not written: ") + error.what());
        if (markers) outcome.problems.push_back(std::string("Marker file not written: ") + error.what());
        return outcome;
    }
    const std::string base = baseName(render);
    if (switches.certificate) {
        const std::string name = deliverableName(base, "_QC_Certificate.pdf");
        try {
            qc.replaceFile(name, [&](int fd) {
                // The exporter hands its bytes to the inner callback, which writes them to the
                // descriptor given by replaceFile. The callback answers true each time, so a
                // failed write can stop the export only by an exception.
                QCCertificateExporter::exportPDF(report, config.agencyName, config.operatorName,
                                                 [&](const unsigned char* data, std::size_t length) {
                                                     FolderHandle::writeAll(fd, data, length, qc.path() / name);
                                                     return true;
                                                 });
            });
            // Set only after replaceFile has returned, so a write that threw leaves the location
            // empty.
            outcome.certificate = qc.path() / name;
        } catch (const std::exception& error) {
            outcome.problems.push_back(std::string("Certificate not written: ") + error.what());
        }
    }
    if (markers) {
        const std::string name = deliverableName(base, "_Resolve_Markers.csv");
        const std::string text = MarkerExporter::generateResolveCSV(report);
        try {
            qc.replaceFile(name, [&](int fd) { FolderHandle::writeAll(fd, text.data(), text.size(), qc.path() / name); });
        } catch (const std::exception& error) {
            outcome.problems.push_back(std::string("Marker file not written: ") + error.what());
        }
    }
    return outcome;
}

}  // namespace lumivane::WatchFolderDeliverables
