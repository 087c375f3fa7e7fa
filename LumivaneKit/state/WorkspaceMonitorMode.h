#pragma once
// The panes of the inspection workspace. The text form of a mode is its tab title, also
// its identity.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumivane {

class WorkspaceMonitorMode {
public:
    enum Value : std::uint8_t { qcInspector, gammaSimulator, audioScope, revisionDiff, watchFolder };

    constexpr WorkspaceMonitorMode(Value value) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }
    constexpr Value value() const noexcept { return value_; }

    /// "QC Inspector", "Mac Gamma Simulator", "Audio & LUFS Scope",
    /// "Revision Diff (V3 vs V4)", "Watch-Folder Auto-Pilot".
    const std::string& rawValue() const noexcept;
    const std::string& id() const noexcept { return rawValue(); }
    /// The symbol name of the mode's tab.
    const std::string& icon() const noexcept;
    /// The mode whose title is exactly `text` (case-sensitive), or nothing.
    static std::optional<WorkspaceMonitorMode> fromRawValue(std::string_view text);
    /// The five modes in declaration order.
    static const std::array<WorkspaceMonitorMode, 5>& allCases();

private:
    Value value_;
};

}  // namespace lumivane

template <>
struct std::hash<lumivane::WorkspaceMonitorMode> {
    std::size_t operator()(lumivane::WorkspaceMonitorMode m) const noexcept { return m.value(); }
};
