#pragma once
// The workspace on a view model with stand-in engines, shown at a window's size, with a
// small regular file standing for the movie (the view model scans only regular files).

#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LumivaneKit/ui/DevariVuderWorkspaceView.h"
#include "state/ViewModelHarness.h"
#include "ui/WorkspaceFixtures.h"

namespace lumivane::test {

struct WorkspaceHarness {
    ViewModelHarness model;
    std::filesystem::path movie;
    std::unique_ptr<DevariVuderWorkspaceView> view;

    explicit WorkspaceHarness(const std::function<void(ViewModelEngines&)>& adjust = {}) : model(adjust) {
        movie = writeMovie("spot.mov");
        view = std::make_unique<DevariVuderWorkspaceView>(vm());
        view->resize(1500, 900);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    LumivaneViewModel& vm() { return *model.vm; }

    /// A small regular file in the test's scratch folder.
    std::filesystem::path writeMovie(const std::string& name) {
        const std::filesystem::path path = model.home.scratch() / name;
        std::ofstream(path) << "not really a movie";
        return path;
    }

    /// Publishes a report of the movie (no scan, nothing selected) and lets the layout settle.
    const ScanReport& show(std::vector<QCIssue> issues, MovieShape shape = {}) {
        vm().setReport(workspaceReport(movie, std::move(issues), shape));
        settle();
        return *vm().report();
    }
};

}  // namespace lumivane::test
