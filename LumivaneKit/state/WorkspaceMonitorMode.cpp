/*
 * Gives each workspace mode its tab title and icon from one fixed table indexed by the mode's enum
 * value, and turns a title back into a mode by comparing it with the title of each listed case.
 */
#include "LumivaneKit/state/WorkspaceMonitorMode.h"

namespace lumivane {

namespace {

struct ModeTexts {
    std::string title;
    std::string icon;
};

// Rows follow the declaration order of the enum, because a mode's value is the index: audioScope
// is 2 and gets "Audio & LUFS Scope". Reordering one side alone would mislabel the modes.
const std::array<ModeTexts, 5>& texts() {
    static const std::array<ModeTexts, 5> table{{
        {"QC Inspector", "viewfinder"},
        {"Mac Gamma Simulator", "rectangle.split.2x1.fill"},
        {"Audio & LUFS Scope", "waveform.path.ecg"},
        {"Revision Diff (V3 vs V4)", "square.split.2x1.fill"},
        {"Watch-Folder Auto-Pilot", "folder.badge.gearshape"},
    }};
    return table;
}

}  // namespace

const std::string& WorkspaceMonitorMode::rawValue() const noexcept { return texts()[value_].title; }

const std::string& WorkspaceMonitorMode::icon() const noexcept { return texts()[value_].icon; }

std::optional<WorkspaceMonitorMode> WorkspaceMonitorMode::fromRawValue(std::string_view text) {
    for (const WorkspaceMonitorMode mode : allCases()) {
        if (mode.rawValue() == text) return mode;
    }
    return std::nullopt;
}

const std::array<WorkspaceMonitorMode, 5>& WorkspaceMonitorMode::allCases() {
    static const std::array<WorkspaceMonitorMode, 5> cases{qcInspector, gammaSimulator, audioScope, revisionDiff,
                                                            watchFolder};
    return cases;
}

}  // namespace lumivane
