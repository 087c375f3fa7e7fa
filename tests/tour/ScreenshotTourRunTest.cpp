// The screenshot tour of the real program, under a virtual X server, into a relative
// folder that already holds an old picture: seven pictures of the right kind and size,
// no error on the way, no settings file and no demo folder left behind.

#include <QColor>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace lumivane;

namespace {

/// Sets an environment variable for the scope and restores the old value afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (previous_) {
            setenv(name_, previous_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

/// The entries of `folder` that the program made: their names begin with "Lumivane".
std::vector<std::string> ourEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Lumivane", 0) == 0) names.push_back(name);
    }
    return names;
}

bool fullyOpaque(const QImage& image) {
    if (!image.hasAlphaChannel()) return true;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() != 255) return false;
        }
    }
    return true;
}

}  // namespace

TEST(ScreenshotTourRun, TheProgramWritesTheSevenPicturesAndLeavesNothingBehind) {
    test::TempDir work;
    const fs::path config = work / "config";
    const fs::path temporary = work / "tmp";
    const fs::path runtime = work / "runtime";
    const fs::path shots = work / "shots";
    fs::create_directories(config);
    fs::create_directories(temporary);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(shots);
    // An old picture of the same name is replaced.
    { std::ofstream(shots / "01-dropzone.png") << "an old picture"; }

    test::CommandResult result;
    const auto started = std::chrono::steady_clock::now();
    {
        ScopedEnv configHome("XDG_CONFIG_HOME", config.string());
        ScopedEnv temporaryFolder("TMPDIR", temporary.string());
        ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", runtime.string());
        ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
        const fs::path previous = fs::current_path();
        fs::current_path(work.path());
        result = test::runCommand({"xvfb-run", "-a", "-s", "-screen 0 1920x1080x24",
                                   test::lumivaneExecutable().string(), "--capture-screenshots", "shots/"});
        fs::current_path(previous);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "the tour took " << seconds << " s\n";

    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The program echoes every error the window would show as an alert.
    EXPECT_EQ(result.output.find("Lumivane Error"), std::string::npos) << result.output;

    const QStringList expected = {"01-dropzone.png",     "02-qc-inspector.png",  "03-gamma-simulator.png",
                                  "04-audio-scope.png",  "06-revision-diff.png", "07-watch-folder.png",
                                  "08-client-brand-list.png"};
    const QString folder = QString::fromStdString(shots.string());
    ASSERT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name), expected);
    for (const QString& name : expected) {
        SCOPED_TRACE(name.toStdString());
        const QImage picture(QDir(folder).filePath(name));
        ASSERT_FALSE(picture.isNull());
        if (name.startsWith("08")) {
            // The sheet alone, with its transparency kept and its own canvas background.
            EXPECT_EQ(picture.width(), 520);
            EXPECT_TRUE(picture.hasAlphaChannel());
            EXPECT_EQ(picture.pixelColor(1, 1).rgba(), QColor::fromRgbF(0.043f, 0.051f, 0.071f).rgba());
        } else {
            EXPECT_EQ(picture.size(), QSize(1420, 880));
            EXPECT_TRUE(fullyOpaque(picture));
        }
    }

    // Nothing saved: the demo's client name stays in memory.
    EXPECT_FALSE(fs::exists(config / "Lumivane")) << "settings were written";
    // The private demo folders went with the program.
    EXPECT_EQ(ourEntries(temporary), std::vector<std::string>());
}
