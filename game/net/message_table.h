#pragma once
// MessageTable: every game message peers exchange, with its direction and its named arguments and
// their bounds. Net checks an arriving message against its row before any handler sees it; a message
// that fails is dropped and counted, never applied. A handler reads its arguments by name through a
// Message and keeps only its checks of meaning (does the id name something, is the request still
// valid); it answers false when it refused, and that is counted too. A sender names its values as
// the row does (`Fields`); Net composes the wire's list from them and sends nothing that breaks the row.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/variant.h"
#include "game/core/cost.h"
#include "game/core/message_fields.h"
#include "game/net/message.h"

namespace game {

enum class MessageKind {
    WHOLE,  // an integer in [lo, hi], not 0 when `nonzero`
    REAL,   // a finite number in [lo, hi] (a whole number is accepted), not 0 when `nonzero`
    TEXT,   // at most `len` bytes; one of `words` when given
    BOOL,
    POINT,   // a 3D point, every coordinate finite, |x| and |z| <= hi, y in [y_lo, y_hi]
    UNIT,    // a 3D direction, finite, of length about 1
    MAP,     // text keys (at most `len` entries) to whole numbers in [lo, hi]
    RECORD,  // text keys (at most `len` entries) to whole numbers in [lo, hi] or short texts
    COST,    // a Cost: resource keys to whole amounts in [0, hi]
    LIST,    // [lo, len] items, each a list checked against `item`
    PACKED,  // packed 32-bit reals, at most `len`: whole records of `item` (WHOLE or REAL fields)
             // and a trailing part that is ignored
    ANYV,    // anything the codec lets through (no row has it: what a lookup of a missing name answers)
};
// What a whole number names, where only the receiver's world can tell whether it exists.
enum class MessageRef { NONE, TREE, ROCK, CREATURE, STRUCTURE, TURRET, TORCH, MEMBER, FORAGE, NEST };
struct MessageArg {
    const char* name = "";
    MessageKind kind = MessageKind::ANYV;
    double lo = 0.0, hi = 0.0;
    double y_lo = 0.0, y_hi = 0.0;
    std::size_t len = 0;
    const std::vector<MessageArg>* item = nullptr;
    const std::vector<std::string>* words = nullptr;
    MessageRef ref = MessageRef::NONE;
    bool nonzero = false;
    // WHOLE, REAL: the name of an earlier argument of its list (or field of its record) that it may
    // not exceed, when that one came (hit points and their maximum).
    const char* at_most = nullptr;
};
// One event of a message that carries several: its word and the values after the word.
struct MessageSub {
    const char* word;
    std::vector<MessageArg> args;
    std::size_t min_args;
};

class MessageTable {
public:
    enum class Dir {
        REQUEST,     // client -> host: acts only on the host (or in single player, run locally)
        HOST_ALL,    // host -> all, all but one or one: applied only from peer 1, never on the host
        ANY,         // any -> all, peer -> peer: accepted from any member
    };
    using Kind = MessageKind;
    using Ref = MessageRef;
    using Arg = MessageArg;
    using Sub = MessageSub;
    struct Row {
        const char* type;
        Dir dir;
        std::vector<Arg> args;
        std::size_t min_args;  // fewer arriving: dropped; the rest are optional
        // When set, the last argument is a word naming one of these events, and the values after it
        // are that event's (all of `args` must come then).
        const std::vector<Sub>* subs = nullptr;
        // A request only a client makes (it acts on the client's copy): the host and a single player
        // do it at once, so one from peer 1 is refused.
        bool clients_only = false;
    };
    using Field = game::Field;
    using Fields = game::Fields;

    static const std::vector<Row>& rows();
    static const Row* find(std::string_view type);
    // True when every argument present fits its row and there are no fewer than `min_args`.
    static bool fits(const Row& row, const eng::Array& args);
    static bool fits(const Arg& arg, const eng::Variant& v);
    // The event that arriving values name, when the row carries events; null when they name none.
    static const Sub* sub_of(const Row& row, const eng::Array& values);
    // The wire's list of a message from its named values: every name is the row's (or its event's),
    // none comes twice, none is missing before a later one or among the required, and each fits its
    // bounds. On failure `out` is unspecified and `why` says which field broke the row.
    static bool compose(const Row& row, const Fields& fields, eng::Array& out, std::string& why);
    // The position of the named argument; a name the row does not have is a fault of the caller.
    static std::size_t index(const std::vector<Arg>& args, std::string_view name);
};

}  // namespace game
