#pragma once
// A wrapping label of items joined by a separator must break its lines between the items only.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/render/font.h"
#include "engine/ui/label.h"

namespace game_test {

// Every wrapped line of `l` is a whole run of the label's items, a parenthesis counting as one
// (non-breaking spaces read as spaces), and no line ends or starts with the separator's mark. Returns the
// number of lines.
inline int expect_whole_items(const eng::Label& l, const std::string& sep) {
    const std::string nbsp = "\u00A0";
    auto plain = [&](std::string t) {
        for (size_t p = t.find(nbsp); p != std::string::npos; p = t.find(nbsp, p)) t.replace(p, nbsp.size(), " ");
        return t;
    };
    std::string mark = sep;
    mark.erase(std::remove(mark.begin(), mark.end(), ' '), mark.end());
    const std::string text = plain(l.get_text());
    std::vector<size_t> starts{0}, ends;
    for (size_t p = text.find(sep); p != std::string::npos; p = text.find(sep, p + 1)) {
        ends.push_back(p);
        starts.push_back(p + sep.size());
    }
    for (size_t p = text.find(" ("); p != std::string::npos; p = text.find(" (", p + 1)) {  // a parenthesis may start a line
        ends.push_back(p);
        starts.push_back(p + 1);
    }
    ends.push_back(text.size());
    const std::u32string chars = eng::utf8_decode(l.get_text());
    for (const eng::TextLine& line : l.get_lines()) {
        std::string part = plain(eng::utf8_encode(chars.substr(line.begin, line.end - line.begin)));
        if (!mark.empty() && l.get_line_count() > 1) {
            std::string bare = part;
            while (!bare.empty() && bare.back() == ' ') bare.pop_back();
            while (!bare.empty() && bare.front() == ' ') bare.erase(0, 1);
            EXPECT_FALSE(bare.rfind(mark, 0) == 0 ||
                         (bare.size() >= mark.size() && bare.compare(bare.size() - mark.size(), mark.size(), mark) == 0))
                << "a line of '" << text << "' ends or starts with its separator: '" << bare << "'";
        }
        for (bool more = true; more;) {
            more = false;
            for (const std::string& j : {std::string(" "), mark}) {
                if (!j.empty() && part.rfind(j, 0) == 0) part.erase(0, j.size()), more = true;
                if (!j.empty() && part.size() >= j.size() && part.compare(part.size() - j.size(), j.size(), j) == 0)
                    part.erase(part.size() - j.size()), more = true;
            }
        }
        if (part.empty()) continue;
        bool whole = false;
        for (size_t s : starts)
            whole = whole || (text.compare(s, part.size(), part) == 0 &&
                              std::find(ends.begin(), ends.end(), s + part.size()) != ends.end());
        EXPECT_TRUE(whole) << "'" << part << "' of '" << text << "'";
    }
    return l.get_line_count();
}

}  // namespace game_test
