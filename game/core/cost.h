#pragma once
// A price: resource keys with whole amounts, in the order they were written (the order of payment).
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/variant.h"

namespace game {

class Cost {
public:
    using Entry = std::pair<std::string, int>;

    Cost() = default;
    Cost(std::initializer_list<Entry> init);

    bool empty() const { return _items.empty(); }
    size_t size() const { return _items.size(); }
    int get(std::string_view key) const;  // 0 when absent
    void set(std::string_view key, int amount);
    const std::vector<Entry>& items() const { return _items; }
    std::vector<Entry>::const_iterator begin() const { return _items.begin(); }
    std::vector<Entry>::const_iterator end() const { return _items.end(); }
    bool operator==(const Cost& o) const { return _items == o._items; }

    eng::Variant to_variant() const;
    // A map of keys to whole amounts 0..MAX_AMOUNT (a whole-valued real is accepted); false on anything else.
    static bool from_variant(const eng::Variant& v, Cost& out);
    static constexpr int MAX_AMOUNT = 1'000'000;

private:
    std::vector<Entry> _items;
};

}  // namespace game
