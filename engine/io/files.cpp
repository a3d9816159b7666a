/*
 * Reads and writes whole files and finds the user data folder. A write goes to a temporary
 * neighbour that is renamed into place, and set_aside() moves a file out of the way without
 * replacing an older one. UserDir works out its folder on every call from an override shared under
 * a mutex, or else from the environment. Failures come back as empty or false results.
 */
#include "engine/io/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace eng {

namespace fs = std::filesystem;

std::optional<std::string> read_file(const std::string& path, size_t max_bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string data;
    char buf[16384];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) {
        // Checked before appending, so a file of exactly max_bytes is accepted and one byte more
        // is refused.
        if (data.size() + n > max_bytes) {
            ok = false;
            break;
        }
        data.append(buf, n);
    }
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    if (std::ferror(f)) ok = false;
    std::fclose(f);
    if (!ok) return std::nullopt;
    return data;
}

namespace {

// Where writing `path` lands: a link is written through to the file it names, never replaced.
std::string write_target(const std::string& path) {
    std::error_code ec;
    // Renaming onto a link would replace the link itself, so the real target is found first.
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    const fs::path to = fs::weakly_canonical(fs::path(path), ec);
    return ec || to.empty() ? path : to.string();
}

}  // namespace

bool write_file_safe(const std::string& where, std::string_view data) {
    std::error_code ec;
    const std::string path = write_target(where);
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    // Lies in the same folder as the target, since a rename does not work across file systems.
    std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const char* ptr = data.data();
    size_t left = data.size();
    bool ok = true;
    while (left > 0) {
        ssize_t w = ::write(fd, ptr, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        // write() may take only part of the data, so the loop carries on from there.
        ptr += w;
        left -= static_cast<size_t>(w);
    }
    // The data must be on disk before the rename, or a crash could leave the new name on
    // incomplete contents.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    // Looks at the link itself, so a link whose target is gone still counts as existing and its
    // name as taken.
    return fs::exists(fs::symlink_status(path, ec));
}

std::string set_aside(const std::string& path) {
    std::error_code ec;
    for (int i = 1; i <= SET_ASIDE_NAMES; ++i) {
        std::string to = path + ".bad" + (i == 1 ? std::string() : std::to_string(i));
        if (file_exists(to)) continue;
        fs::rename(path, to, ec);
        return ec ? std::string() : to;
    }
    // Every numbered name is taken: the newest goes under a name made for it alone, which the
    // system reserves, so that nothing is ever renamed over an older one.
    std::string name = path + ".bad-XXXXXX";
    // mkstemp creates the file and fills in the X's in place; the rename below then replaces that
    // empty file.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return {};
    ::close(fd);
    fs::rename(path, name, ec);
    if (!ec) return name;
    ::unlink(name.c_str());
    return {};
}

namespace {
std::mutex g_dir_mutex;
std::string g_override;

std::string default_dir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return (fs::path(xdg) / "tidefall").string();
    const char* home = std::getenv("HOME");
    if (home && home[0]) return (fs::path(home) / ".local" / "share" / "tidefall").string();
    std::error_code ec;
    return (fs::current_path(ec) / "tidefall-data").string();
}
}  // namespace

std::string UserDir::path() {
    std::lock_guard<std::mutex> lock(g_dir_mutex);
    return g_override.empty() ? default_dir() : g_override;
}

void UserDir::set_override(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_dir_mutex);
    g_override = dir;
}

// path() takes the mutex itself, so it must not be called with the lock held. The final check also
// accepts a folder that was already there.
bool UserDir::ensure() {
    std::error_code ec;
    fs::path p(path());
    fs::create_directories(p, ec);
    return fs::is_directory(p, ec);
}

std::string UserDir::file(std::string_view name) {
    ensure();
    return (fs::path(path()) / fs::path(std::string(name))).string();
}

}  // namespace eng
