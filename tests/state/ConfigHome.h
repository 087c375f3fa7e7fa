#pragma once
// A private configuration folder for one test: XDG_CONFIG_HOME points into a scratch
// folder until the object goes away.

#include <QByteArray>
#include <QtGlobal>

#include <filesystem>
#include <optional>

#include "support/TestSupport.h"

namespace lumivane::test {

class ConfigHome {
public:
    ConfigHome() {
        if (qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) previous_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(path().string()));
    }
    ~ConfigHome() {
        if (previous_) {
            qputenv("XDG_CONFIG_HOME", *previous_);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

    /// The configuration folder itself.
    std::filesystem::path path() const { return scratch_.path() / "config"; }
    /// Scratch space beside it, for folders and movies of the test.
    const TempDir& scratch() const { return scratch_; }

private:
    TempDir scratch_;
    std::optional<QByteArray> previous_;
};

}  // namespace lumivane::test
