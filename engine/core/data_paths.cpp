/*
 * Locates the run-time data folder: the environment override first, then a walk up from the
 * executable, and last the relative path "data".
 */
#include "engine/core/data_paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace eng {

namespace fs = std::filesystem;

std::string data_dir() {
    if (const char* env = std::getenv("TIDEFALL_DATA_DIR"); env && *env) return env;
    // Searched once and kept, while the override above is read on every call.
    static const std::string found = [] {
        std::error_code ec;
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        if (!ec)
            for (fs::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
                if (fs::is_directory(dir / "data" / "fonts", ec)) return (dir / "data").string();
                // A root's parent is itself, so without this the walk would never end.
                if (dir == dir.root_path()) break;
            }
        return std::string("data");
    }();
    return found;
}

std::string shader_dir(const std::string& part) { return (fs::path(data_dir()) / "shaders" / part).string(); }

}  // namespace eng
