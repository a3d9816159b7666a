#pragma once
// MessageTable: every game message peers exchange, with its direction and the bounds of each decoded
// argument. Net checks an arriving message against its row before any handler sees it; a message
// that fails is dropped and counted, never applied. Handlers keep their own checks of meaning
// (does the id name something, is the request still valid).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/variant.h"

namespace game {

class MessageTable {
public:
    enum class Dir {
        REQUEST,     // client -> host: acts only on the host (or in single player, run locally)
        HOST_ALL,    // host -> all, all but one or one: applied only from peer 1, never on the host
        ANY,         // any -> all, peer -> peer: accepted from any member
    };
    enum class Kind {
        WHOLE,   // an integer in [lo, hi]
        REAL,    // a finite number in [lo, hi] (a whole number is accepted)
        TEXT,    // at most `len` bytes
        BOOL,
        POINT,   // a 3D point, every coordinate finite and |c| <= hi
        UNIT,    // a 3D direction, finite, of length about 1
        MAP,     // text keys (at most `len` entries) to whole numbers in [lo, hi]
        RECORD,  // text keys (at most `len` entries) to whole numbers in [lo, hi] or short texts
        COST,    // a Cost: resource keys to whole amounts in [0, hi]
        LIST,    // at most `len` items, each checked against `item` when given
        PACKED,  // packed 32-bit reals, every one finite, at most `len` of them
        ANYV,    // anything the codec let through (the tail of event words)
    };
    struct Arg {
        Kind kind;
        double lo = 0.0, hi = 0.0;
        std::size_t len = 0;
        const std::vector<Arg>* item = nullptr;  // LIST: each item is a list of these
    };
    struct Row {
        const char* type;
        Dir dir;
        std::vector<Arg> args;
        std::size_t min_args;  // fewer arriving: dropped; the rest are optional
        bool variadic = false;  // more than `args`: the extra ones are ANYV
    };

    static const std::vector<Row>& rows();
    static const Row* find(std::string_view type);
    // True when every argument present fits its row and there are no fewer than `min_args`.
    static bool fits(const Row& row, const eng::Array& args);
    static bool fits(const Arg& arg, const eng::Variant& v);
};

}  // namespace game
