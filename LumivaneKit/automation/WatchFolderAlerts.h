#pragma once
// What the watch folders tell people after a successful unattended scan: the desktop
// notification's title and body, and the webhook message for a team chat's incoming
// webhook (a JSON object whose one member "text" holds the message in the chat's
// markup). Pure functions of the report and the setting.

#include <optional>
#include <string>
#include <string_view>

#include "LumivaneKit/model/ScanReport.h"

namespace lumivane::WatchFolderAlerts {

struct NotificationContent {
    std::string title;
    std::string body;
    /// The report's id as text: a later notification with the same identifier replaces
    /// this one.
    std::string identifier;

    friend bool operator==(const NotificationContent&, const NotificationContent&) = default;
};

/// Critical findings, else warnings, else passed; the body lists the first two findings
/// ("timecode title" joined by " · "), or for a pass the loudness and colour tags.
NotificationContent notificationFor(const ScanReport& report);

/// The message as people read it: verdict marker, product, file name, status, then the
/// first five findings (or the all-passed sentence), lines joined by line feeds.
std::string webhookMessage(const ScanReport& report);

/// The text with &, < and > written as &amp;, &lt; and &gt;: the chat format's control
/// characters, so that a file named "<!channel>.mov" cannot ping a whole channel.
std::string chatEscaped(std::string_view text);

/// The request body: {"text": <escaped message>}. Bytes that are not valid UTF-8 (a file
/// name can hold any) become U+FFFD. Nothing when the object cannot be serialised, in
/// which case the request goes without a body.
std::optional<std::string> webhookBody(const ScanReport& report);

/// The address to post to: the setting without white space and line breaks at either
/// end, when that parses as a URL and begins with exactly "https://". Nothing otherwise
/// (an empty setting, plain http, "HTTPS://", text that is no URL).
std::optional<std::string> webhookTarget(std::string_view setting);

}  // namespace lumivane::WatchFolderAlerts
