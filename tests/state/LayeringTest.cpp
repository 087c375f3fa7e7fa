// The layers include only downwards: the engine knows nothing of the application, the
// background automation nothing of the view model or the views, the view model nothing
// of the views.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace lumivane {
namespace {

namespace fs = std::filesystem;

// The folder is relative to LumivaneKit; the forbidden entries are path prefixes, written as they
// stand inside a quoted include.
struct Layer {
    const char* folder;
    std::vector<std::string> mustNotInclude;
};

TEST(Layering, NoSourceIncludesALayerAboveItsOwn) {
    const fs::path kit = fs::path(LUMIVANE_SOURCE_DIR) / "LumivaneKit";
    ASSERT_TRUE(fs::is_directory(kit)) << kit;
    const std::vector<std::string> app = {"LumivaneKit/state/", "LumivaneKit/ui/", "LumivaneKit/automation/"};
    const Layer layers[] = {
        {"model", app}, {"media", app}, {"video", app}, {"audio", app}, {"pipeline", app}, {"platform", app},
        {"automation", {"LumivaneKit/state/", "LumivaneKit/ui/"}},
        {"state", {"LumivaneKit/ui/"}},
    };
    // Counted over all layers together, for the check after the loops.
    int filesRead = 0;
    for (const Layer& layer : layers) {
        for (const auto& entry : fs::recursive_directory_iterator(kit / layer.folder)) {
            const fs::path& file = entry.path();
            if (file.extension() != ".h" && file.extension() != ".cpp") continue;
            std::ifstream in(file);
            ASSERT_TRUE(in) << file;
            ++filesRead;
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                // Searching backwards from position 0 can match only at the line's start, so this
                // is a prefix test.
                if (line.rfind("#include", 0) != 0) continue;
                for (const std::string& above : layer.mustNotInclude) {
                    // The opening quote ties the match to the start of the included path. A failed
                    // expectation does not stop the loop, so one run lists the forbidden includes
                    // of all layers.
                    EXPECT_EQ(line.find("\"" + above), std::string::npos)
                        << fs::relative(file, kit).string() << ":" << number << ": " << line;
                }
            }
        }
    }
    // Without sources to read, the loops would find no violation and the test would pass without
    // having checked anything.
    EXPECT_GT(filesRead, 100);
}

}  // namespace
}  // namespace lumivane
