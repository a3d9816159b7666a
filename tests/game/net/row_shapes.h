#pragma once
// Every form a message of the table takes: a row's arguments, or for a row that carries events, one
// form per event with the event's word as the only word its selector admits and the event's values
// after the row's.
#include <list>
#include <string>
#include <vector>

#include "game/net/message_table.h"

namespace game_test {

struct RowShape {
    const game::MessageTable::Row* row = nullptr;
    const game::MessageTable::Sub* sub = nullptr;
    std::vector<game::MessageTable::Arg> args;
    std::size_t min_args = 0;
    std::vector<std::string> word;  // the event's word, what the selector admits

    std::string name() const { return sub ? std::string(row->type) + " " + sub->word : std::string(row->type); }
};

// A list keeps each shape where it was made: the selector points at its shape's word.
inline std::list<RowShape> shapes_of(const game::MessageTable::Row& row) {
    std::list<RowShape> out;
    if (!row.subs) {
        out.push_back({&row, nullptr, row.args, row.min_args, {}});
        return out;
    }
    for (const game::MessageTable::Sub& sub : *row.subs) {
        RowShape& s = out.emplace_back();
        s.row = &row;
        s.sub = &sub;
        s.args = row.args;
        s.args.insert(s.args.end(), sub.args.begin(), sub.args.end());
        s.min_args = row.args.size() + sub.min_args;
        s.word = {sub.word};
        s.args[row.args.size() - 1].words = &s.word;
    }
    return out;
}

inline std::list<RowShape> all_shapes() {
    std::list<RowShape> out;
    for (const auto& row : game::MessageTable::rows()) out.splice(out.end(), shapes_of(row));
    return out;
}

}  // namespace game_test
