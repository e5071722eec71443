// The RLP encoder and the writers of RLP and PIC picture files.
#include "tools/formats/picture_files.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "runtime/rlp.h"

namespace tools {

namespace {

constexpr std::uint8_t LongLiteralCode = 0x00;
constexpr std::uint8_t LongFillCode = 0x01;
constexpr std::uint8_t ShortLiteralCode = 0x03;
constexpr std::uint8_t EndCode = 0x04;
constexpr int ShortFillBias = 0x10;  // a short fill's code byte is its length plus this
constexpr std::size_t ShortFillMax = 0xFF - ShortFillBias;  // 239
constexpr std::size_t ShortLiteralMax = 0xFF;
constexpr std::size_t LongCountMax = 0xFFFF;
// Bytes each code takes apart from the pixels it carries.
constexpr std::uint32_t ShortFillBytes = 2;
constexpr std::uint32_t LongFillBytes = 4;
constexpr std::uint32_t ShortLiteralOverhead = 2;
constexpr std::uint32_t LongLiteralOverhead = 3;


enum class Kind : std::uint8_t { ShortFill, LongFill, ShortLiteral, LongLiteral };

struct Step {
    std::uint32_t cost = std::numeric_limits<std::uint32_t>::max();
    Kind kind = Kind::ShortLiteral;
    std::uint32_t length = 0;
};

void put16(std::vector<std::uint8_t>& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

}  // namespace

// A shortest parse, found backwards from the end: best[i] is the cheapest coding of the
// pixels from i on. Fills are tried at every length a short fill can take and at the whole
// run; literals at every short length, and as one long literal to wherever the rest codes
// cheapest, which a running minimum over the suffix finds in constant time.
std::vector<std::uint8_t> encode_rlp_stream(std::span<const std::uint8_t> pixels) {
    const std::size_t n = pixels.size();
    std::vector<Step> best(n + 1);
    best[n].cost = 0;
    std::vector<std::uint32_t> run(n + 1, 0);  // equal pixels from i on
    for (std::size_t i = n; i-- > 0;)
        run[i] = (i + 1 < n && pixels[i + 1] == pixels[i]) ? run[i + 1] + 1 : 1;

    // min over j > i of (best[j].cost + j), and where it is, for the long literal
    std::uint64_t suffix_min = std::numeric_limits<std::uint64_t>::max();
    std::size_t suffix_at = n;
    auto consider_suffix = [&](std::size_t j) {
        const std::uint64_t v = static_cast<std::uint64_t>(best[j].cost) + j;
        if (v < suffix_min) {
            suffix_min = v;
            suffix_at = j;
        }
    };
    consider_suffix(n);
    for (std::size_t i = n; i-- > 0;) {
        Step s;
        auto offer = [&](Kind kind, std::size_t length, std::uint32_t cost) {
            if (cost < s.cost) s = Step{cost, kind, static_cast<std::uint32_t>(length)};
        };
        const std::size_t fill_run = std::min<std::size_t>(run[i], LongCountMax);
        for (std::size_t len = 1; len <= std::min(fill_run, ShortFillMax); ++len)
            offer(Kind::ShortFill, len, ShortFillBytes + best[i + len].cost);
        offer(Kind::LongFill, fill_run, LongFillBytes + best[i + fill_run].cost);
        for (std::size_t len = 1; len <= std::min(n - i, ShortLiteralMax); ++len)
            offer(Kind::ShortLiteral, len, ShortLiteralOverhead + static_cast<std::uint32_t>(len) + best[i + len].cost);
        if (suffix_at - i <= LongCountMax)
            offer(Kind::LongLiteral, suffix_at - i, static_cast<std::uint32_t>(LongLiteralOverhead + suffix_min - i));
        best[i] = s;
        consider_suffix(i);
    }

    std::vector<std::uint8_t> out;
    out.reserve(best[0].cost + 1);
    for (std::size_t i = 0; i < n;) {
        const Step& s = best[i];
        switch (s.kind) {
            case Kind::ShortFill:
                out.push_back(static_cast<std::uint8_t>(ShortFillBias + s.length));
                out.push_back(pixels[i]);
                break;
            case Kind::LongFill:
                out.push_back(LongFillCode);
                out.push_back(pixels[i]);
                put16(out, s.length);
                break;
            case Kind::ShortLiteral:
                out.push_back(ShortLiteralCode);
                out.push_back(static_cast<std::uint8_t>(s.length));
                out.insert(out.end(), pixels.begin() + static_cast<std::ptrdiff_t>(i),
                           pixels.begin() + static_cast<std::ptrdiff_t>(i + s.length));
                break;
            case Kind::LongLiteral:
                out.push_back(LongLiteralCode);
                put16(out, s.length);
                out.insert(out.end(), pixels.begin() + static_cast<std::ptrdiff_t>(i),
                           pixels.begin() + static_cast<std::ptrdiff_t>(i + s.length));
                break;
        }
        i += s.length;
    }
    out.push_back(EndCode);
    return out;
}

// The stream is the long literal's 3 bytes, the pixels and the end code: 4 bytes over the
// pixels' count. A fill of k equal pixels in the middle of it takes 2 bytes (a short fill) and
// the literal that goes on after it 3, so it saves k - 5. The fills are cut from the longest
// runs, each no longer than the saving still wanted asks, and the offset of every pixel moves
// by no more than the bytes the stream must lose. Long runs are taken first: fewer breaks.
std::vector<std::uint8_t> encode_rlp_ghost_stream(std::span<const std::uint8_t> pixels, std::size_t limit,
                                                  std::string& why) {
    constexpr std::size_t BreakBytes = ShortFillBytes + LongLiteralOverhead;  // 5
    const std::size_t n = pixels.size();
    const std::size_t whole = n + LongLiteralOverhead + 1;
    if (n == 0 || n > LongCountMax) {
        why = "a ghost packing takes 1 to " + std::to_string(LongCountMax) + " pixels, not " + std::to_string(n);
        return {};
    }
    std::size_t wanted = whole > limit ? whole - limit : 0;

    struct Run {
        std::size_t at, length;
    };
    std::vector<Run> runs;
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        while (j < n && pixels[j] == pixels[i]) ++j;
        // Only runs that save a byte, and not at the very start or end, where a fill would
        // need no literal after it or before it and the arithmetic above would not hold.
        if (j - i > BreakBytes && i > 0 && j < n) runs.push_back({i, std::min(j - i, ShortFillMax)});
        i = j;
    }
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.length > b.length; });
    std::vector<Run> fills;
    std::size_t available = 0;
    for (const Run& r : runs) available += r.length - BreakBytes;
    for (const Run& r : runs) {
        if (wanted == 0) break;
        const std::size_t length = std::min(r.length, wanted + BreakBytes);
        fills.push_back({r.at, length});
        wanted -= length - BreakBytes;
    }
    if (wanted > 0) {
        why = "a stream that shows the picture takes " + std::to_string(whole) + " bytes, the limit is " +
              std::to_string(limit) + ", and the picture's runs of equal pixels save at most " + std::to_string(available);
        return {};
    }
    std::sort(fills.begin(), fills.end(), [](const Run& a, const Run& b) { return a.at < b.at; });

    std::vector<std::uint8_t> out;
    out.reserve(whole);
    auto literal = [&](std::size_t from, std::size_t to) {
        out.push_back(LongLiteralCode);
        put16(out, to - from);
        out.insert(out.end(), pixels.begin() + static_cast<std::ptrdiff_t>(from), pixels.begin() + static_cast<std::ptrdiff_t>(to));
    };
    std::size_t at = 0;
    for (const Run& f : fills) {
        // Two runs side by side may both be cut whole: no literal between them, a count of 0
        // being no code the reader takes.
        if (f.at > at) literal(at, f.at);
        out.push_back(static_cast<std::uint8_t>(ShortFillBias + f.length));
        out.push_back(pixels[f.at]);
        at = f.at + f.length;
    }
    literal(at, n);
    out.push_back(EndCode);
    return out;
}

