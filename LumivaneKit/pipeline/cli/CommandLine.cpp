#include "LumivaneKit/pipeline/cli/CommandLine.h"

#include <algorithm>

namespace lumivane::cli {

Command chooseCommand(const std::vector<std::string>& arguments) {
    if (std::find(arguments.begin(), arguments.end(), "--self-test") != arguments.end()) {
        return {CommandKind::selfTest, {}};
    }
    const std::pair<const char*, CommandKind> withPath[] = {
        {"--make-demo", CommandKind::makeDemo},
        {"--fix-gamma", CommandKind::fixGamma},
        {"--scan", CommandKind::scan},
    };
    for (const auto& [flag, kind] : withPath) {
        auto it = std::find(arguments.begin(), arguments.end(), flag);
        if (it != arguments.end() && std::next(it) != arguments.end()) {
            // A relative path is taken against the current directory.
            return {kind, std::filesystem::absolute(*std::next(it))};
        }
    }
    return {CommandKind::desktopApp, {}};
}

}  // namespace lumivane::cli
