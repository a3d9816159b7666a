#pragma once
// The process-wide services (Settings, Sfx, GameState, Net) follow one rule: get() answers the first
// instance made that is still alive. A second one made meanwhile (a test's spare peer) is an ordinary
// object and never replaces it.
namespace game {

template <class T>
class Singleton {
public:
    static T* get() { return static_cast<T*>(_first); }
    // A test that runs several peers in one process chooses whose instance answers.
    static void make_current(T* inst) { _first = inst; }

protected:
    Singleton() {
        if (!_first) _first = this;
    }
    ~Singleton() {
        if (_first == this) _first = nullptr;
    }
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

private:
    static inline Singleton* _first = nullptr;
};

}  // namespace game
