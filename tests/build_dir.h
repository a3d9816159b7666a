#pragma once
// The build folder: where test output (screenshots) goes and where the built programs are.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/data_paths.h"

// The folder that holds data/ (found from the test program itself).
inline std::string build_dir() {
    if (const char* d = std::getenv("TIDEFALL_BUILD_DIR"); d && *d) return d;
    return std::filesystem::path(eng::data_dir()).parent_path().string();
}
