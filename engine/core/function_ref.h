#pragma once
#include <memory>
#include <type_traits>
#include <utility>

namespace eng {

template <class Signature>
class FunctionRef;

// A callable passed down for the length of a call without being copied or stored: unlike
// std::function it never allocates, so a frame can hand one on every time.
template <class R, class... Args>
class FunctionRef<R(Args...)> {
public:
    FunctionRef() = default;
    template <class F,
              class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>>>
    FunctionRef(F&& f)  // NOLINT(google-explicit-constructor): passed as a lambda
        : _object(const_cast<void*>(static_cast<const void*>(std::addressof(f)))), _call([](void* o, Args... a) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<Args>(a)...);
          }) {}

    explicit operator bool() const { return _call != nullptr; }
    R operator()(Args... a) const { return _call(_object, std::forward<Args>(a)...); }

private:
    void* _object = nullptr;
    R (*_call)(void*, Args...) = nullptr;
};

}  // namespace eng
