/*
 * Generates the demo master and maps the outcome to an exit code: 0 with the path on stdout, 1
 * with the exception's text on stderr.
 */
#include <cstdio>
#include <exception>
#include <string>

#include "LumivaneKit/pipeline/DemoVideoGenerator.h"
#include "LumivaneKit/pipeline/cli/CommandLine.h"

namespace lumivane::cli {

int runMakeDemoCommand(const std::filesystem::path& output) {
    try {
        DemoVideoGenerator::generateDemoMaster(output, false);
    } catch (const std::exception& error) {
        const std::string line = std::string("Error creating demo video: ") + error.what() + "\n";
        std::fputs(line.c_str(), stderr);
        return 1;
    }
    // Printed as an absolute path, so a relative argument still shows where the file went.
    std::printf("Demo commercial master created at: %s\n", std::filesystem::absolute(output).string().c_str());
    return 0;
}

}  // namespace lumivane::cli
