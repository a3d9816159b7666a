#pragma once
// The build folder: where test output (screenshots) goes and where the built programs are.
#include <cstdlib>
#include <string>

inline std::string build_dir() {
    if (const char* d = std::getenv("TIDEFALL_BUILD_DIR"); d && *d) return d;
    return TIDEFALL_BINARY_DIR;
}