std::vector<std::uint8_t> make_rlp_file(std::span<const std::uint8_t> pixels,
                                        const std::array<std::uint8_t, 768>& palette6, RlpPacking packing,
                                        std::string& why) {
    // The reader skips the leading bytes and the palette block's lead; zeros say nothing.
    std::vector<std::uint8_t> out(runtime::RlpLeadingBytes + runtime::PaletteLead, 0);
    out.insert(out.end(), palette6.begin(), palette6.end());
    std::vector<std::uint8_t> stream;
    if (packing == RlpPacking::Ghost) stream = encode_rlp_ghost_stream(pixels, runtime::RlpStagedMax, why);
    if (stream.empty()) stream = encode_rlp_stream(pixels);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

std::vector<std::uint8_t> make_rlp_file(std::span<const std::uint8_t> pixels,
                                        const std::array<std::uint8_t, 768>& palette6, RlpPacking packing) {
    std::string why;
    return make_rlp_file(pixels, palette6, packing, why);
}

std::vector<std::uint8_t> make_pic_file(std::span<const std::uint8_t> pixels,
                                        const std::array<std::uint8_t, 768>* palette6) {
    std::vector<std::uint8_t> out(pixels.begin(), pixels.end());
    if (palette6) {
        out.insert(out.end(), runtime::PaletteLead, 0);
        out.insert(out.end(), palette6->begin(), palette6->end());
    }
    return out;
}

bool rlp_stream_fits(std::span<const std::uint8_t> rlp_file) {
    return rlp_file.size() >= runtime::RlpStreamOffset && rlp_file.size() - runtime::RlpStreamOffset <= runtime::RlpStagedMax;
}

bool write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

}  // namespace tools
