// The RLP encoder against the programs' decoder, and the RLP and PIC file layouts.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "machine/display.h"
#include "runtime/rlp.h"
#include "tests/support/display_access.h"
#include "tools/formats/picture_files.h"

namespace {

// Tests that turn pictures of 64000 bytes into RLP streams, RLP files and PIC files and check the
// result byte by byte. Patterns made from the pixel index are encoded, the stream is walked by a
// small independent parser, and then the runtime's decoder draws it on a display window whose
// contents are compared with the source. Other tests fix exact stream sizes, the file offsets and
// the size limit. The decoding tests share the one global display, so each decode resets it and
// fills it again first.
constexpr std::size_t ScreenPixels = 64000;

// The first four values index the tally that code_kinds returns; KindCount has to stay last
// because it gives the array its size.
enum Kind { LongLiteral, LongFill, ShortLiteral, ShortFill, KindCount };

// Walks a stream as the format describes it, counting each code kind; fails the test on
// an invalid code byte, a count of 0 or a stream that does not end where its end code is.
std::array<int, KindCount> code_kinds(const std::vector<std::uint8_t>& s) {
    // The checks here don't stop the walk, so a bad count is reported and parsing goes on from
    // wherever that count leads.
    std::array<int, KindCount> kinds{};
    std::size_t i = 0;
    while (i < s.size()) {
        const std::uint8_t code = s[i];
        // Long literal: the code, a 16-bit count with the low byte first, then that many pixels.
        // Its step is therefore 3 plus the count, so pixel values that look like codes are jumped
        // over.
        if (code == 0x00) {
            EXPECT_LE(i + 3, s.size());
            const int count = s[i + 1] | (s[i + 2] << 8);
            EXPECT_NE(count, 0) << "at " << i;
            ++kinds[LongLiteral];
            i += 3 + static_cast<std::size_t>(count);
        } else if (code == 0x01) {
            // In a long fill the colour sits between the code and the count, so the count starts
            // at offset 2 and the whole code takes 4 bytes.
            const int count = s[i + 2] | (s[i + 3] << 8);
            EXPECT_NE(count, 0) << "at " << i;
            ++kinds[LongFill];
            i += 4;
        } else if (code == 0x03) {
            EXPECT_NE(s[i + 1], 0) << "at " << i;
            ++kinds[ShortLiteral];
            i += 2 + s[i + 1];
        } else if (code > 0x10) {
            // The code byte carries the run length itself, as the amount above 0x10: 0x11 is one
            // pixel and 0xFF is 239. A count of 0 can't be written this way, so there is nothing
            // to check.
            ++kinds[ShortFill];
            i += 2;
        } else if (code == 0x04) {
            EXPECT_EQ(i + 1, s.size()) << "the end code is not the last byte";
            return kinds;
        } else {
            ADD_FAILURE() << "invalid code byte " << int(code) << " at " << i;
            return kinds;
        }
    }
    // Reached when the bytes run out, or when a literal's count jumps past the end of the stream.
    ADD_FAILURE() << "no end code";
    return kinds;
}

// Mixes the index into a value that looks random but is the same on every run, so a failure can be
// repeated. Callers keep the low byte only.
std::uint32_t noise(std::uint32_t i) {
    i ^= i >> 16;
    i *= 0x7FEB352Du;
    i ^= i >> 15;
    i *= 0x846CA68Bu;
    return i ^ (i >> 16);
}

using Maker = std::function<std::uint8_t(std::size_t)>;

std::vector<std::uint8_t> make_pixels(const Maker& at) {
    std::vector<std::uint8_t> pixels(ScreenPixels);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = at(i);
    return pixels;
}

// A picture with a bit of everything: flat sky, long noise, short runs, single pixels.
std::vector<std::uint8_t> mixed_picture() {
    return make_pixels([](std::size_t i) -> std::uint8_t {
        const std::size_t y = i / 320, x = i % 320;
        // Rows 0 to 39 are 12800 equal pixels, far past the 239 a short fill can hold.
        if (y < 40) return 7;                                                  // one long fill
        if (y < 50) return static_cast<std::uint8_t>(noise(static_cast<std::uint32_t>(i)));  // long literal
        // The value steps every 9 columns, which gives runs of 9, with a last run of 5 at the
        // right edge since 35 * 9 = 315.
        if (y < 120) return static_cast<std::uint8_t>(x / 9 + y);              // short fills
        // Each 40 columns hold 30 noisy pixels and then 10 of colour 3; the flat part breaks the
        // noise into pieces short enough for short literals.
        if (y < 160) return static_cast<std::uint8_t>((x % 40) < 30 ? noise(static_cast<std::uint32_t>(i)) : 3);  // short literals
        return static_cast<std::uint8_t>((x * 7 + y * 3) % 5 == 0 ? 200 : 9);  // dotted
    });
}

// Decodes through the programs' own decoder onto a display window that starts as garbage.
std::vector<std::uint8_t> decode(const std::vector<std::uint8_t>& stream, runtime::RlpDecode& result) {
    machine::reset_display();
    auto& window = test_support::window_for_tests();
    // A pixel the decoder never writes keeps its garbage and shows up as a difference. The offset
    // of 99 keeps this garbage from being equal to the "noise" pattern, which uses the plain
    // index.
    for (std::size_t i = 0; i < window.size(); ++i) window[i] = static_cast<std::uint8_t>(noise(static_cast<std::uint32_t>(i + 99)));
    result = runtime::decode_rlp(stream);
    return {window.begin(), window.begin() + ScreenPixels};
}

struct Pattern {
    const char* name;
    Maker at;
};

TEST(RlpEncoder, RoundTripsThroughTheDecoder) {
    // The "code-like values" pattern runs through 0 to 16 and so contains the bytes 0x00, 0x01,
    // 0x03 and 0x04 as pixels, which must be taken as data. The "mixed" picture is static because
    // the lambda is called once per pixel and would otherwise build the whole picture 64000 times.
    const std::vector<Pattern> patterns = {
        {"one colour", [](std::size_t) { return std::uint8_t{7}; }},
        {"colour 0", [](std::size_t) { return std::uint8_t{0}; }},
        {"noise", [](std::size_t i) { return static_cast<std::uint8_t>(noise(static_cast<std::uint32_t>(i))); }},
        {"alternating", [](std::size_t i) { return static_cast<std::uint8_t>(i & 1); }},
        {"runs of every length",
         [](std::size_t i) {
             // run lengths 1, 2, ... 400 over and over, each a new colour
             std::size_t k = 0, len = 1;
             // Takes whole runs off the index until it falls inside one. For i = 2: the run of 1
             // leaves i = 1, len = 2, k = 1, and the loop stops, so pixels 1 and 2 share the
             // colour 37.
             while (i >= len) {
                 i -= len;
                 len = len % 400 + 1;
                 ++k;
             }
             return static_cast<std::uint8_t>(k * 37);
         }},
        {"code-like values", [](std::size_t i) { return static_cast<std::uint8_t>((i / 3) % 17); }},
        {"rows", [](std::size_t i) { return static_cast<std::uint8_t>(i / 320); }},
        {"mixed", [](std::size_t i) { static const auto m = mixed_picture(); return m[i]; }},
    };
    for (const Pattern& p : patterns) {
        SCOPED_TRACE(p.name);
        const std::vector<std::uint8_t> pixels = make_pixels(p.at);
        const std::vector<std::uint8_t> stream = tools::encode_rlp_stream(pixels);
        // The tally isn't needed here; the call is made for the checks inside it.
        code_kinds(stream);
        runtime::RlpDecode result{};
        EXPECT_EQ(decode(stream, result), pixels);
        EXPECT_EQ(result.result, runtime::RlpResult::Complete);
        EXPECT_EQ(result.pixels_written, ScreenPixels);
        // The decoder must consume the end code too, and stop there.
        EXPECT_EQ(result.bytes_read, stream.size());
    }
}

// Guards the round trip above: if the picture or the encoder changed so that one kind was no
// longer used, its "mixed" case would quietly cover less.
TEST(RlpEncoder, MixedPictureUsesEveryCodeKind) {
    const std::array<int, KindCount> kinds = code_kinds(tools::encode_rlp_stream(mixed_picture()));
    EXPECT_GT(kinds[LongLiteral], 0);
    EXPECT_GT(kinds[LongFill], 0);
    EXPECT_GT(kinds[ShortLiteral], 0);
    EXPECT_GT(kinds[ShortFill], 0);
}

TEST(RlpEncoder, OneColourScreenIsOneLongFill) {
    const std::vector<std::uint8_t> pixels(ScreenPixels, 7);
    // 64000 is 0xFA00, stored low byte first as 0x00, 0xFA.
    EXPECT_EQ(tools::encode_rlp_stream(pixels), (std::vector<std::uint8_t>{0x01, 7, 0x00, 0xFA, 0x04}));
}

// The shortest form at the boundaries between the kinds: short fills reach 239 pixels,
// short literals 255; past them the long forms (4 and 3 + n bytes) win or tie.
TEST(RlpEncoder, PicksTheShortestFormAtTheLimits) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> pixels;
        std::size_t bytes;  // stream size with the end code
    };
    auto run = [](std::size_t n) { return std::vector<std::uint8_t>(n, 5); };
    auto distinct = [](std::size_t n) {  // no two neighbours alike
        std::vector<std::uint8_t> v(n);
        // Steps of 7 wrapped to a byte always differ from their neighbour, so no fill can pay off.
        for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7);
        return v;
    };
    // At 240 and 478 pixels two short fills cost 4 bytes, the same as one long fill, so only the
    // size is checked and not the form chosen. For 300 distinct pixels one long literal takes 303
    // bytes, against 304 for two short ones.
    const std::vector<Case> cases = {
        {"one pixel", run(1), 2 + 1},
        {"short fill at its longest", run(239), 2 + 1},
        {"one past the short fill", run(240), 4 + 1},
        {"two short fills' worth", run(478), 4 + 1},
        {"three distinct", distinct(3), 2 + 3 + 1},
        {"short literal at its longest", distinct(255), 2 + 255 + 1},
        {"long literal", distinct(300), 3 + 300 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> stream = tools::encode_rlp_stream(c.pixels);
        EXPECT_EQ(stream.size(), c.bytes);
        code_kinds(stream);
    }
}

