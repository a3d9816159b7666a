/*
 * Builds the team's result table and award lines from whatever records are at hand. Entering the
 * tree creates the fixed containers once and subscribes to record updates; each refresh then
 * empties both containers and fills them again from one copy of the records. The plain-text
 * mirrors are rebuilt in the same pass as the labels, so the two have to be written together. Only
 * the number of awards already announced survives a refresh, which keeps the sound from repeating.
 */
#include "game/ui/team_summary.h"

#include <algorithm>
#include <limits>

#include "engine/core/text.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "game/core/game_state.h"
#include "game/net/net.h"
#include "game/net/player_looks.h"
#include "game/sound/sfx.h"
#include "game/visual/menu_kit.h"
#include "game/visual/ui_theme.h"

namespace game {

// Column 0 has no key because its cell is composed from nick and role; the other keys are looked
// up in the record by _value.
const std::array<TeamSummary::Col, 8> TeamSummary::COLS = {{
    {"Игрок", ""},
    {"Враги", "kills"},
    {"Урон", "dmg"},
    {"Дерево", "wood"},
    {"Камень", "stone"},
    {"Постройки", "built"},
    {"Подняли", "revives"},
    {"Падал", "downs"},
}};

const std::array<TeamSummary::Award, 9> TeamSummary::AWARDS = {{
    {"kills", "Лучший охотник", Rule::MOST, "врагов"},
    {"dmg", "Тяжёлая рука", Rule::MOST, "урона"},
    {"wood", "Лучший лесоруб", Rule::MOST, "дерева"},
    {"stone", "Лучший шахтёр", Rule::MOST, "камня"},
    {"sand", "Копатель", Rule::MOST, "песка"},
    {"build", "Главный строитель", Rule::MOST, "построек и починок"},
    {"revives", "Спасатель", Rule::MOST, "товарищей поднято"},
    {"gifts", "Щедрая душа", Rule::MOST, "ресурсов отдано"},
    {"downs", "Несокрушимый", Rule::LEAST, "раз падал"},
}};

TeamSummary::TeamSummary() {
    set_name("TeamSummary");
    add_theme_constant_override("separation", 6);
}

int64_t TeamSummary::_value(const eng::Dictionary& rec, const std::string& key) {
    auto get = [&rec](const char* k) {
        const eng::Variant v = rec.get(k, 0);
        // Only integers count: a value of another type, a float included, reads as 0 instead of
        // being converted.
        return v.type() == eng::Variant::Type::INT ? v.as_int() : 0;
    };
    if (key == "build") return get("built") + get("repairs");
    return get(key.c_str());
}

std::vector<TeamSummary::Entry> TeamSummary::awards(const TeamRecords& records) {
    std::vector<Entry> out;
    // An award compares players, so a single record earns none.
    if (records.size() < 2) return out;
    for (const Award& a : AWARDS) {
        // The limits start reversed, so the first record sets both of them.
        int64_t lo = std::numeric_limits<int64_t>::max(), hi = std::numeric_limits<int64_t>::min();
        for (const auto& [peer, rec] : records.list()) {
            const int64_t v = _value(rec, a.key);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        // Nobody is the best at something no one did: kills of 0 and 0 give no award, while 5, 5
        // and 2 give one entry to each player with 5.
        if (a.rule == Rule::MOST && hi <= 0) continue;
        // The lowest value may well be 0, so the test here is for a difference: downs of 0, 2 and
        // 0 reward both zeros, and equal downs reward nobody.
        if (a.rule == Rule::LEAST && lo == hi) continue;
        const int64_t best = a.rule == Rule::MOST ? hi : lo;
        for (const auto& [peer, rec] : records.list())
            if (_value(rec, a.key) == best)
                out.push_back({peer, a.title, eng::format("%lld %s", static_cast<long long>(best), a.unit), a.key});
    }
    return out;
}

TeamRecords TeamSummary::_records() const {
    // Without team play the table falls back to the player's own summary, filed under the network
    // id or under 0 when there is no Net. That one record still makes a table row but no awards.
    if (const TeamPlay* tp = TeamPlay::inst) return tp->team_stats;
    TeamRecords own;
    const GameState* gs = GameState::get();
    const Net* net = Net::get();
    if (gs) own.put(net ? net->my_id : 0, gs->my_summary());
    return own;
}

std::string TeamSummary::_nick(int peer) const {
    const Net* net = Net::get();
    // With no Net the only record is the local one, so any id is taken as the player's own.
    if (!net || peer == net->my_id) return Net::nick() + " (ты)";
    auto it = net->peers.find(peer);
    return Net::shown_nick(it != net->peers.end() ? it->second.nick : "");
}

void TeamSummary::_enter_tree() {
    // A second entry into the tree must not add the heading and containers again or connect the
    // signal twice.
    if (_built) return;
    _built = true;
    eng::Label* head = UITheme::add_label(this, "Команда", 24, UITheme::ACCENT, true, 0);
    head->set_horizontal_alignment(eng::HAlign::CENTER);
    _table = add<eng::GridContainer>();
    _table->set_columns(static_cast<int>(COLS.size()));
    _table->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
    _table->add_theme_constant_override("h_separation", 18);
    _table->add_theme_constant_override("v_separation", 4);
    _awards = add<eng::VBoxContainer>();
    _awards->add_theme_constant_override("separation", 2);
    if (TeamPlay* tp = TeamPlay::inst) tp->stats_updated.connect(this, [this] { _refresh(); });
    _refresh();
}

void TeamSummary::_refresh() {
    if (!_table) return;
    menu_kit::free_children(_table);
    menu_kit::free_children(_awards);
    _rows.clear();
    _award_lines.clear();
    _waiting.clear();
    auto cell = [this](const std::string& text, int size, const eng::Color& col) {
        eng::Label* l = UITheme::add_label(_table, text, size, col, false, 0);
        l->set_horizontal_alignment(eng::HAlign::CENTER);
        // The text goes into the last row, so a row has to be opened with emplace_back before the
        // first cell is written.
        _rows.back().push_back(text);
    };
    _rows.emplace_back();
    for (const Col& c : COLS) cell(c.title, 15, UITheme::DIM);

    const TeamRecords records = _records();
    std::vector<int> order;
    for (const auto& [peer, rec] : records.list()) order.push_back(peer);
    // Ordering by peer id keeps the rows from depending on the order in which records arrive.
    std::sort(order.begin(), order.end());
    const GameState* gs = GameState::get();
    for (int peer : order) {
        // The id was taken from this same local copy, so find cannot come back empty here.
        const eng::Dictionary& rec = *records.find(peer);
        _rows.emplace_back();
        std::string name = _nick(peer);
        // The role is optional: a missing, empty or non-string value leaves just the nick.
        const eng::Variant role = rec.get("role", std::string());
        if (role.type() == eng::Variant::Type::STRING && !role.as_string().empty() && gs)
            name += " · " + gs->role_name(role.as_string());
        cell(name, 17, looks::color_for(peer).lightened(0.35f));
        for (size_t i = 1; i < COLS.size(); ++i) cell(std::to_string(_value(rec, COLS[i].key)), 17, UITheme::TEXT);
    }

    for (const Entry& e : awards(records)) {
        const std::string line = eng::format("★ %s — %s (%s)", e.title.c_str(), _nick(e.peer).c_str(), e.value.c_str());
        eng::Label* l = UITheme::add_label(_awards, line, 18, GOLD, false, 0);
        l->set_horizontal_alignment(eng::HAlign::CENTER);
        _award_lines.push_back(line);
    }
    // The sound marks a new highest count of lines. Going from 0 to 3 plays it once; falling to 2
    // and returning to 3 stays silent, as does a change of winner at the same count.
    if (static_cast<int>(_award_lines.size()) > _shown_awards) {
        if (Sfx* s = Sfx::get()) s->play("award", -4.0f, 0.0f);
        _shown_awards = static_cast<int>(_award_lines.size());
    }
    const Net* net = Net::get();
    // Members still in the room whose record has not come; one who left keeps its row.
    int missing = 0;
    if (net)
        for (const auto& [peer, m] : net->peers) missing += records.find(peer) ? 0 : 1;
    // The notice sits in the awards box, which every refresh empties, so it disappears by itself
    // once no record is missing.
    if (missing > 0) {
        _waiting = eng::format("Ждём итоги ещё от %d…", missing);
        eng::Label* l = UITheme::add_label(_awards, _waiting, 15, UITheme::DIM, false, 0);
        l->set_horizontal_alignment(eng::HAlign::CENTER);
    }
}

}  // namespace game
