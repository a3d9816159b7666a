#pragma once
// Files and the user data folder.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

// Whole file, or nothing when it is missing, unreadable or larger than max_bytes.
std::optional<std::string> read_file(const std::string& path, size_t max_bytes = 64u << 20);
// Writes "<path>.tmp", flushes it to disk, then renames it over `path`, so a crash never leaves half a file.
// Creates missing parent folders. A `path` that is a link is written through to the file it names.
bool write_file_safe(const std::string& path, std::string_view data);
bool file_exists(const std::string& path);
// Renames a file we cannot read to "<path>.bad" (or ".bad2" ... ".bad100" when taken, then a unique
// "<path>.bad-XXXXXX"), so that writing `path` afterwards never destroys it, nor an older one set
// aside. Returns the new name, empty when it could not be moved.
inline constexpr int SET_ASIDE_NAMES = 100;
std::string set_aside(const std::string& path);

// The user data folder: an override (the app's --user-dir, tests), else $XDG_DATA_HOME/tidefall,
// else ~/.local/share/tidefall. Created on demand by file() and ensure().
class UserDir {
public:
    static std::string path();
    static void set_override(const std::string& dir);  // empty restores the default
    static bool ensure();                               // creates the folder; false when it cannot
    static std::string file(std::string_view name);     // path()/name, folder created
};

}  // namespace eng
