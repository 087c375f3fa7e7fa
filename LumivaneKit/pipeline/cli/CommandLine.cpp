/*
 * Turns the argument list into one command by searching for known switches, and holds the usage
 * text. Nothing is run or checked here: an argument list that matches no complete switch falls
 * through to the desktop application.
 */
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
    // Table order decides, not argument order: `--scan a.mov --make-demo b.mov` picks makeDemo
    // with b.mov. A switch that comes last has no path and is skipped, so a lone `--scan` starts
    // the desktop application.
    for (const auto& [flag, kind] : withPath) {
        auto it = std::find(arguments.begin(), arguments.end(), flag);
        if (it != arguments.end() && std::next(it) != arguments.end()) {
            // A relative path is taken against the current directory.
            return {kind, std::filesystem::absolute(*std::next(it))};
        }
    }
    return {CommandKind::desktopApp, {}};
}

const std::string& commandLineSwitches() {
    // Static, so the returned reference stays valid after the call.
    static const std::string text =
        "  lumivane --scan MOVIE        scan a movie and print the report\n"
        "  lumivane --fix-gamma MOVIE   losslessly rewrite the colour tags of a movie to 1-1-1, in place\n"
        "  lumivane --make-demo PATH    write the demo master with planted defects\n"
        "  lumivane --self-test         drive every engine end to end\n"
        "  lumivane [MOVIE\xE2\x80\xA6]            start the desktop application and scan the movies named (paths or "
        "file:// URLs)\n"
        "  lumivane --demo              start the desktop application and scan the demo master\n"
        "  lumivane --capture-screenshots DIR   walk the desktop application through its main screens, one PNG each\n";
    return text;
}

}  // namespace lumivane::cli
