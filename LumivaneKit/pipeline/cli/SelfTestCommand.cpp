#include "LumivaneKit/pipeline/LumivaneSelfTest.h"
#include "LumivaneKit/pipeline/cli/CommandLine.h"

namespace lumivane::cli {

int runSelfTestCommand() { return LumivaneSelfTest::run(stdout, stderr) ? 0 : 1; }

}  // namespace lumivane::cli
