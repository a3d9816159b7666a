#pragma once
// Signal<Args...>: connect slots (optionally owned by an Object: the connection dies with it),
// disconnect, emit. Emitting is safe when a slot disconnects itself or others, or frees its owner.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/core/deferred.h"
#include "engine/core/object.h"

namespace eng {

enum ConnectFlags : uint32_t {
    CONNECT_DEFAULT = 0,
    CONNECT_ONE_SHOT = 1,  // disconnected before its first call
    CONNECT_DEFERRED = 2,  // called at the end of the frame stage, not during emit
};

using ConnectionId = uint64_t;

template <class... Args>
class Signal {
public:
    using Fn = std::function<void(Args...)>;

    Signal() = default;
    ~Signal() {
        // A slot may destroy this signal's owner, and the signal with it: tell every emit in progress.
        for (Emit* e = _emits; e; e = e->outer) e->gone = true;
    }
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    ConnectionId connect(Fn fn, uint32_t flags = CONNECT_DEFAULT) { return _add(std::move(fn), nullptr, flags); }
    ConnectionId connect(const Object* owner, Fn fn, uint32_t flags = CONNECT_DEFAULT) {
        return _add(std::move(fn), owner, flags);
    }
    // Member function of an Object: dies with it.
    template <class T>
    ConnectionId connect(T* obj, void (T::*method)(Args...), uint32_t flags = CONNECT_DEFAULT) {
        return _add([obj, method](Args... a) { (obj->*method)(a...); }, obj, flags);
    }

    bool disconnect(ConnectionId id) {
        for (auto& s : _slots)
            if (s->id == id && s->active) {
                s->active = false;
                _compact();
                return true;
            }
        return false;
    }
    void disconnect_owner(const Object* owner) {
        for (auto& s : _slots)
            if (s->owner_ptr == owner) s->active = false;
        _compact();
    }
    void disconnect_all() {
        for (auto& s : _slots) s->active = false;
        _compact();
    }
    bool is_connected(ConnectionId id) const {
        for (auto& s : _slots)
            if (s->id == id && s->live()) return true;
        return false;
    }
    size_t connection_count() const {
        size_t n = 0;
        for (auto& s : _slots) n += s->live() ? 1 : 0;
        return n;
    }

    // Walks the slots in place: slots connected meanwhile wait for the next emit, dropped ones stay in
    // the list until the outermost emit ends. Nothing is allocated unless a slot is deferred.
    void emit(Args... args) {
        const size_t n = _slots.size();
        if (n == 0) return;
        Emit frame(this);
        for (size_t i = 0; i < n; ++i) {
            if (!_slots[i]->live()) continue;
            std::shared_ptr<Slot> s = _slots[i];  // stays alive even if the slot is dropped inside
            if (s->flags & CONNECT_ONE_SHOT) s->active = false;
            if (s->flags & CONNECT_DEFERRED) {
                auto tup = std::make_tuple(args...);
                defer_call([s, tup]() mutable {
                    if (s->owner_ok()) std::apply(s->fn, tup);
                });
            } else {
                s->fn(args...);
            }
            if (frame.gone) return;
        }
        frame.leave();
        _compact();
    }
    void operator()(Args... args) { emit(args...); }

private:
    struct Slot {
        ConnectionId id;
        Fn fn;
        const Object* owner_ptr = nullptr;
        std::shared_ptr<bool> owner_alive;  // null when not owned
        uint32_t flags = 0;
        bool active = true;
        bool owner_ok() const { return !owner_ptr || (owner_alive && *owner_alive); }
        bool live() const { return active && owner_ok(); }
    };

    ConnectionId _add(Fn fn, const Object* owner, uint32_t flags) {
        auto s = std::make_shared<Slot>();
        s->id = ++_next_id;
        s->fn = std::move(fn);
        s->owner_ptr = owner;
        if (owner) s->owner_alive = owner->alive_flag();
        s->flags = flags;
        _slots.push_back(std::move(s));
        return _slots.back()->id;
    }
    void _compact() {
        if (_emits) return;
        _slots.erase(std::remove_if(_slots.begin(), _slots.end(), [](const std::shared_ptr<Slot>& s) { return !s->live(); }),
                     _slots.end());
    }

    // One per emit in progress (they nest), on the emitting stack. It unlinks itself on the way out, or
    // is left behind with the signal when a slot destroyed it (which g++ cannot see).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    struct Emit {
        explicit Emit(Signal* s) : sig(s), outer(s->_emits) { s->_emits = this; }
        ~Emit() { leave(); }
        void leave() {
            if (!gone && sig) sig->_emits = outer;
            sig = nullptr;
        }
        Signal* sig;
        Emit* outer;
        bool gone = false;
    };
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

    std::vector<std::shared_ptr<Slot>> _slots;
    ConnectionId _next_id = 0;
    Emit* _emits = nullptr;
};

}  // namespace eng
