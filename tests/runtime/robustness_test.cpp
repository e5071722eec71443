// Whatever a data file holds, the loaders stay within what they have and where they write.
#include <random>

#include "fixture.h"
#include "machine/module_player.h"
#include "runtime/font.h"
#include "runtime/rlp.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class RobustnessTest : public runtime_test::DataFolderTest {};

// Random bytes, with a bias towards the code bytes and small counts the formats use.
Bytes noise(std::mt19937& rng, std::size_t n) {
    Bytes b(n);
    std::uniform_int_distribution<int> byte(0, 255), pick(0, 3);
    for (auto& v : b) v = static_cast<std::uint8_t>(pick(rng) == 0 ? byte(rng) % 6 : byte(rng));
    return b;
}

TEST_F(RobustnessTest, RandomRlpStreamsNeverLeaveTheScreenOrTheStagedBytes) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 3000; ++round) {
        test_support::window_for_tests().fill(0xAB);
        const Bytes stream = noise(rng, 1 + rng() % 3000);
        auto decoded = runtime::decode_rlp(stream);
        ASSERT_LE(decoded.pixels_written, 64000u);
        ASSERT_LE(decoded.bytes_read, stream.size());
        ASSERT_EQ(machine::window_view()[64000], 0xAB) << "round " << round;
    }
}

TEST_F(RobustnessTest, RandomFontFilesDrawWithoutReadingPastTheLoadedBytes) {
    // A marker that the loaded bytes never hold fills the file past what is loaded and the
    // WorkBuffer past where the font goes: none of it may reach the screen.
    constexpr std::uint8_t Marker = 0xEE;
    constexpr std::size_t Loaded = 9216;  // the font file's bytes that are loaded
    constexpr char Text[] = "A VU`RMA OKTEL` MUZA`K PLE`JER BY: `";
    std::mt19937 rng(99);
    int drawn = 0;
    for (int round = 0; round < 200; ++round) {
        Bytes file = noise(rng, Loaded + rng() % 1000);
        // Half the rounds a table inside the loaded bytes whose glyphs lie anywhere: random
        // bytes alone seldom give a table that the text finds.
        if (round % 2 == 0) {
            const std::size_t n = rng() % 8000;
            file[7] = static_cast<std::uint8_t>(n), file[8] = static_cast<std::uint8_t>(n >> 8);
            const std::size_t table = n + 9 + 771;
            file[table - 1] = static_cast<std::uint8_t>(1 + rng() % 20);
            for (std::size_t e = table, c = 0; e + 4 <= Loaded && c < sizeof Text - 1; e += 4, ++c) {
                file[e] = static_cast<std::uint8_t>(Text[c]);
                file[e + 3] = static_cast<std::uint8_t>(1 + rng() % 40);
            }
        }
        for (std::size_t i = 0; i < file.size(); ++i)
            if (i >= Loaded || file[i] == Marker) file[i] = i >= Loaded ? Marker : 0;
        write("intro.fnt", file);
        test_support::window_for_tests().fill(0);
        std::fill(runtime::work_buffer.begin(), runtime::work_buffer.end(), std::uint8_t{0});
        std::fill(runtime::work_buffer.begin() + Loaded, runtime::work_buffer.end(), Marker);
        runtime::load_font();
        runtime::draw_text(Text, runtime::pen_at(10, 100));
        const auto& screen = machine::window_view();
        ASSERT_EQ(std::count(screen.begin(), screen.begin() + 64000, Marker), 0) << "round " << round;
        drawn += std::count(screen.begin(), screen.begin() + 64000, 0) < 64000;
    }
    EXPECT_GT(drawn, 100) << "most rounds draw something";
}

TEST_F(RobustnessTest, RandomModulesAreRefusedOrPlayed) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        Bytes b = noise(rng, 1084 + rng() % 4000);
        if (round % 2 == 0) {
            b[1080] = 'M', b[1081] = '.', b[1082] = 'K', b[1083] = '.';
            b[950] = static_cast<std::uint8_t>(1 + rng() % 4);  // a short song of few patterns
            for (int i = 952; i < 952 + 128; ++i) b[i] = 0;
        }
        std::string why;
        auto player = machine::ModulePlayer::open(b, 44100, why);
        if (!player) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        std::vector<std::int16_t> out(2 * 4096);
        player->render(out.data(), 4096);
        EXPECT_EQ(player->frames_rendered(), 4096u);
    }
}

}  // namespace