// How far the byte that shows pixel p lies from offset p in the stream: the smallest |k| with
// stream[p + k] == pixels[p], over every pixel; -1 where some pixel is not within reach.
int worst_ghost_shift(const std::vector<std::uint8_t>& stream, const std::vector<std::uint8_t>& pixels, int reach) {
    int worst = 0;
    for (std::size_t p = 0; p < pixels.size(); ++p) {
        int best = -1;
        // Distances are tried from 0 upwards, so the first match is the smallest one.
        for (int k = 0; k <= reach && best < 0; ++k)
            for (int sign : {1, -1}) {
                // Signed arithmetic lets p - k go below 0 near the start, where the range check
                // rejects it instead of wrapping round.
                const auto at = static_cast<std::ptrdiff_t>(p) + sign * k;
                if (at >= 0 && at < static_cast<std::ptrdiff_t>(stream.size()) && stream[static_cast<std::size_t>(at)] == pixels[p]) best = k;
            }
        if (best < 0) return -1;
        worst = std::max(worst, best);
    }
    return worst;
}

// The stream read as pixels is the picture itself, a few bytes off at most, and within the
// limit; where the picture's runs cannot save enough, it says so and gives no stream.
TEST(RlpEncoder, GhostPackingShowsThePictureWithinTheLimit) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> pixels;
        std::size_t limit;
        bool fits;
    };
    auto noise_with_runs = [](std::vector<std::size_t> runs_at, std::size_t length) {
        // Odd pixels are 1 and even ones 2 to 6, so the base has no runs; 200 occurs nowhere in
        // it, which makes each inserted run exactly as long as asked.
        std::vector<std::uint8_t> v = make_pixels([](std::size_t i) { return static_cast<std::uint8_t>(i % 2 ? 1 : 2 + i % 5); });
        for (std::size_t at : runs_at) std::fill_n(v.begin() + static_cast<std::ptrdiff_t>(at), length, std::uint8_t{200});
        return v;
    };
    std::vector<std::uint8_t> side_by_side = noise_with_runs({1000}, 20);
    std::fill_n(side_by_side.begin() + 1020, 20, std::uint8_t{201});
    // One long literal for the whole screen takes 64004 bytes with its header and end code, so a
    // limit of 64000 needs 4 bytes saved. A run between long literals costs 2 bytes for the fill
    // and 3 for the next header: 9 pixels save 4, three runs of 7 save 6, and runs of 5 save
    // nothing.
    const std::vector<Case> cases = {
        {"one run long enough", noise_with_runs({30000}, 9), ScreenPixels, true},
        {"a long run, cut short", noise_with_runs({100}, 230), ScreenPixels, true},
        {"several short runs", noise_with_runs({500, 9000, 40000}, 7), ScreenPixels, true},
        {"two runs side by side", side_by_side, ScreenPixels - 25, true},
        {"room enough without a fill", noise_with_runs({}, 0), ScreenPixels + 4, true},
        {"no runs at all", noise_with_runs({}, 0), ScreenPixels, false},
        {"runs too short to pay", noise_with_runs({500, 9000}, 5), ScreenPixels, false},
        {"the mixed picture", mixed_picture(), ScreenPixels, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        const std::vector<std::uint8_t> stream = tools::encode_rlp_ghost_stream(c.pixels, c.limit, why);
        if (!c.fits) {
            EXPECT_TRUE(stream.empty());
            EXPECT_NE(why.find("save at most"), std::string::npos) << why;
            continue;
        }
        ASSERT_FALSE(stream.empty()) << why;
        EXPECT_LE(stream.size(), c.limit);
        runtime::RlpDecode result{};
        EXPECT_EQ(decode(stream, result), c.pixels);
        EXPECT_EQ(result.result, runtime::RlpResult::Complete);
        const int shift = worst_ghost_shift(stream, c.pixels, 40);
        EXPECT_GE(shift, 0);
        // The literal header shifts the picture by 3, and each byte to be saved below 64004 allows
        // one more: 7 for a limit of 64000 and 32 for 63975. The search reach of 40 lies above the
        // largest of these.
        EXPECT_LE(shift, 3 + static_cast<int>(ScreenPixels + 4 - std::min(c.limit, ScreenPixels + 4)));
    }
}

