/*
 * Keeps a price as a small vector searched linearly, so a key stays where it was first written
 * even when its amount changes, and converts it to and from a dictionary.
 */
#include "game/core/cost.h"

#include <cmath>

namespace game {

Cost::Cost(std::initializer_list<Entry> init) {
    for (const auto& e : init) set(e.first, e.second);
}

int Cost::get(std::string_view key) const {
    for (const auto& e : _items)
        if (e.first == key) return e.second;
    return 0;
}

void Cost::set(std::string_view key, int amount) {
    for (auto& e : _items)
        if (e.first == key) {
            e.second = amount;
            return;
        }
    _items.emplace_back(std::string(key), amount);
}

eng::Variant Cost::to_variant() const {
    eng::Dictionary d;
    for (const auto& [k, n] : _items) d.set(k, n);
    return d;
}

// Fills a local Cost first, so out stays untouched on failure. An amount of 3.0 passes; 2.5, -1
// and infinity fail.
bool Cost::from_variant(const eng::Variant& v, Cost& out) {
    const eng::Dictionary* d = v.dict_ptr();
    if (!d || d->size() > 32) return false;
    Cost c;
    for (const auto& [k, val] : *d) {
        if (!val.is_num()) return false;
        double a = val.as_float();
        if (!std::isfinite(a) || a != std::floor(a) || a < 0 || a > MAX_AMOUNT) return false;
        c.set(k, static_cast<int>(a));
    }
    out = std::move(c);
    return true;
}

}  // namespace game
