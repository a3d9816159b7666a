// Decoding hostile-sized inputs: a 4 MiB game message (map, list, text), and the same map as a
// settings line and as JSON. Reports time and the peak heap held during one decode.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/io/config_file.h"
#include "engine/io/json.h"
#include "engine/io/message_codec.h"

namespace {
// Bytes now held in blocks from operator new, and the highest such total since run() last reset
// it. They are atomic because the replaced operators serve every thread of the process.
std::atomic<size_t> g_live{0}, g_peak{0};

// Counts the block's usable size, not the requested one: operator delete has only the pointer and
// must subtract the same figure.
void note_alloc(void* p) {
    if (!p) return;
    size_t now = g_live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
    size_t peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads `peak`, so the loop ends once this total is stored or another
    // thread has stored a higher one.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}
}  // namespace

// The counting operators pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
    // new must return a non-null pointer even for size 0, while malloc(0) may return null, which
    // the next line would take for exhausted memory.
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    note_alloc(p);
    return p;
}
void operator delete(void* p) noexcept {
    // The size has to be read before free(), after which the pointer is no longer valid.
    if (p) g_live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

using eng::MessageCodec;

void put_u32(std::vector<uint8_t>& b, uint32_t v) {
    // Lowest byte first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> header(uint32_t count) {
    std::vector<uint8_t> b{1, 'x'};
    put_u32(b, count);
    return b;
}

// A message of one container (tag) of `bytes` size holding as many items as the value limit allows;
// `item` writes item i with `len` bytes of its own.
template <class Item>
std::vector<uint8_t> container_message(size_t bytes, uint8_t tag, Item item) {
    // One value of the limit is left for the container itself. `bytes` must be at least 16, or n
    // is 0 and the next line divides by it.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(MessageCodec::MAX_VALUES - 1, bytes / 16));
    // The 5 covers a 4-byte length and one tag byte per item. With 65536 bytes and 4096 items,
    // 65520 / 4096 - 5 gives 10, so an item takes 15 bytes.
    const size_t len = (bytes - 16) / n - 5;
    std::vector<uint8_t> b = header(1);
    b.push_back(tag);
    put_u32(b, n);
    for (uint32_t i = 0; i < n; ++i) item(b, i, len);
    return b;
}

// Distinct keys, each with a nil.
std::vector<uint8_t> map_message(size_t bytes) {
    return container_message(bytes, 9, [](std::vector<uint8_t>& b, uint32_t i, size_t len) {
        char key[64];
        // Zero padding gives every key the same length. `len` has to stay below 64 for the digits
        // and the terminator to fit.
        std::snprintf(key, sizeof key, "%0*u", static_cast<int>(len), i);
        put_u32(b, static_cast<uint32_t>(len));
        b.insert(b.end(), key, key + len);
        b.push_back(0);
    });
}

// Short texts.
std::vector<uint8_t> list_message(size_t bytes) {
    return container_message(bytes, 8, [](std::vector<uint8_t>& b, uint32_t, size_t len) {
        b.push_back(4);
        put_u32(b, static_cast<uint32_t>(len));
        b.insert(b.end(), len, 'a');
    });
}

std::vector<uint8_t> text_message(size_t bytes) {
    std::vector<uint8_t> b = header(1);
    b.push_back(4);
    // The prefix is 11 bytes (6 of header, the tag, the length), so the message ends 5 bytes short
    // of `bytes`.
    put_u32(b, static_cast<uint32_t>(bytes - 16));
    b.insert(b.end(), bytes - 16, 'a');
    return b;
}

// {"000001": 0, ...} filling `bytes`, for the settings file and JSON.
std::string map_text(size_t bytes) {
    std::string s = "{";
    char entry[64];
    // An entry is at most 15 characters while i has up to eight digits, so the 32 spare bytes also
    // cover the closing brace.
    for (unsigned i = 0; s.size() + 32 < bytes; ++i) {
        std::snprintf(entry, sizeof entry, "%s\"%08u\": 0", i ? ", " : "", i);
        s += entry;
    }
    return s + "}";
}

template <class Decode>
void run(benchmark::State& st, size_t input_bytes, Decode decode) {
    size_t peak = 0;
    for (auto _ : st) {
        // Memory held before the decode, such as the input itself, is subtracted, and resetting
        // the peak gives each iteration its own high-water mark.
        size_t base = g_live.load();
        g_peak.store(base);
        decode();
        peak = std::max(peak, g_peak.load() - base);
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * input_bytes));
    st.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
}

void decode_message(benchmark::State& st, const std::vector<uint8_t>& msg) {
    // `word` and `values` live inside the lambda, so their memory is released before the next
    // iteration takes its base; the measured time includes that release.
    run(st, msg.size(), [&] {
        std::string word;
        eng::Array values;
        // Without this, an input that is refused early would pass for a very fast decode.
        if (!MessageCodec::decode(msg, word, values)) st.SkipWithError("rejected");
        benchmark::DoNotOptimize(values);
    });
}

void BM_DecodeMap(benchmark::State& st) { decode_message(st, map_message(static_cast<size_t>(st.range(0)))); }
void BM_DecodeList(benchmark::State& st) { decode_message(st, list_message(static_cast<size_t>(st.range(0)))); }
void BM_DecodeText(benchmark::State& st) { decode_message(st, text_message(static_cast<size_t>(st.range(0)))); }

void BM_SettingsMapLine(benchmark::State& st) {
    const std::string text = "[settings]\nbig=" + map_text(static_cast<size_t>(st.range(0))) + "\n";
    run(st, text.size(), [&] {
        eng::ConfigFile cfg;
        cfg.parse(text);
        if (!cfg.has_section_key("settings", "big")) st.SkipWithError("rejected");
    });
}

void BM_JsonMap(benchmark::State& st) {
    const std::string text = map_text(static_cast<size_t>(st.range(0)));
    run(st, text.size(), [&] {
        auto v = eng::parse_json_variant(text);
        if (!v) st.SkipWithError("rejected");
        benchmark::DoNotOptimize(v);
    });
}

constexpr int64_t KIB = 1024, MIB = 1024 * 1024;
// Starts with an arrow because it is pasted straight after BENCHMARK(...). The sizes are in bytes
// and reach the functions through range(0).
#define SIZES ->Arg(64 * KIB)->Arg(256 * KIB)->Arg(4 * MIB)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_DecodeMap) SIZES;
BENCHMARK(BM_DecodeList) SIZES;
BENCHMARK(BM_DecodeText) SIZES;
BENCHMARK(BM_SettingsMapLine) SIZES;
BENCHMARK(BM_JsonMap) SIZES;

}  // namespace

BENCHMARK_MAIN();