TEST(RlpFile, LaysOutLeadPaletteBlockAndStream) {
    const std::vector<std::uint8_t> pixels = mixed_picture();
    std::array<std::uint8_t, 768> palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i % 64);
    const std::vector<std::uint8_t> file = tools::make_rlp_file(pixels, palette);
    const std::vector<std::uint8_t> stream = tools::encode_rlp_stream(pixels);
    // Two lead bytes, then a palette block of 3 bytes and 768 colour values: the palette starts at
    // 5 and the stream at 773. This stops the test on a wrong size, before the comparisons below
    // could read past the end.
    ASSERT_EQ(file.size(), 2 + 771 + stream.size());
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), file.begin() + 5));
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), file.begin() + 773));
}

// The programs stage one WorkBuffer of the stream, so a stream one byte longer loses its end.
TEST(RlpFile, FitsWhenTheWholeStreamIsStaged) {
    struct Case {
        std::size_t file_bytes;
        bool fits;
    };
    // 773 is everything ahead of the stream, so 772 bytes can't even hold that part. The contents
    // are the same zeros throughout; only the size differs.
    for (Case c : {Case{773 + 64000, true}, Case{773 + 64001, false}, Case{773 + 5, true}, Case{772, false}}) {
        const std::vector<std::uint8_t> file(c.file_bytes, 0);
        EXPECT_EQ(tools::rlp_stream_fits(file), c.fits) << c.file_bytes << " bytes";
    }
}

