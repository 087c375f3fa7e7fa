/*
 * Turns a finished scan report into the texts of two alerts, a desktop notification and a chat
 * webhook message, and vets the address the webhook goes to. Both texts pick their verdict in the
 * same order, criticals before warnings before a pass, and share one helper that joins the first
 * findings. The webhook text passes through a chain: composed with raw names, then escaped as a
 * whole, then wrapped in JSON. Nothing is remembered between calls.
 */
#include "LumivaneKit/automation/WatchFolderAlerts.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "LumivaneKit/model/TextFormat.h"
#include "LumivaneKit/platform/http/HttpsPost.h"

namespace lumivane::WatchFolderAlerts {

namespace {

/// The first `count` findings as "timecode title", joined by `separator`.
std::string findingLines(const ScanReport& report, std::size_t count, const std::string& separator,
                         std::string (*line)(const QCIssue&)) {
    std::string text;
    // Asked for 2 of five findings, this yields two lines; a report without findings yields an
    // empty string.
    const std::size_t shown = std::min(count, report.issues.size());
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) text += separator;
        text += line(report.issues[i]);
    }
    return text;
}

std::string plainLine(const QCIssue& issue) { return issue.timecode + " " + issue.title; }

std::string chatLine(const QCIssue& issue) {
    // The bullet, backticks and asterisks survive chatEscaped, which rewrites only &, < and >.
    return "\xE2\x80\xA2 `" + issue.timecode + "` *" + issue.title + "*";
}

}  // namespace

NotificationContent notificationFor(const ScanReport& report) {
    const std::string& fileName = report.mediaInfo.fileName;
    NotificationContent content;
    content.identifier = report.id.uuidString();
    const std::string lines = findingLines(report, 2, " \xC2\xB7 ", plainLine);
    // One critical finding outranks any number of warnings, which the title then leaves out. The
    // body keeps the report's own order of findings and does not sort by severity.
    if (report.criticalCount() >= 1) {
        content.title = "\xF0\x9F\x9A\xA8 " + std::to_string(report.criticalCount()) + " Critical Alerts: " + fileName;
        content.body = lines;
    } else if (report.warningCount() >= 1) {
        content.title = "\xE2\x9A\xA0\xEF\xB8\x8F " + std::to_string(report.warningCount()) + " Warnings: " + fileName;
        content.body = lines;
    } else {
        content.title = "\xE2\x9C\x85 QC Passed: " + fileName;
        content.body = formatText("0 issues \xC2\xB7 %.1f LUFS \xC2\xB7 %s ready for client delivery.",
                                  report.audioSummary.integratedLUFS,
                                  report.mediaInfo.colorMetadata.nclcTripletString().c_str());
    }
    return content;
}

std::string webhookMessage(const ScanReport& report) {
    const bool critical = report.criticalCount() >= 1;
    const bool warnings = !critical && report.warningCount() >= 1;
    std::string text = critical ? ":rotating_light:" : warnings ? ":warning:" : ":white_check_mark:";
    text += " *Lumivane Watch-Folder QC* \xE2\x80\x94 `";
    text += report.mediaInfo.fileName;
    text += "` (";
    text += critical ? "ACTION REQUIRED" : warnings ? "WARNINGS" : "PASSED";
    text += ")\n";
    // Decided by the list of findings, not by the verdict: a report whose findings count as
    // neither critical nor warning says PASSED and still lists them.
    if (report.issues.empty()) {
        text += "All technical, gamma, audio & AI checks passed.";
    } else {
        text += findingLines(report, 5, "\n", chatLine);
    }
    return text;
}

std::string chatEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // One pass over the input, so the ampersand of an inserted entity is not escaped again:
    // "a<b&c" becomes "a&lt;b&amp;c".
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

std::optional<std::string> webhookBody(const ScanReport& report) {
    try {
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["text"] = chatEscaped(webhookMessage(report));
        // The indent of -1 keeps the JSON on one line. The replace handler is needed because the
        // default one throws on invalid UTF-8.
        return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> webhookTarget(std::string_view setting) {
    const std::string trimmed =
        QString::fromUtf8(setting.data(), static_cast<qsizetype>(setting.size())).trimmed().toStdString();
    if (trimmed.empty() || !platform::parsesAsURL(trimmed)) return std::nullopt;
    if (!trimmed.starts_with("https://")) return std::nullopt;
    return trimmed;
}

}  // namespace lumivane::WatchFolderAlerts
