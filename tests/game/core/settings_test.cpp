/*
 * Follows Settings from its defaults through the first write, a second start over the same folder
 * and the repair of odd files, down to the values that reach the engine. The fixture's `settings`
 * plays the first start; restart() builds another instance whose engine is a recorder, so a test
 * can compare what is stored with what was applied. A test with a hand-written file must write it
 * before restart(), because start() does the reading. The last test drops the recorder and checks
 * the same path against a real eng::App.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

#include "core_fixture.h"
#include "engine/app/app.h"
#include "engine/input/input_event.h"
#include "engine/input/input_map.h"
#include "engine/io/config_file.h"
#include "engine/io/files.h"
#include "engine/render/mesh_instance3d.h"

using namespace game;
using eng::Variant;

namespace {

// Remembers what applying asked of the engine.
class RecordingEngine : public SettingsEngine {
public:
    bool fullscreen = false;
    bool screen = true;
    // Only "Master" exists at first, so "Music" and "SFX" can be found later only if Settings
    // added them.
    std::vector<std::string> buses{"Master"};
    std::map<std::string, float> db;
    std::map<std::string, bool> muted;
    eng::RenderSettings rs;
    // Keeps each call rather than the last size, so that a repeated resize to the same size shows
    // up.
    std::vector<std::pair<int, int>> resizes;
    // Stays at -1 until a cap is applied, which tells "never called" from a cap of 0.
    int max_fps = -1;
    bool software = false;

    bool software_renderer() const override { return software; }
    bool is_fullscreen() const override { return fullscreen; }
    void set_fullscreen(bool on) override { fullscreen = on; }
    bool has_screen() const override { return screen; }
    void resize_window(int w, int h) override { resizes.emplace_back(w, h); }
    void set_max_fps(int f) override { max_fps = f; }
    void set_render_settings(const eng::RenderSettings& r) override { rs = r; }
    bool has_bus(const std::string& n) const override { return std::find(buses.begin(), buses.end(), n) != buses.end(); }
    // Appends without looking for the name first, and drops the second argument.
    void add_bus(const std::string& n, const std::string&) override { buses.push_back(n); }
    void set_bus_volume_db(const std::string& n, float d) override { db[n] = d; }
    void set_bus_mute(const std::string& n, bool m) override { muted[n] = m; }
};

// The folder is made first because an ofstream creates no directories. Binary mode keeps the bytes
// exactly as given, which the byte-order mark and the comparison with the .bad copy rely on. The
// stream is a temporary, so it is flushed and closed by the end of the statement, before any
// restart() reads the file.
void write_text(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

class SettingsTest : public game_test::CoreFixture {
public:
    // A second start of the game: a fresh Settings reading the same folder.
    Settings* restart(bool touch = false, bool software = false) {
        // This flag is static and outlives the Settings object, so it is written on each restart,
        // also when false; otherwise a touch pass would leak into the desktop pass after it.
        game::TouchMode::touch_arg = touch;
        auto s = std::make_unique<Settings>();
        auto eng_rec = std::make_unique<RecordingEngine>();
        eng_rec->software = software;
        // The raw pointer is taken before the move below empties eng_rec.
        rec = eng_rec.get();
        // The recorder goes in before start(), so that what start() itself applies is recorded
        // too.
        s->set_engine(std::move(eng_rec));
        s->start();
        // Destroys the Settings of the previous restart. A pointer kept from an earlier call
        // dangles from here on, so tests that restart twice must take the new return value.
        fresh = std::move(s);
        return fresh.get();
    }
    std::unique_ptr<Settings> fresh;
    // Borrowed, and belonging to the latest restart(); null until the first one, so a test must
    // restart before reading it.
    RecordingEngine* rec = nullptr;
};

TEST_F(SettingsTest, DefaultsAndNoFileUntilTheFirstChange) {
    EXPECT_EQ(settings->data.size(), 31u);
    EXPECT_EQ(settings->data.keys().front(), "fullscreen");
    EXPECT_EQ(settings->data.keys().back(), "role");
    EXPECT_EQ(settings->get_v("resolution").as_string(), "auto");
    // The types are checked as well as the values, because a value given later is converted to its
    // key's type or refused.
    EXPECT_EQ(settings->get_v("fov").type(), Variant::Type::FLOAT);
    EXPECT_EQ(settings->get_v("max_fps").type(), Variant::Type::INT);
    EXPECT_DOUBLE_EQ(settings->particle_mult(), 1.0);
    EXPECT_DOUBLE_EQ(settings->grass_mult(), 0.45);
    EXPECT_DOUBLE_EQ(settings->view_distance(), 170.0);
    // An unknown key reads as nil and is no error.
    EXPECT_TRUE(settings->get_v("nope").is_nil());
    // Starting and reading defaults must leave the disk alone; only a change creates the file.
    EXPECT_FALSE(std::filesystem::exists(Settings::file_path()));
    // Every action with its default bindings, by physical key.
    eng::InputMap& map = eng::InputMap::get();
    map.clear();  // one map for the whole process
    Settings::define_actions();
    EXPECT_EQ(map.get_actions().size(), 19u);
    auto key = [&](eng::Key k, const char* action) { return map.event_is_action(eng::InputEventKey(k, true), action); };
    auto button = [&](eng::MouseButton b, const char* action) {
        return map.event_is_action(eng::InputEventMouseButton(b, true), action);
    };
    EXPECT_TRUE(key(eng::Key::A, "move_left") && key(eng::Key::LEFT, "move_left"));
    EXPECT_TRUE(key(eng::Key::S, "move_down") && key(eng::Key::DOWN, "move_down"));
    EXPECT_TRUE(key(eng::Key::SHIFT, "sprint") && key(eng::Key::SPACE, "jump"));
    EXPECT_TRUE(key(eng::Key::K3, "tool_3") && key(eng::Key::H, "bandage") && key(eng::Key::TAB, "shop"));
    EXPECT_TRUE(key(eng::Key::Q, "ping") && button(eng::MouseButton::MIDDLE, "ping"));
    EXPECT_TRUE(button(eng::MouseButton::LEFT, "attack") && button(eng::MouseButton::RIGHT, "cancel"));
    // A negative case, so that a map matching every key to every action could not pass.
    EXPECT_FALSE(key(eng::Key::E, "attack"));
    // Physical place counts, not what the layout types.
    eng::InputEventKey cyrillic(eng::Key::E, true);
    // With the keycode blanked, a lookup by keycode has nothing to match, and "interact" can be
    // found only through the physical key.
    cyrillic.keycode = eng::Key::UNKNOWN;
    EXPECT_TRUE(map.event_is_action(cyrillic, "interact"));
}

TEST_F(SettingsTest, FileRoundTripOnTheNextStart) {
    int changes = 0;
    settings->changed.connect([&] { ++changes; });
    EXPECT_TRUE(settings->set_v("fov", 95.5));
    EXPECT_TRUE(settings->set_v("nick", "Мореход"));
    EXPECT_TRUE(settings->set_v("max_fps", 144));
    EXPECT_TRUE(settings->set_v("render_scale", 1));  // a whole for a real key is converted
    EXPECT_FALSE(settings->set_v("vsync", "yes"));    // refused
    EXPECT_FALSE(settings->set_v("unknown", 1));
    // Four accepted calls, four signals: the two refused ones must not emit.
    EXPECT_EQ(changes, 4);
    ASSERT_TRUE(std::filesystem::exists(Settings::file_path()));
    eng::ConfigFile cfg;
    ASSERT_TRUE(cfg.load(Settings::file_path()));
    // The whole table is written after a change, not just the keys that were touched, and the
    // refused "unknown" adds no key.
    EXPECT_EQ(cfg.get_section_keys("settings").size(), 31u);
    // render_scale was given as the whole number 1; it must be stored as a real so that the next
    // start reads the same type.
    EXPECT_EQ(cfg.get_value("settings", "render_scale").type(), Variant::Type::FLOAT);

    Settings* s = restart();
    // The first instance is still alive, so its data serves as the expected value, apart from the
    // one mark that the restart sets.
    eng::Dictionary expect = settings->data;
    expect.set("fps_fix", true);  // the one-time migration ran on this start
    EXPECT_EQ(s->data, expect);
    EXPECT_EQ(s->get_v("nick").as_string(), "Мореход");
    EXPECT_DOUBLE_EQ(s->get_v("fov").as_float(), 95.5);
    // No setter was called on the new instance, so start() alone must have handed the stored cap
    // to the engine.
    EXPECT_EQ(rec->max_fps, 144);
    EXPECT_TRUE(rec->has_bus("Music") && rec->has_bus("SFX"));
}

TEST_F(SettingsTest, PresetsAndThePresetMark) {
    int changes = 0;
    settings->changed.connect([&] { ++changes; });
    settings->apply_preset(0);
    // A preset sets many keys but announces them with a single signal.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(settings->get_v("preset").as_int(), 0);
    EXPECT_EQ(settings->get_v("shadows").as_int(), 0);
    // The argument is the opposite of the expected answer, so falling back to it would fail the
    // check.
    EXPECT_FALSE(settings->get_v("glow").as_bool(true));
    EXPECT_DOUBLE_EQ(settings->get_v("render_scale").as_float(), 0.67);
    EXPECT_DOUBLE_EQ(settings->particle_mult(), 0.3);
    EXPECT_DOUBLE_EQ(settings->view_distance(), 70.0);
    EXPECT_TRUE(std::filesystem::exists(Settings::file_path()));
    // "fov" belongs to no preset, so changing it keeps the mark at 0. "shadows" does belong, and
    // changing it below drops the mark to -1.
    settings->set_v("fov", 70.0);
    EXPECT_EQ(settings->get_v("preset").as_int(), 0);
    settings->set_v("shadows", 2);
    EXPECT_EQ(settings->get_v("preset").as_int(), -1);
    // Presets 3 and -1 do not exist, and both calls must be ignored. The count stays at 3: one
    // each for preset 0, "fov" and "shadows".
    settings->apply_preset(3);
    settings->apply_preset(-1);
    EXPECT_EQ(changes, 3);
    settings->apply_preset(2);
    EXPECT_TRUE(settings->get_v("ssao").as_bool(false));
    EXPECT_EQ(settings->get_v("aa").as_int(), 1);
}

TEST_F(SettingsTest, TouchStartDefaults) {
    Settings* s = restart(true);
    EXPECT_TRUE(TouchMode::enabled);
    // Touch starts on the medium preset with changes of its own: ssao off, and mouse_sens at 0.3
    // where a desktop has 0.25.
    EXPECT_EQ(s->get_v("preset").as_int(), 1);
    EXPECT_FALSE(s->get_v("ssao").as_bool(true));
    EXPECT_EQ(s->get_v("shadows").as_int(), 1);
    EXPECT_DOUBLE_EQ(s->get_v("mouse_sens").as_float(), 0.3);
    EXPECT_EQ(s->get_v("max_fps").as_int(), 0);
    // The migration mark is already set on a first start, yet that alone must not write a file.
    EXPECT_TRUE(s->get_v("fps_fix").as_bool(false));
    EXPECT_FALSE(std::filesystem::exists(Settings::file_path()));
    // Taps do not click: mouse buttons leave attack, cancel and ping.
    eng::InputMap& map = eng::InputMap::get();
    for (auto b : {eng::MouseButton::LEFT, eng::MouseButton::RIGHT, eng::MouseButton::MIDDLE})
        for (const char* a : {"attack", "cancel", "ping"}) EXPECT_FALSE(map.event_is_action(eng::InputEventMouseButton(b, true), a));
    // Only the mouse binding of "ping" goes; its key stays, so the action itself must not be
    // removed.
    EXPECT_TRUE(map.event_is_action(eng::InputEventKey(eng::Key::Q, true), "ping"));
    EXPECT_TRUE(rec->resizes.empty());  // touch devices keep the window's size
    EXPECT_EQ(rec->rs.resolution, eng::IVec2(0, 0));
    // Even the high preset, which turns ssao on for a desktop, leaves it off on touch.
    s->apply_preset(2);
    EXPECT_FALSE(s->get_v("ssao").as_bool(true));
}

// Without a GPU a first start takes the medium preset; a stored choice stays. The preset in force is
// the one whose values hold, also when none was chosen.
TEST_F(SettingsTest, SoftwareRendererStartsOnMedium) {
    // "preset" records a choice, while preset_in_force() compares values. With nothing chosen the
    // first is -1 and the second still finds 2.
    EXPECT_EQ(settings->get_v("preset").as_int(), -1);
    EXPECT_EQ(settings->preset_in_force(), 2) << "the defaults are the high preset's values";
    Settings* s = restart(false, true);
    EXPECT_FALSE(TouchMode::enabled);
    EXPECT_EQ(s->get_v("preset").as_int(), 1);
    EXPECT_EQ(s->get_v("shadows").as_int(), 1);
    EXPECT_DOUBLE_EQ(s->get_v("render_scale").as_float(), 0.75);
    EXPECT_DOUBLE_EQ(s->get_v("mouse_sens").as_float(), 0.25) << "touch's own changes stay touch's";
    EXPECT_EQ(s->preset_in_force(), 1);
    // Applying a preset writes the file, so the restart below is no longer a first start and must
    // not fall back to medium.
    s->apply_preset(0);
    s = restart(false, true);
    EXPECT_EQ(s->get_v("preset").as_int(), 0) << "the player's choice outlives the first start";
    // Shadows at 2 among the low preset's other values match no row of the presets.
    s->set_v("shadows", 2);
    EXPECT_EQ(s->preset_in_force(), -1) << "values of no preset";
}

// A file that names only some keys (the server written by hand, as the README says to) leaves the rest
// at what a first start on this machine takes: medium without a GPU, not the high defaults.
TEST_F(SettingsTest, KeysAFileDoesNotNameStartAsOnAFirstStart) {
    struct Case {
        const char* name;
        const char* text;
        bool software;
        int preset;  // in force
        int shadows;
        double render_scale;
    };
    // A key that is missing or unreadable takes the machine's first-start value. With shadows="x"
    // and no GPU, shadows becomes medium's 1, not the high default 2. With shadows=2 the stored
    // level wins while render_scale is still medium's 0.75, a mixture that fits no preset, hence
    // -1.
    const Case cases[] = {
        {"server alone, software", "server=\"ws://10.0.0.2:7777\"\n", true, 1, 1, 0.75},
        {"server alone, GPU", "server=\"ws://10.0.0.2:7777\"\n", false, 2, 2, 1.0},
        {"a level we cannot read", "server=\"ws://10.0.0.2:7777\"\nshadows=\"x\"\n", true, 1, 1, 0.75},
        {"a level of one's own", "server=\"ws://10.0.0.2:7777\"\nshadows=2\n", true, -1, 2, 0.75},
        {"a preset chosen", "server=\"ws://10.0.0.2:7777\"\npreset=0\nshadows=0\nrender_scale=0.67\n", true, 0, 0, 0.67},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(Settings::file_path(), std::string("[settings]\n") + c.text);
        Settings* s = restart(false, c.software);
        EXPECT_EQ(s->get_v("server").as_string(), "ws://10.0.0.2:7777");
        EXPECT_EQ(s->preset_in_force(), c.preset);
        EXPECT_EQ(s->get_v("shadows").as_int(), c.shadows);
        EXPECT_DOUBLE_EQ(s->get_v("render_scale").as_float(), c.render_scale);
        // Checks the recorder too: the merged value must reach the renderer and not just the
        // stored data.
        EXPECT_EQ(rec->rs.shadows, c.shadows) << "in force";
    }
}

TEST_F(SettingsTest, FrameCapMigration) {
    struct Case {
        bool touch;
        int max_fps_after;
    };
    // Both passes start from the same file. On touch the old cap of 60 is lifted to 0; on a
    // desktop 60 is kept, and in both cases the mark is set so that the step runs once.
    for (Case c : {Case{true, 0}, Case{false, 60}}) {
        SCOPED_TRACE(c.touch ? "touch" : "desktop");
        write_text(Settings::file_path(), "[settings]\nmax_fps=60\nfps_fix=false\nfov=90.0\n");
        Settings* s = restart(c.touch);
        EXPECT_EQ(s->get_v("max_fps").as_int(), c.max_fps_after);
        EXPECT_TRUE(s->get_v("fps_fix").as_bool(false));
        // Read back from disk without any set_v: start() itself must save the migration, or it
        // would run again next time.
        eng::ConfigFile cfg;
        ASSERT_TRUE(cfg.load(Settings::file_path()));
        // The fallback of -1 equals neither expected cap, so a missing key cannot pass for 0.
        EXPECT_EQ(cfg.get_value("settings", "max_fps").as_int(-1), c.max_fps_after);
        EXPECT_TRUE(cfg.get_value("settings", "fps_fix").as_bool(false));
        EXPECT_DOUBLE_EQ(cfg.get_value("settings", "fov").as_float(), 90.0);
    }
}

TEST_F(SettingsTest, ParseRes) {
    struct Case {
        const char* text;
        int w, h;
    };
    // A pair of zeros means that the text gives no usable size. The lowest accepted size is
    // 640x360, with 639 and 359 refused, and a width of 7680 passes where 7681 does not. "X", "×"
    // and blanks are accepted, while a third number, a fraction, a sign or a number too large for
    // a 32-bit int is refused.
    const Case cases[] = {
        {"1920x1080", 1920, 1080}, {"1920X1080", 1920, 1080}, {"1920 × 1080", 1920, 1080}, {" 1280 x 720 ", 1280, 720},
        {"640x360", 640, 360},     {"7680x4320", 7680, 4320}, {"639x480", 0, 0},           {"1920x1080x2", 0, 0},
        {"auto", 0, 0},            {"", 0, 0},                {"x", 0, 0},                 {"1920x", 0, 0},
        {"1920x359", 0, 0},        {"7681x1080", 0, 0},       {"19.5x1080", 0, 0},         {"-1920x1080", 0, 0},
        {"99999999999x1080", 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Settings::parse_res(c.text), std::make_pair(c.w, c.h)) << c.text;
}

TEST_F(SettingsTest, DamagedFiles) {
    struct Case {
        const char* name;
        std::string text;
        const char* key;
        Variant expect;
    };
    // A wrong type is converted only between whole and real numbers: 90 becomes 90.0 and 120.0
    // becomes 120. Text for a flag, a flag for a number, a list for text and an infinite whole
    // leave the default in place. So shadows=true gives 2, not 1.
    const Case cases[] = {
        {"empty file", "", "fov", 80.0},
        {"truncated line", "[settings]\nfov=9", "fov", 60.0},  // and held to its range
        {"truncated string", "[settings]\nnick=\"Мор", "nick", ""},
        {"garbage", "\x01\x02\x03\xff\n[settings\nfov===\n", "fov", 80.0},
        {"whole for a real", "[settings]\nfov=90\n", "fov", 90.0},
        {"real for a whole", "[settings]\nmax_fps=120.0\n", "max_fps", 120},
        {"text for a flag", "[settings]\nvsync=\"no\"\n", "vsync", true},
        {"flag for a whole", "[settings]\nshadows=true\n", "shadows", 2},
        {"list for a text", "[settings]\nresolution=[1920, 1080]\n", "resolution", "auto"},
        {"non-finite real for a whole", "[settings]\nmax_fps=inf\n", "max_fps", 0},
        {"missing section", "fov=90.0\n", "fov", 80.0},
        {"other section", "[video]\nfov=90.0\n", "fov", 80.0},
        {"out-of-table level", "[settings]\ngrass=7\n", "grass", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The added newline also completes a cut-off last line, so "fov=9" is read as 9 and then
        // raised to 60. The extra key goes into each file, to show that it never enters the table.
        write_text(Settings::file_path(), c.text + "\nunknown_key=5\n");
        Settings* s = restart();
        EXPECT_EQ(s->get_v(c.key), c.expect);
        // Compared apart from the value, because a whole 120 and a real 120.0 must not be mixed
        // up.
        EXPECT_EQ(s->get_v(c.key).type(), c.expect.type());
        EXPECT_EQ(s->data.size(), 31u);  // the unknown key is ignored
        // Level 7 is kept as stored, but the multiplier has no entry for it and gives 1.0; the
        // untouched default gives 0.45.
        EXPECT_DOUBLE_EQ(s->grass_mult(), c.expect == Variant(7) ? 1.0 : 0.45);
    }
}

// The 64 MiB limit leaves room for the 17 MiB case. A file that cannot be read becomes
// "<missing>", so one comparison covers both "kept whole" and "not there".
std::string read_text(const std::string& path) { return eng::read_file(path, 64u << 20).value_or("<missing>"); }

TEST_F(SettingsTest, UsersFileSurvivesEveryRewrite) {
    const std::string big(17u << 20, ';');  // past what a settings file may hold
    struct Case {
        const char* name;
        std::string text;
        double fov;                                                   // read back (80: the defaults)
        std::vector<std::tuple<const char*, const char*, Variant>> kept;  // still in the rewritten file
        bool aside;                                                   // kept whole as settings.cfg.bad
    };
    // A file that can be read is rewritten with its unknown keys and sections kept; one that
    // cannot is set aside whole and the defaults are used. The UTF-16 text needs its length of 16
    // spelled out, because it holds zero bytes and a plain literal would end after the third byte.
    const Case cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF[settings]\nfov=95.0\nnick=\"Мор\"\n", 95.0,
         {{"settings", "nick", "Мор"}}, false},
        {"keys and sections of another version", "[settings]\nfov=95.0\nfuture=[1, 2]\n\n[mods]\nsea=\"calm\"\n", 95.0,
         {{"settings", "future", eng::Array{1, 2}}, {"mods", "sea", "calm"}}, false},
        {"nothing readable (UTF-16)", std::string("\xff\xfe[\0s\0e\0]\0\n\0f\0=\0", 16), 80.0, {}, true},
        {"over the size limit", "[settings]\nfov=95.0\n" + big, 80.0, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the user folder, so that a .bad file left by one case is not mistaken for the
        // next one's.
        std::filesystem::remove_all(eng::UserDir::path());
        const std::string path = Settings::file_path();
        write_text(path, c.text);
        Settings* s = restart();
        EXPECT_DOUBLE_EQ(s->get_v("fov").as_float(), c.fov);
        // Starting is not enough here: this change causes the rewrite that could lose the user's
        // data.
        ASSERT_TRUE(s->set_v("shadows", 1));
        eng::ConfigFile written;
        ASSERT_TRUE(written.load(path));
        EXPECT_EQ(written.get_value("settings", "shadows"), Variant(1));
        EXPECT_EQ(written.get_value("settings", "fov"), Variant(c.fov));
        for (const auto& [section, key, value] : c.kept) EXPECT_EQ(written.get_value(section, key), value) << key;
        // Compared byte for byte when set aside; otherwise no .bad file may exist at all.
        EXPECT_EQ(read_text(path + ".bad"), c.aside ? c.text : "<missing>");
    }
}

TEST_F(SettingsTest, RealsStayFiniteAndInRange) {
    struct Case {
        const char* key;
        const char* text;  // as found in the file
        double expect;
        double top;  // of the range
    };
    // Non-finite and merely excessive values are treated differently. "inf", "-inf" and "nan" give
    // the default, such as 0.8 for "master", while a finite number is held to the nearest end of
    // its range: 1e308 gives 110 for "fov", and -0.5 gives 0 for "music".
    const Case cases[] = {
        {"master", "inf", 0.8, 1.0},     {"render_scale", "nan", 1.0, 2.0},     {"fov", "1e308", 110.0, 110.0},
        {"fov", "-inf", 80.0, 110.0},    {"mouse_sens", "-1e308", 0.05, 0.8}, {"music", "-0.5", 0.0, 1.0},
        {"sfx", "2", 1.0, 1.0},          {"render_scale", "0.67", 0.67, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        write_text(Settings::file_path(), std::string("[settings]\n") + c.key + "=" + c.text + "\n");
        Settings* s = restart();
        EXPECT_EQ(s->get_v(c.key), Variant(c.expect));
        // A volume of 0, as "music" has in one case, would be minus infinity in decibels if
        // converted directly.
        for (const auto& [bus, db] : rec->db) EXPECT_TRUE(std::isfinite(db)) << bus;
        EXPECT_TRUE(std::isfinite(rec->rs.render_scale));
        // The dialog's path: a non-finite value is refused, a finite one held to the range.
        EXPECT_FALSE(s->set_v(c.key, Variant(INFINITY)));
        EXPECT_FALSE(s->set_v(c.key, Variant(NAN)));
        // A refused value must leave the previous one standing.
        EXPECT_EQ(s->get_v(c.key), Variant(c.expect));
        // 1e308 is finite as a double but too large for a float, so the range has to be applied
        // before the value is narrowed for the engine.
        ASSERT_TRUE(s->set_v(c.key, 1e308));
        EXPECT_EQ(s->get_v(c.key), Variant(c.top));
    }
}

TEST_F(SettingsTest, ApplyThroughTheEngine) {
    Settings* s = restart();
    // Volumes in dB, muting and unmuting.
    EXPECT_NEAR(rec->db["Master"], -1.938f, 1e-3);
    // The decibel figure is 20 × log10(volume): -1.938 stands for 0.8, -4.437 for 0.6, and the 0.5
    // set below gives -6.0206.
    EXPECT_NEAR(rec->db["Music"], -4.437f, 1e-3);
    // Zero has no finite decibel value, so silence is reached by muting the bus, and a later
    // volume above zero must unmute it.
    s->set_v("music", 0.0);
    EXPECT_TRUE(rec->muted["Music"]);
    s->set_v("music", 0.5);
    EXPECT_FALSE(rec->muted["Music"]);
    EXPECT_NEAR(rec->db["Music"], -6.0206f, 1e-3);
    // Anti-aliasing levels.
    const std::tuple<int, bool, int, bool> aa[] = {{0, false, 1, false}, {1, true, 1, false}, {2, false, 2, false},
                                                   {3, false, 4, false}, {4, false, 1, true},  {9, false, 1, true}};
    // Levels 2 and 3 ask for 2 and 4 samples, and the other levels put msaa back to 1. Level 9
    // lies past the table and behaves like the top level, 4.
    for (auto [level, fxaa, msaa, taa] : aa) {
        s->set_v("aa", level);
        EXPECT_EQ(std::make_tuple(rec->rs.fxaa, rec->rs.msaa, rec->rs.taa), std::make_tuple(fxaa, msaa, taa)) << level;
    }
    s->set_v("render_scale", 0.75);
    EXPECT_FLOAT_EQ(rec->rs.render_scale, 0.75f);
    EXPECT_EQ(rec->rs.upscaling, eng::Upscaling::SHARPENED);
    // Each preset's renderer paths: the high one keeps the full shaders and the soft shadow edge.
    const std::tuple<int, int, int> paths[] = {{0, 0, 1}, {1, 1, 1}, {2, 2, 3}};
    for (auto [preset, detail, filter] : paths) {
        s->apply_preset(preset);
        EXPECT_EQ(std::make_pair(rec->rs.material_detail, rec->rs.shadow_filter), std::make_pair(detail, filter))
            << "preset " << preset;
    }
    // Custom settings keep the detail of the nearest preset: the render scale alone does not move it.
    const std::tuple<int, int, int, double, int> custom[] = {
        {1, 1, 1, 1.0, 1}, {2, 2, 2, 0.5, 2}, {0, 2, 2, 1.0, 1}, {0, 0, 1, 1.0, 0}, {2, 2, 1, 0.67, 2}};
    for (auto [shadows, particles, view, scale, detail] : custom) {
        // Each row starts again from medium, so keys the row does not set are the same throughout.
        // In the first row the scale is the high preset's 1.0 and the detail still stays at 1; in
        // the second a scale of 0.5 does not pull it below 2.
        s->apply_preset(1);
        s->set_v("shadows", shadows);
        s->set_v("particles", particles);
        s->set_v("view_dist", view);
        s->set_v("render_scale", scale);
        EXPECT_EQ(s->get_v("preset").as_int(), -1);
        EXPECT_EQ(rec->rs.material_detail, detail) << shadows << particles << view << " at " << scale;
    }
    // The title's backdrop cap: the high preset reaches the renderer as medium, low stays low, and
    // the stored settings are untouched.
    s->apply_preset(2);
    // The cap must be re-applied at once, as no setting changes between this call and the checks.
    s->set_backdrop_cap(true);
    EXPECT_EQ(std::make_tuple(rec->rs.material_detail, rec->rs.shadows, rec->rs.ssao, rec->rs.msaa, rec->rs.fxaa),
              std::make_tuple(1, 1, false, 1, false));
    EXPECT_FLOAT_EQ(rec->rs.render_scale, 0.75f);
    // The cap also holds for values that game code asks Settings for, not just those sent to the
    // renderer.
    EXPECT_DOUBLE_EQ(s->particle_mult(), 0.65);
    EXPECT_EQ(s->get_v("shadows").as_int(), 2);
    // The cap is a ceiling and not a replacement: low must not be raised to medium.
    s->apply_preset(0);
    EXPECT_EQ(std::make_pair(rec->rs.material_detail, rec->rs.shadows), std::make_pair(0, 0));
    EXPECT_FLOAT_EQ(rec->rs.render_scale, 0.67f);
    // Chosen while the cap is still on, so lifting the cap has to bring back the stored high
    // values without another set_v.
    s->apply_preset(2);
    s->set_backdrop_cap(false);
    EXPECT_EQ(std::make_pair(rec->rs.material_detail, rec->rs.shadows), std::make_pair(2, 2));
    EXPECT_FLOAT_EQ(rec->rs.render_scale, 1.0f);
    // The far-culling check at the end counts on this preset: its view distance is the 70 expected
    // there.
    s->apply_preset(0);
    EXPECT_EQ(rec->rs.shadows, 0);
    EXPECT_FALSE(rec->rs.ssao || rec->rs.glow);
    // A fixed resolution resizes the window once per change of the pair.
    rec->resizes.clear();
    s->set_v("resolution", "1600x900");
    // An unrelated change applies the settings again, but the resolution is the same and the
    // window must not be resized a second time.
    s->set_v("fov", 70.0);
    EXPECT_EQ(rec->resizes, (std::vector<std::pair<int, int>>{{1600, 900}}));
    EXPECT_EQ(rec->rs.resolution, eng::IVec2(1600, 900));
    s->set_v("resolution", "huge");
    EXPECT_EQ(rec->rs.resolution, eng::IVec2(0, 0));  // as "auto"
    s->set_v("fullscreen", true);
    EXPECT_TRUE(rec->fullscreen);
    // Far culling follows the view distance, 6 m margin.
    auto* visual = add_node<eng::MeshInstance3D>();
    s->far_cull(visual);
    EXPECT_TRUE(visual->is_in_group("far_cull"));
    EXPECT_FLOAT_EQ(visual->visibility_range_end, 70.0f);  // the low preset is in force
    // far_cull() is not called again: a change of view distance must reach visuals that were
    // registered earlier.
    s->set_v("view_dist", 2);
    EXPECT_FLOAT_EQ(visual->visibility_range_end, 170.0f);
    EXPECT_FLOAT_EQ(visual->visibility_range_end_margin, 6.0f);
}

// As the game runs it: the first change writes the file, the next start reads it back.
TEST(SettingsInApp, FirstChangeWritesAndNextStartReads) {
    // Declared outside the loop, so the folder outlasts both starts.
    const TempDir dir("app");
    eng::UserDir::set_override(dir.str());
    // Each pass builds and destroys its own App and Settings, so only the file can carry 91.0 and
    // 75 into the second one.
    for (int start = 0; start < 2; ++start) {
        eng::AppOptions opts;
        opts.headless = true;
        eng::App app(opts);
        ASSERT_TRUE(app.init());
        auto* s = app.tree().add_singleton<Settings>();
        if (start == 0) {
            EXPECT_FALSE(std::filesystem::exists(Settings::file_path()));
            s->set_v("fov", 91.0);
            s->set_v("max_fps", 75);
            // Asks the app itself, which shows that the cap gets through the real engine link and
            // not just the recorder.
            EXPECT_EQ(app.max_fps(), 75);
            eng::ConfigFile cfg;
            EXPECT_TRUE(cfg.load(Settings::file_path()));
            // The loader must understand every line that Settings wrote.
            EXPECT_EQ(cfg.skipped_lines(), 0);
            EXPECT_EQ(cfg.get_section_keys(Settings::SECTION).size(), 31u);
        } else {
            EXPECT_DOUBLE_EQ(s->get_v("fov").as_float(), 91.0);
            EXPECT_EQ(app.max_fps(), 75);
        }
    }
    // The override is static and would outlive this test, so it is replaced while `dir` still
    // exists.
    eng::UserDir::set_override("");
}