TEST(PicFile, PixelsThenAnOptionalPaletteBlock) {
    const std::vector<std::uint8_t> pixels = mixed_picture();
    std::array<std::uint8_t, 768> palette{};
    palette.fill(33);
    const std::vector<std::uint8_t> bare = tools::make_pic_file(pixels, nullptr);
    EXPECT_EQ(bare, pixels);
    const std::vector<std::uint8_t> with = tools::make_pic_file(pixels, &palette);
    // 64000 pixels and the 771-byte palette block, whose 3 leading bytes put the colours at 64003.
    ASSERT_EQ(with.size(), 64771u);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), with.begin()));
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), with.begin() + 64003));
}

TEST(Files, WriteThenReadGivesTheBytesBack) {
    // The process id keeps test runs going on at the same time from sharing a file.
    const auto path = std::filesystem::temp_directory_path() / ("picture_files_test_" + std::to_string(::getpid()));
    // Zero, 0x1A and the CR LF pair are bytes that text handling could cut off or translate; they
    // must pass unchanged.
    const std::vector<std::uint8_t> bytes = {0, 1, 2, 0xFF, 0x1A, 0x0D, 0x0A};
    ASSERT_TRUE(tools::write_file(path.string(), bytes));
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(tools::read_file(path.string(), back));
    EXPECT_EQ(back, bytes);
    std::filesystem::remove(path);
    EXPECT_FALSE(tools::read_file(path.string(), back));
}

}  // namespace
