// TEMPORARY
#include "LumivaneKit/video/RevisionDiffPipeline.h"
#include <stdexcept>
namespace lumivane {
DiffMovieOpener ffmpegDiffMovieOpener() { return [](const std::filesystem::path&) -> std::unique_ptr<DiffMovie> { throw std::runtime_error("todo"); }; }
}
