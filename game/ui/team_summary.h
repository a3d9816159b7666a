#pragma once
// TeamSummary: the team block of a networked run's end-of-run screen. A table with one row per member
// whose record has arrived, the awards that compare them, and a line while records are still coming.
// It rebuilds itself whenever another record arrives.
#include <array>
#include <string>
#include <vector>

#include "engine/core/variant.h"
#include "engine/ui/box_container.h"
#include "game/replication/team_play.h"

namespace eng {
class GridContainer;
}

namespace game {

class TeamSummary : public eng::VBoxContainer {
public:
    struct Col {
        const char* title;
        const char* key;  // "" for the player's name
    };
    enum class Rule { MOST, LEAST };
    struct Award {
        const char* key;
        const char* title;
        Rule rule;
        const char* unit;
    };
    struct Entry {
        int peer;
        std::string title;
        std::string value;  // "%d %s" of the winning value and the unit
        std::string key;
        bool operator==(const Entry&) const = default;
    };
    static const std::array<Col, 8> COLS;
    static const std::array<Award, 9> AWARDS;
    static constexpr eng::Color GOLD{1.0f, 0.85f, 0.35f};

    TeamSummary();

    static std::vector<Entry> awards(const TeamRecords& records);

    // Read-outs for tests: the table's texts row by row, the award lines and the waiting line.
    const std::vector<std::vector<std::string>>& rows() const { return _rows; }
    const std::vector<std::string>& award_lines() const { return _award_lines; }
    const std::string& waiting_line() const { return _waiting; }
    int shown_awards() const { return _shown_awards; }

    void _enter_tree() override;

private:
    // A record's value for an award key: built and repaired together for "build", 0 when missing.
    static int64_t _value(const eng::Dictionary& rec, const std::string& key);
    void _refresh();
    TeamRecords _records() const;
    std::string _nick(int peer) const;

    eng::GridContainer* _table = nullptr;
    eng::VBoxContainer* _awards = nullptr;
    int _shown_awards = 0;
    bool _built = false;
    std::vector<std::vector<std::string>> _rows;
    std::vector<std::string> _award_lines;
    std::string _waiting;
};

}  // namespace game
