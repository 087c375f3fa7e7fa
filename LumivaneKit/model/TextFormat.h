#pragma once
// Small text helpers shared by every part that shows sizes or writes locations.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumivane {

/// printf-style formatting into a string of whatever length the result needs.
std::string formatText(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

/// A byte count in decimal units, as a file manager shows file sizes.
/// Rule: below 1000 the exact count with "bytes" ("0 bytes", "1 byte", "999 bytes");
/// from 1000 on the count divided by the largest power of 1000 that keeps it at 1 or
/// more, rounded half away from zero to 0 decimals in KB, 1 in MB and 2 in GB, TB,
/// PB and EB, trailing zeros after the point dropped ("1 KB", "12.4 MB", "1 MB",
/// "1.25 GB"); a value that rounds up to 1000 moves to the next unit ("1 MB" for
/// 999,999 bytes). Negative counts get a leading "-".
std::string formatByteCount(std::int64_t bytes);

/// The absolute file URL text of a local path: "file://" followed by the absolute
/// path with every byte outside A-Z a-z 0-9 and -._~!$&'()*+,;=:@/ written as %XX
/// (upper-case hex). A relative path is taken relative to the working directory.
std::string fileURLString(const std::filesystem::path& path);

/// The local path of a file URL text ("file:///..." or "file://localhost/..."),
/// percent-decoded; nothing for any other text or a malformed escape.
std::optional<std::filesystem::path> pathFromFileURLString(std::string_view text);

/// The text with ASCII letters in upper case; other bytes as they are.
std::string asciiUppercased(std::string text);

/// The longest start of `text` of at most `maxBytes` bytes that does not end inside a
/// UTF-8 sequence (a name cut to fit keeps whole characters).
std::string utf8Prefix(std::string_view text, std::size_t maxBytes);

/// The longest file name, in bytes, that the file systems we write to take.
inline constexpr std::size_t kMaxFileNameBytes = 255;

/// A file name made of `base` followed by `suffix` that fits kMaxFileNameBytes: the two
/// as they are when they fit; otherwise the base cut to whole UTF-8 characters and
/// followed by "~" and eight hex digits of a hash of the whole base, then the suffix,
/// which always stays whole (so does an extension in it). Bases whose long names differ
/// only past the cut keep names of their own, and the same base always gets the same
/// name. `suffix` must be shorter than kMaxFileNameBytes - 9 bytes.
std::string fittedFileName(std::string_view base, std::string_view suffix);

/// The hidden name, in the same folder, of a file written for the file named `name`
/// before it takes that name (or is thrown away): "." + name + `tag`, fitted as
/// fittedFileName does, so that a name up to the longest one still gets a temporary
/// name the file system takes. `tag` ends the name whole (".lumivane.tmp").
std::string temporaryNameBeside(std::string_view name, std::string_view tag);
/// The temporary file of `file`, in its folder, named as temporaryNameBeside says.
std::filesystem::path temporaryPathBeside(const std::filesystem::path& file, std::string_view tag);

/// The file's extension without its dot, in ASCII lower case ("MOV" -> "mov"; "" when none).
std::string lowercasedExtension(const std::filesystem::path& path);

}  // namespace lumivane
