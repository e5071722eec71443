// The operation trace, one JSON object per line, for tests and comparisons between runs.
#include "machine/trace.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <memory>
#include <vector>

#include "machine/clock.h"
#include "machine/display.h"
#include "machine/display_change.h"
#include "machine/kit.h"
#include "machine/stop.h"
#include "os/files.h"

namespace machine {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
std::unique_ptr<std::FILE, FileCloser> g_trace;
bool g_trace_failed = false;
int g_trace_error = 0;  // errno of the first write that failed
// The trace goes to its place as it is written, so that a run killed at any point has left
// its lines there; a trace that failed is removed, when it is a file of its own, so that no
// cut one is taken for whole.
std::string g_trace_path;
os::FileId g_trace_file;
bool g_trace_regular = false;

void note_failure() {
    if (!g_trace_failed) g_trace_error = errno;
    g_trace_failed = true;
}

constexpr std::uint64_t FnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t FnvPrime = 0x100000001b3ull;

// The hash goes a byte at a time, each step waiting for the one before, and most lines find
// a memory as the line before left it: each memory's hash is kept with the count of its
// changing writes it was made at, and made again only when the count has moved. A memory that
// changed often comes back to a picture hashed before (a scroll's pages shown in turn, a flash
// and back): the last few pictures hashed are kept with their hashes, and one found among them
// byte for byte costs a comparison, a fraction of the hash.
constexpr std::size_t KeptPictures = 8;
struct KeptPicture {
    std::vector<std::uint8_t> bytes;
    std::uint64_t hash = 0;
};
struct KeptHash {
    std::uint64_t changes = 0;
    std::uint64_t hash = 0;
    bool known = false;
    std::array<KeptPicture, KeptPictures> pictures;
    std::size_t next = 0;  // the picture replaced next, the one hashed longest ago
};
KeptHash g_screen_hash;
KeptHash g_dac_hash;
KeptHash g_text_hash;

std::uint64_t kept_hash(KeptHash& kept, std::uint64_t changes, const std::uint8_t* bytes, std::size_t count) {
    if (kept.known && kept.changes == changes) return kept.hash;
    kept.changes = changes;
    kept.known = true;
    // The one before the latest first: a memory that changed is most often as it was a line
    // or two before, and seldom as it was at the last hash, since a write changed it since.
    for (std::size_t look = 0; look < KeptPictures; ++look) {
        const std::size_t back = look + 1 < KeptPictures ? look + 2 : 1;
        const KeptPicture& p = kept.pictures[(kept.next + KeptPictures - back) % KeptPictures];
        if (p.bytes.size() == count && std::memcmp(p.bytes.data(), bytes, count) == 0) return kept.hash = p.hash;
    }
    kept.hash = fnv1a64(bytes, count);
    KeptPicture& p = kept.pictures[kept.next];
    p.bytes.assign(bytes, bytes + count);
    p.hash = kept.hash;
    kept.next = (kept.next + 1) % KeptPictures;
    return kept.hash;
}

void write_escaped(std::FILE* f, std::string_view s) {
    std::fputc('"', f);
    for (char c : s) {
        if (c == '"' || c == '\\') {
            std::fputc('\\', f);
            std::fputc(c, f);
        } else if (static_cast<unsigned char>(c) < 0x20) {
            std::fprintf(f, "\\u%04x", static_cast<unsigned char>(c));
        } else {
            std::fputc(c, f);
        }
    }
    std::fputc('"', f);
}

// Everything but the argument and the exit code: time, position, operation, display state.
void write_line(std::string_view op, const std::string_view* text_arg, const long* number_arg,
                const int* code, const char* signal) {
    std::FILE* f = g_trace.get();
    // A skip leaves no lines: the trace goes on at the scene skipped to as a full run's does.
    if (!f || skipping()) return;
    std::fprintf(f, "{\"t_us\":%llu,\"pos\":%u,\"op\":", static_cast<unsigned long long>(now_us()),
                 static_cast<unsigned>(kit_position_uncharged()));
    write_escaped(f, op);
    if (text_arg) {
        std::fputs(",\"arg\":", f);
        write_escaped(f, *text_arg);
    } else if (number_arg) {
        std::fprintf(f, ",\"arg\":%ld", *number_arg);
    }
    bool text_mode = video_mode() == VideoMode::Text;
    std::fprintf(f, ",\"mode\":%d", text_mode ? 3 : 19);
    std::fprintf(f, ",\"screen\":\"%016llx\"",
                 static_cast<unsigned long long>(
                     kept_hash(g_screen_hash, screen_changes(), window_view().data(), ScreenBytes)));
    std::fprintf(f, ",\"dac\":\"%016llx\"",
                 static_cast<unsigned long long>(kept_hash(g_dac_hash, dac_changes(), dac_view().data(), PaletteBytes)));
    if (text_mode) {
        std::fprintf(f, ",\"text\":\"%016llx\"",
                     static_cast<unsigned long long>(kept_hash(g_text_hash, text_changes(), text_view().data(), TextBytes)));
        std::fprintf(f, ",\"cursor\":[%u,%u]", cursor().row, cursor().column);
    }
    if (code) std::fprintf(f, ",\"code\":%d", *code);
    if (signal) {
        std::fputs(",\"signal\":", f);
        write_escaped(f, signal);
    }
    std::fputs("}\n", f);
    // A line is some 150 bytes and a run traces a few hundred: flushing each costs nothing
    // and leaves no half line behind when the program is killed.
    if (std::fflush(f) != 0 || std::ferror(f)) note_failure();
}

}  // namespace

std::uint64_t fnv1a64(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t h = FnvOffset;
    for (std::size_t i = 0; i < count; ++i) {
        h ^= bytes[i];
        h *= FnvPrime;
    }
    return h;
}

bool trace_open(const std::string& path) {
    g_trace_failed = false;
    g_trace_error = 0;
    // Nothing kept from a trace before: a test may have set the memories directly between.
    g_screen_hash = g_dac_hash = g_text_hash = KeptHash{};
    // Binary: one "\n" a line on every system, so that traces compare byte for byte.
    g_trace.reset(os::open_file(path, "wb"));
    if (!g_trace) g_trace_error = errno;
    g_trace_path = path;
    g_trace_regular = g_trace && os::regular_file_id(g_trace.get(), g_trace_file);
    return g_trace != nullptr;
}

bool trace_close() {
    std::FILE* f = g_trace.release();
    if (f == nullptr) return !g_trace_failed;
    if (std::fclose(f) != 0) note_failure();
    const bool whole = !g_trace_failed;
    os::FileId now;
    if (!whole && g_trace_regular && os::own_regular_file_id(g_trace_path, now) && now == g_trace_file)
        os::remove_file(g_trace_path);
    g_trace_regular = false;
    g_trace_failed = false;
    return whole;
}

int trace_error() { return g_trace_error; }
bool tracing() { return g_trace != nullptr; }

void trace(std::string_view op) { write_line(op, nullptr, nullptr, nullptr, nullptr); }
void trace(std::string_view op, std::string_view arg) { write_line(op, &arg, nullptr, nullptr, nullptr); }
void trace(std::string_view op, long arg) { write_line(op, nullptr, &arg, nullptr, nullptr); }
void trace_exit(int code, const char* signal) { write_line("exit", nullptr, nullptr, &code, signal); }

}  // namespace machine
