#pragma once
// The table of key bindings shown by the help window and the settings dialog: groups of rows of a
// key chip and what it does. Keys come from the live input map, so a rebinding shows at once.
#include <array>
#include <string>
#include <vector>

namespace eng {
class Control;
class Node;
}  // namespace eng

namespace game {

class ControlsInfo {
public:
    struct Row {
        const char* keys;  // "{action}" is the action's first binding, "{action/}" all of them
        const char* desc;
    };
    struct Group {
        const char* title;
        std::vector<Row> rows;
    };
    static const std::array<Group, 8> GROUPS;

    // The key text of a row as the input map reads now.
    static std::string key_text(const std::string& pattern);
    // The name shown for an action's binding ("ЛКМ", "Пробел", "W").
    static std::string binding_name(const std::string& action, bool all = false);
    // Appends the groups to `parent` (a vertical container).
    static void fill(eng::Node* parent, bool compact = false);
    // One key cap with that text.
    static eng::Control* key_chip(eng::Node* parent, const std::string& text, int size = 17);
};

}  // namespace game
