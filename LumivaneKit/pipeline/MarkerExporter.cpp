#include "LumivaneKit/pipeline/MarkerExporter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <random>
#include <system_error>

#include "LumivaneKit/model/Timecode.h"

namespace lumivane::MarkerExporter {
namespace fs = std::filesystem;

namespace detail {

std::int64_t outFrame(const QCIssue& issue) {
    constexpr std::int64_t maxFrame = std::numeric_limits<std::int64_t>::max();
    const std::int64_t last = std::max(issue.frameIndex, issue.endFrameIndex);
    return last == maxFrame ? maxFrame : last + 1;
}

double atLeastOneFPS(double frameRate) { return frameRate >= 1.0 ? frameRate : 1.0; }

std::int64_t nominalRate(double frameRate) { return Timecode::roundToInt64(atLeastOneFPS(frameRate)); }

const std::string& severityWord(QCSeverity severity) { return severity.rawValue(); }

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    std::size_t position = 0;
    while ((position = text.find(from, position)) != std::string::npos) {
        text.replace(position, from.size(), to);
        position += to.size();
    }
    return text;
}

std::string withoutLineBreaks(const std::string& text) {
    return replaceAll(replaceAll(text, "\n", " "), "\r", " ");
}

}  // namespace detail

std::string generate(const ScanReport& report, MarkerExportFormat format) {
    switch (format) {
        case MarkerExportFormat::resolveCSV: return generateResolveCSV(report);
        case MarkerExportFormat::premiereEDL: return generateCMX3600EDL(report);
        case MarkerExportFormat::finalCutFCPXML: return generateFCPXML(report);
    }
    return {};
}

namespace {

[[noreturn]] void throwWriteError(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

}  // namespace

void exportTo(const ScanReport& report, MarkerExportFormat format, const fs::path& destination) {
    const std::string text = generate(report, format);
    const fs::path folder = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
    std::random_device random;
    const fs::path temporary =
        folder / ("." + destination.filename().string() + ".tmp-" + std::to_string(random()));

    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throwWriteError("Could not write marker file", destination, errno);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            throwWriteError("Could not write marker file", destination, error);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throwWriteError("Could not write marker file", destination, error);
    }
    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throwWriteError("Could not write marker file", destination, error);
    }
}

}  // namespace lumivane::MarkerExporter
