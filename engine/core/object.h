#pragma once
#include <cstdint>
#include <memory>

namespace eng {

// Base of everything that can be referred to weakly. Objects are never copied.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    uint64_t object_id() const { return _id; }
    // Shared liveness flag: false once the object is destroyed.
    const std::shared_ptr<bool>& alive_flag() const { return _alive; }

private:
    uint64_t _id;
    std::shared_ptr<bool> _alive;
};

// A weak reference: get() is null once the object is freed.
template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* obj) { reset(obj); }

    void reset(T* obj = nullptr) {
        _ptr = obj;
        if (obj)
            _alive = static_cast<const Object*>(obj)->alive_flag();
        else
            _alive.reset();
    }
    T* get() const { return (_ptr && _alive && *_alive) ? _ptr : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Handle& o) const { return get() == o.get(); }
    bool operator==(const T* o) const { return get() == o; }
    template <class U>
    Handle<U> cast() const {
        return Handle<U>(dynamic_cast<U*>(get()));
    }

private:
    T* _ptr = nullptr;
    std::shared_ptr<bool> _alive;
};

template <class T>
Handle<T> handle(T* obj) { return Handle<T>(obj); }

}  // namespace eng
