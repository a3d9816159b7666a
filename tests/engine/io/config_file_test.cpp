/*
 * Checks that settings survive saving and loading, that damaged text still yields the values that
 * can be read, and that a user's file is kept when it cannot be used. Many tests work purely in
 * memory; those that write files use a fresh temporary folder and remove it as their last step.
 * The round-trip, key and damage tests share one sample full of awkward values. The final tests go
 * through load_user_file, which either loads a file or moves it aside and logs where it went.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/io/config_file.h"
#include "engine/io/files.h"

using namespace eng;

namespace {

// The process id keeps test runs that overlap in separate folders. Anything left under the same
// name is deleted first, so the test starts with an empty folder; removing it afterwards is the
// caller's job.
std::string temp_dir(const char* name) {
    auto p = std::filesystem::temp_directory_path() / ("tidefall_io_" + std::string(name) + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

// Holds values that are easy to lose in text: 2.0 must not come back as a whole 2, the name needs
// its quotes, line break, backslash and tab escaped, and INT64_MIN has no positive counterpart, so
// reading the digits first and negating later would overflow.
ConfigFile sample() {
    ConfigFile c;
    c.set_value("video", "fullscreen", true);
    c.set_value("video", "fps", 144);
    c.set_value("video", "scale", 0.75);
    c.set_value("video", "whole_real", 2.0);
    c.set_value("audio", "name", std::string("Игрок \"1\"\n\\tab\t"));
    c.set_value("audio", "list", Array{1, "a", 2.5, Array{true, Variant()}});
    c.set_value("audio", "map", Dictionary{{"z", 1}, {"a", Vec2(1.5f, -2.0f)}});
    c.set_value("misc", "pos", Vec3(0.1f, -3.25f, 1e20f));
    c.set_value("misc", "col", Color(1.0f, 0.5f, 0.25f, 0.125f));
    c.set_value("misc", "packed", PackedFloat32Array{0.1f, 2.0f, -7.5f});
    c.set_value("misc", "empty", PackedFloat32Array{});
    c.set_value("misc", "nil", Variant());
    c.set_value("misc", "big", INT64_MIN);
    return c;
}

}  // namespace

TEST(ConfigFile, RoundTripKeepsTypesValuesAndOrder) {
    ConfigFile a = sample();
    std::string dir = temp_dir("rt");
    std::string path = dir + "/x.cfg";
    ASSERT_TRUE(a.save(path));
    // The temporary name beside the target must be gone once a save has succeeded.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    ConfigFile b;
    ASSERT_TRUE(b.load(path));
    EXPECT_EQ(b.skipped_lines(), 0);
    EXPECT_EQ(b.get_sections(), a.get_sections());
    for (const auto& s : a.get_sections()) {
        EXPECT_EQ(b.get_section_keys(s), a.get_section_keys(s));
        for (const auto& k : a.get_section_keys(s)) {
            Variant va = a.get_value(s, k), vb = b.get_value(s, k);
            // Types are compared separately because a whole number equals a real of the same
            // value: 2.0 read back as 2 would pass the check below.
            EXPECT_EQ(va.type(), vb.type()) << s << "/" << k;
            EXPECT_EQ(va, vb) << s << "/" << k << ": " << variant_to_text(vb);
        }
    }
    EXPECT_EQ(b.encode_to_text(), a.encode_to_text());
    std::filesystem::remove_all(dir);
}

TEST(ConfigFile, KeyOperations) {
    ConfigFile c = sample();
    EXPECT_TRUE(c.has_section_key("video", "fps"));
    EXPECT_EQ(c.get_value("video", "missing", 7).as_int(), 7);
    EXPECT_EQ(c.get_value("nosuch", "fps", "d").as_string(), "d");
    c.set_value("video", "fullscreen", false);  // replaced in place
    EXPECT_EQ(c.get_section_keys("video").front(), "fullscreen");
    EXPECT_TRUE(c.erase_section_key("video", "fps"));
    EXPECT_FALSE(c.erase_section_key("video", "fps"));
    EXPECT_FALSE(c.has_section_key("video", "fps"));
    c.erase_section_key("misc", "pos");
    for (auto k : c.get_section_keys("misc")) c.erase_section_key("misc", k);
    // A section disappears together with its last key.
    EXPECT_FALSE(c.has_section("misc"));
    // Names that could not be read back are refused.
    EXPECT_FALSE(c.set_value("a]b", "k", 1));
    EXPECT_FALSE(c.set_value("s", "k=v", 1));
    EXPECT_FALSE(c.set_value("s", "line\nbreak", 1));
    EXPECT_FALSE(c.set_value("s", "", 1));
}

TEST(ConfigFile, DamagedFilesLoadWhatTheyCan) {
    struct Case {
        const char* name;
        std::string text;
        const char* section;
        const char* key;
        Variant expect;  // nil: the key must be absent
    };
    // "video" is the first section written, so "fps" survives when the text is cut in half.
    std::string good = sample().encode_to_text();
    // A number cut short is still a number, so 0.7 is accepted, while a string or list without its
    // closing mark is dropped. A bad line costs only itself: the keys after it still load. The
    // case with nul bytes gives its length explicitly, because a string built from a plain literal
    // would end at the first zero byte.
    const Case cases[] = {
        {"truncated mid value", "[video]\nfps=144\nscale=0.7", "video", "scale", 0.7},
        {"truncated mid string", "[video]\nfps=144\n[audio]\nname=\"Игр", "audio", "name", Variant()},
        {"truncated mid list", "[a]\nlist=[1, 2", "a", "list", Variant()},
        {"truncated header", "[video]\nfps=1\n[aud", "video", "fps", 1},
        {"garbage line", "[video]\n\x01\x02\xff\xfe garbage\nfps=60\n", "video", "fps", 60},
        {"no equals", "[video]\nfps 60\n", "video", "fps", Variant()},
        {"bad number", "[video]\nfps=6o\n", "video", "fps", Variant()},
        {"overflowing whole", "[video]\nfps=99999999999999999999999\n", "video", "fps", Variant()},
        {"trailing junk", "[video]\nfps=60 61\n", "video", "fps", Variant()},
        {"bad vector", "[m]\npos=Vector3(1, 2)\n", "m", "pos", Variant()},
        {"bad escape", "[m]\ns=\"a\\q\"\n", "m", "s", Variant()},
        {"key before any section", "top=1\n[m]\nx=2\n", "", "top", 1},
        {"missing section", "fps=60\n", "video", "fps", Variant()},
        {"nul bytes", std::string("[v]\nx=1\0\0\ny=2\n", 15), "v", "y", 2},
        {"crlf line ends", "[v]\r\nx=5\r\n", "v", "x", 5},
        {"comments", "; note\n# note\n[v]\nx=\"a;b\"\n", "v", "x", "a;b"},
        {"duplicate key: last wins", "[v]\nx=1\nx=2\n", "v", "x", 2},
        {"too deep", "[v]\nx=" + std::string(40, '[') + std::string(40, ']') + "\n", "v", "x", Variant()},
        {"good file cut in half", good.substr(0, good.size() / 2), "video", "fps", 144},
    };
    for (const auto& c : cases) {
        ConfigFile f;
        f.parse(c.text);
        if (c.expect.is_nil()) {
            // get_value would give nil for a missing key as well, so absence has to be asked for
            // directly.
            EXPECT_FALSE(f.has_section_key(c.section, c.key)) << c.name;
        } else {
            EXPECT_EQ(f.get_value(c.section, c.key), c.expect) << c.name;
            EXPECT_EQ(f.get_value(c.section, c.key).type(), c.expect.type()) << c.name;
        }
    }
}

TEST(ConfigFile, WrongTypesFallBackThroughTypedGetters) {
    ConfigFile f;
    // Each line parses without trouble; the mismatch appears only when a getter asks for another
    // type. 2.9 is cut to 2 and 3 widens to 3.0, but 5 does not become text, and a list of three
    // numbers is not a Vec3, so those give the default.
    f.parse("[v]\nflag=\"yes\"\nwhole=2.9\nreal=3\ntext=5\nvec=[1,2,3]\n");
    EXPECT_TRUE(f.get_value("v", "flag").as_bool(true));
    EXPECT_EQ(f.get_value("v", "whole").as_int(0), 2);
    EXPECT_DOUBLE_EQ(f.get_value("v", "real").as_float(0.0), 3.0);
    EXPECT_EQ(f.get_value("v", "text").as_string("def"), "def");
    EXPECT_EQ(f.get_value("v", "vec").as_vec3(Vec3(9)), Vec3(9));
}

TEST(ConfigFile, MissingFileLeavesContents) {
    ConfigFile f = sample();
    // The object is filled first, to show that a failed load does not empty it.
    EXPECT_FALSE(f.load("/nonexistent/dir/x.cfg"));
    EXPECT_TRUE(f.has_section_key("video", "fps"));
}

TEST(ConfigFile, NonFiniteRealsRoundTrip) {
    ConfigFile f;
    f.set_value("v", "a", INFINITY);
    f.set_value("v", "b", -INFINITY);
    f.set_value("v", "c", NAN);
    ConfigFile g;
    g.parse(f.encode_to_text());
    EXPECT_EQ(g.get_value("v", "a").as_float(), INFINITY);
    EXPECT_EQ(g.get_value("v", "b").as_float(), -INFINITY);
    // NaN is not equal to itself, so an equality check could never pass here.
    EXPECT_TRUE(std::isnan(g.get_value("v", "c").as_float()));
}

TEST(UserDir, OverrideAndSafeWrite) {
    std::string dir = temp_dir("ud") + "/nested/user";
    UserDir::set_override(dir);
    EXPECT_EQ(UserDir::path(), dir);
    std::string f = UserDir::file("a.txt");
    // The nested folders did not exist before; they must be there by the time file() has returned
    // a path.
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    ASSERT_TRUE(write_file_safe(f, "one"));
    ASSERT_TRUE(write_file_safe(f, "two"));
    EXPECT_EQ(read_file(f).value_or(""), "two");
    // The file holds three bytes, so a limit of 2 refuses it whole instead of returning the first
    // two.
    EXPECT_FALSE(read_file(f, 2).has_value());
    EXPECT_FALSE(read_file(dir + "/missing").has_value());
    // The override is shared by the whole program and must be dropped here, because the next test
    // expects the default folder.
    UserDir::set_override("");
    // The override lies two levels below the temporary folder, so going up twice removes all of
    // it.
    std::filesystem::remove_all(std::filesystem::path(dir).parent_path().parent_path());
}

TEST(UserDir, DefaultFollowsXdg) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before setenv is called, since that may invalidate the pointer from getenv.
    // Afterwards the pointer only tells whether the variable was set at all.
    std::string keep = old ? old : "";
    setenv("XDG_DATA_HOME", "/tmp/xdg_test", 1);
    EXPECT_EQ(UserDir::path(), "/tmp/xdg_test/tidefall");
    if (old)
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

// With every numbered name taken, the newest unreadable file still goes aside under a name of its
// own: none set aside before is overwritten, and the player's log says where it went.
TEST(UserFile, SetAsideNeverOverwritesAnOlderOne) {
    const std::string dir = temp_dir("aside");
    const std::string path = dir + "/records.cfg";
    // The first name is plain ".bad" and the later ones carry a number from 2 upwards, so this
    // loop takes every name in the series.
    for (int i = 1; i <= SET_ASIDE_NAMES; ++i)
        std::ofstream(path + ".bad" + (i == 1 ? std::string() : std::to_string(i))) << "old " << i;
    // The length of 9 counts two invalid bytes, a zero byte and six letters; without it the string
    // would stop at the zero.
    ASSERT_TRUE(write_file_safe(path, std::string("\xff\xfe\x00newest", 9)));
    ConfigFile f;
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.load_user_file(path), ConfigFile::UserFile::SET_ASIDE);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(file_exists(path));
    for (int i : {1, 2, 50, SET_ASIDE_NAMES})
        EXPECT_EQ(read_file(path + ".bad" + (i == 1 ? std::string() : std::to_string(i))).value_or(""),
                  "old " + std::to_string(i));
    // The part after the dash is not known in advance, so the file is found by its prefix. The
    // numbered names have no dash and cannot match.
    std::string newest;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("records.cfg.bad-", 0) == 0) newest = e.path().string();
    ASSERT_FALSE(newest.empty());
    EXPECT_EQ(read_file(newest).value_or(""), std::string("\xff\xfe\x00newest", 9));
    EXPECT_NE(log.find("holds nothing readable; kept as " + newest), std::string::npos) << log;
    std::filesystem::remove_all(dir);
}

TEST(UserFile, ATooLargeFileIsSetAsideWholeAndTheLogSaysWhy) {
    const std::string dir = temp_dir("large");
    const std::string path = dir + "/settings.cfg";
    // 17 MiB of semicolons form one long comment line, so the text itself is valid and only its
    // size can be the reason for setting it aside.
    const std::string big = "[video]\nfps=60\n" + std::string(17u << 20, ';');
    ASSERT_TRUE(write_file_safe(path, big));
    ConfigFile f;
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.load_user_file(path), ConfigFile::UserFile::SET_ASIDE);
    const std::string log = testing::internal::GetCapturedStderr();
    // A limit of 64 MiB leaves room to read the whole copy, so comparing sizes shows that nothing
    // was cut off.
    EXPECT_EQ(read_file(path + ".bad", 64u << 20).value_or("").size(), big.size());
    EXPECT_NE(log.find(path + " is too large to read; kept as " + path + ".bad"), std::string::npos) << log;
    std::filesystem::remove_all(dir);
}

// A settings file that is a link (to a dotfiles folder, say) stays a link: the write goes through it.
TEST(UserFile, ALinkIsWrittenThrough) {
    const std::string dir = temp_dir("link");
    std::filesystem::create_directories(dir + "/dotfiles");
    const std::string target = dir + "/dotfiles/settings.cfg", link = dir + "/settings.cfg";
    ASSERT_TRUE(write_file_safe(target, "[video]\nfps=30\n"));
    // A relative link is resolved from the folder it lies in, not from the working directory, so
    // the save has to find the target the same way.
    std::filesystem::create_symlink("dotfiles/settings.cfg", link);
    ConfigFile f;
    ASSERT_EQ(f.load_user_file(link), ConfigFile::UserFile::LOADED);
    f.set_value("video", "fps", 144);
    ASSERT_TRUE(f.save(link));
    // Moving a new file over the link itself would replace it with a plain file and leave the
    // target at 30.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    ConfigFile g;
    ASSERT_TRUE(g.load(target));
    EXPECT_EQ(g.get_value("video", "fps"), Variant(144));
    EXPECT_FALSE(file_exists(target + ".tmp"));
    std::filesystem::remove_all(dir);
}
