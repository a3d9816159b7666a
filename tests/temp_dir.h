#pragma once
// A folder of a test's own under the system's temporary folder: a unique name (so two suites, or two
// tests of one, never share it), removed with everything in it when the object goes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>

class TempDir {
public:
    explicit TempDir(const std::string& tag = "test") {
        std::string pattern = (std::filesystem::temp_directory_path() / ("tidefall_" + tag + "_XXXXXX")).string();
        if (::mkdtemp(pattern.data())) _path = pattern;
        EXPECT_FALSE(_path.empty()) << "no temporary folder for " << tag;
    }
    TempDir(TempDir&& o) noexcept : _path(std::exchange(o._path, {})) {}
    TempDir& operator=(TempDir&& o) noexcept {
        if (this != &o) {
            remove();
            _path = std::exchange(o._path, {});
        }
        return *this;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() { remove(); }

    const std::filesystem::path& path() const { return _path; }
    std::string str() const { return _path.string(); }
    std::filesystem::path operator/(const std::string& name) const { return _path / name; }

private:
    void remove() {
        std::error_code ec;
        if (!_path.empty()) std::filesystem::remove_all(_path, ec);
        _path.clear();
    }
    std::filesystem::path _path;
};
