#pragma once
// The named values of a game message being sent: `{{"id", id}, {"hp", hp}}`, named as the message's
// row names them and in any order. Net composes the wire's list from them against the row.
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/core/variant.h"

namespace game {

struct Field {
    const char* name;
    eng::Variant value;
};

// Only named values make one: a bare list of values does not convert.
class Fields {
public:
    Fields() = default;
    Fields(std::initializer_list<Field> f) : _f(f) {}
    void add(Field f) { _f.push_back(std::move(f)); }
    void add(const Fields& more) { _f.insert(_f.end(), more._f.begin(), more._f.end()); }
    std::vector<Field>::const_iterator begin() const { return _f.begin(); }
    std::vector<Field>::const_iterator end() const { return _f.end(); }

private:
    std::vector<Field> _f;
};

}  // namespace game
