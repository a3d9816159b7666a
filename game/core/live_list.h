#pragma once
// The live objects of one class, kept by the class itself (added when made, removed when freed), so
// that a node GameState links to is found as that class without a cast.
#include <algorithm>
#include <vector>

namespace game {

template <class T>
class LiveList {
public:
    void add(T* o) { _all.push_back(o); }
    void remove(T* o) { std::erase(_all, o); }
    // The live object that is this node, or null.
    template <class N>
    T* find(const N* node) const {
        if (!node) return nullptr;
        for (T* o : _all)
            if (static_cast<const N*>(o) == node) return o;
        return nullptr;
    }

private:
    std::vector<T*> _all;
};

// The one list of T's live objects.
template <class T>
LiveList<T>& live_list() {
    static LiveList<T> all;
    return all;
}

}  // namespace game
