// The privacy radar: readable credentials and forbidden competitor names in the
// recognised text. A credential never leaves this file readable: findings carry a
// masked snippet only.

#include <map>

#include "LumivaneKit/model/Timecode.h"
#include "LumivaneKit/platform/spell/UnicodeText.h"
#include "LumivaneKit/video/VisionAIEngine.h"

namespace lumivane::VisionAIEngine {

namespace {

// What replaces the readable part of a credential; fixed, so the length is not told either.
const std::string kMask = "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";  // six bullets

struct PatternRow {
    const char* pattern;
    const char* label;
    const char* keptPrefix;  // readable start of a match; for row 5 the captured name and separator stay
    bool ignoreCase;
};

const PatternRow kRows[] = {
    {"sk-[A-Za-z0-9_-]{16,}", "Exposed API Key (sk-...)", "sk-", false},
    {"AKIA[A-Z0-9]{16}", "Exposed AWS Access Key", "AKIA", false},
    {"ghp_[A-Za-z0-9]{20,}", "Exposed GitHub Token", "ghp_", false},
    {"eyJ[A-Za-z0-9_-]{12,}\\.[A-Za-z0-9_-]{8,}", "Exposed JWT Token", "eyJ", false},
    {"((?:api[_\\- ]?key|secret[_\\- ]?key|password)\\s*[:=]\\s*)\\S{4,}", "Readable Credential on Screen", "", true},
};

// Recognition can break a credential so that no pattern matches any more: a blank read
// after "ghp_" or inside "sk-...". Blanks directly after "_" or "-" are joined before the
// patterns look at a line.
std::string joinBrokenTokens(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if ((text[i] == '_' || text[i] == '-') && i + 1 < text.size() && text[i + 1] == ' ') {
            while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
        }
    }
    return out;
}

bool isTokenChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '/' ||
           c == '+' || c == '=' || c == '.';
}

// Byte ranges of secret-like runs in the text: long runs of token characters mixing
// letters and digits. Addresses and promo codes look the same, so a run alone never makes
// a line a secret; where a line holds a credential, such runs are masked as well (a key
// broken by a stray "/" would otherwise stay readable next to it).
std::vector<std::pair<std::size_t, std::size_t>> tokenLikeRuns(const std::string& text) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isTokenChar(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        int digits = 0, letters = 0;
        while (j < text.size() && isTokenChar(text[j])) {
            const char c = text[j];
            if (c >= '0' && c <= '9') ++digits;
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ++letters;
            ++j;
        }
        if (j - i >= 16 && digits >= 3 && letters >= 3) runs.emplace_back(i, j);
        i = j;
    }
    return runs;
}

}  // namespace

const std::vector<SecretPattern>& compiledSecretRegexes() {
    static const std::vector<SecretPattern> patterns = [] {
        std::vector<SecretPattern> list;
        for (const auto& row : kRows) {
            try {
                auto flags = std::regex::ECMAScript;
                if (row.ignoreCase) flags |= std::regex::icase;
                list.push_back(SecretPattern{std::regex(row.pattern, flags), row.label, row.keptPrefix});
            } catch (const std::regex_error&) {
                // A pattern that does not compile is left out; the others keep their order.
            }
        }
        return list;
    }();
    return patterns;
}

bool containsSecret(const std::string& text) {
    const std::string joined = joinBrokenTokens(text);
    for (const auto& p : compiledSecretRegexes()) {
        if (std::regex_search(joined, p.pattern)) return true;
    }
    return false;
}

std::string maskSecrets(const std::string& text) {
    if (!containsSecret(text) && tokenLikeRuns(joinBrokenTokens(text)).empty()) return text;
    std::string masked = joinBrokenTokens(text);
    for (const auto& p : compiledSecretRegexes()) {
        std::string out;
        auto begin = std::sregex_iterator(masked.begin(), masked.end(), p.pattern);
        std::size_t copied = 0;
        for (auto it = begin; it != std::sregex_iterator(); ++it) {
            const auto& m = *it;
            const auto pos = static_cast<std::size_t>(m.position(0));
            out.append(masked, copied, pos - copied);
            // Keep the known prefix (or the "password:" part) so the finding still says
            // what was exposed; the secret itself is replaced.
            std::string kept = p.keptPrefix;
            if (m.size() > 1 && m[1].matched) kept = m[1].str();
            out += kept + kMask;
            copied = pos + static_cast<std::size_t>(m.length(0));
        }
        out.append(masked, copied, std::string::npos);
        masked = std::move(out);
    }
    // Whatever the patterns missed: secret-like runs keep three characters.
    const auto runs = tokenLikeRuns(masked);
    if (!runs.empty()) {
        std::string out;
        std::size_t copied = 0;
        for (const auto& [begin, end] : runs) {
            out.append(masked, copied, begin - copied);
            out.append(masked, begin, 3);
            out += kMask;
            copied = end;
        }
        out.append(masked, copied, std::string::npos);
        masked = std::move(out);
    }
    return masked;
}

std::optional<std::pair<std::string, std::string>> inspectPrivacyText(const std::string& text,
                                                                      const std::vector<std::string>& forbiddenCompetitors) {
    const std::string trimmed = unicode::trimWhitespace(text);
    if (unicode::graphemeCount(trimmed) < 4) return std::nullopt;
    // Blanks that recognition puts after "_" or "-" inside a key do not hide it.
    const std::string joined = joinBrokenTokens(trimmed);
    for (const auto& p : compiledSecretRegexes()) {
        if (std::regex_search(joined, p.pattern)) {
            // Mask first, then cut to 36 characters, so no part of a secret survives the cut.
            const auto clusters = unicode::graphemes(maskSecrets(trimmed));
            std::string snippet;
            for (std::size_t i = 0; i < clusters.size() && i < 36; ++i) snippet += clusters[i];
            return std::make_pair(p.label, snippet);
        }
    }
    const std::string lower = unicode::toLower(trimmed);
    for (const auto& name : forbiddenCompetitors) {
        const std::string needle = unicode::toLower(unicode::trimWhitespace(name));
        if (unicode::graphemeCount(needle) < 3) continue;
        if (lower.find(needle) != std::string::npos) {
            return std::make_pair("Unintended Competitor Brand (" + name + ")", trimmed);
        }
    }
    return std::nullopt;
}

std::vector<QCIssue> collapsePrivacyHits(const std::vector<PrivacyHit>& hits, std::int64_t nominalFPS) {
    std::vector<QCIssue> issues;
    std::map<std::string, double> lastReported;
    for (const auto& hit : hits) {
        const auto found = lastReported.find(hit.kind);
        if (found != lastReported.end() && hit.frame.timeSeconds - found->second < 3.0) continue;
        lastReported[hit.kind] = hit.frame.timeSeconds;
        const std::string tc = Timecode::formatFrame(hit.frame.frameIndex, nominalFPS, false);
        issues.emplace_back(Uuid::random(), QCCategory::privacyRadar, QCSeverity::critical, "Privacy Radar: " + hit.kind,
                            "Readable sensitive content (\"" + hit.snippet + "\") spotted on screen at " + tc + ".", tc,
                            hit.frame.timeSeconds, hit.frame.timeSeconds, hit.frame.frameIndex, hit.frame.frameIndex, 0.91,
                            hit.box,
                            "Apply a tracked Gaussian blur / mosaic mask over this region at " + tc + " before publishing.",
                            std::map<std::string, std::string>{});
    }
    return issues;
}

}  // namespace lumivane::VisionAIEngine
