#pragma once
// Message: the checked view a handler reads an arriving game message through, by the names of its
// row. The rows themselves (MessageTable, message_table.h) are needed only where messages are
// checked, composed or listed; a handler needs this header alone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/variant.h"
#include "game/core/cost.h"

namespace game {

struct MessageArg;  // a named argument of a row and its bounds
struct MessageSub;  // one event of a row that carries several
enum class MessageKind;

// A checked view of a message's arguments (or of one item of a LIST argument), read by name. An
// optional argument that did not come reads as the fallback given.
class Message {
public:
    using Arg = MessageArg;
    using Sub = MessageSub;
    // `subs` and `first`: the row's events, and where these arguments begin among the values.
    Message(const std::vector<Arg>& args, const eng::Array& values, int sender = 0, const std::vector<Sub>* subs = nullptr,
            std::size_t first = 0)
        : sender(sender), _args(&args), _values(&values), _subs(subs), _first(first) {}

    int sender;  // the member who sent it (1 the host; this peer for its own request)

    bool has(std::string_view name) const;
    int64_t whole(std::string_view name, int64_t absent = 0) const;
    int id(std::string_view name) const { return static_cast<int>(whole(name)); }
    double real(std::string_view name, double absent = 0.0) const;
    float realf(std::string_view name, double absent = 0.0) const { return static_cast<float>(real(name, absent)); }
    bool flag(std::string_view name, bool absent = false) const;
    const std::string& text(std::string_view name) const;
    eng::Vec3 point(std::string_view name) const;  // POINT or UNIT
    Cost cost(std::string_view name) const;
    const eng::Dictionary& map(std::string_view name) const;
    // The items of a LIST argument, each read by the names of the row's item.
    std::vector<Message> items(std::string_view name) const;
    const eng::Array& values() const { return *_values; }
    // The named argument and every one after it, as they came.
    eng::Array from(std::string_view name) const;
    // The values after the event word, read by the names of that event's row (a checked message of
    // a row with events always names one).
    Message event() const;

    // The whole records of a PACKED argument; a field is read by record and name.
    class Records {
    public:
        Records(const std::vector<Arg>& fields, const eng::PackedFloat32Array& v) : _fields(&fields), _v(&v) {}
        std::size_t size() const;
        double real(std::size_t rec, std::string_view name) const;
        int64_t whole(std::size_t rec, std::string_view name) const { return static_cast<int64_t>(real(rec, name)); }

    private:
        const std::vector<Arg>* _fields;
        const eng::PackedFloat32Array* _v;
    };
    Records records(std::string_view name) const;

private:
    // The argument's value when it came, else null; the row must have that name and kind.
    const eng::Variant* _get(std::string_view name, MessageKind kind) const;
    const std::vector<Arg>* _args;
    const eng::Array* _values;
    const std::vector<Sub>* _subs;
    std::size_t _first;
};

}  // namespace game
