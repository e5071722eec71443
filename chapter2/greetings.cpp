// The greetings scroller: each line is drawn at the bottom and pushed up the Screen.
#include "chapter2/greetings.h"

#include <cstdint>

#include "machine/display.h"
#include "machine/trace.h"
#include "runtime/font.h"

namespace chapter2 {

namespace {

// The lines, each ended by its zero; blank lines are spaces, which the font draws. A ` sets
// an accent over the letter before it, 15 rows up, where its rectangle blanks whatever the
// line above has there: each accented name follows one too short to reach under its accent.
// The "Q" after the last line ends the table, so no line may begin with that letter.
constexpr char Greetings[] =
    "GREETINGS FLYING TO:\0"
    "    \0"
    "    \0"
    "KEKSZ VA`R\0"
    "KVARC BRIGAD\0"
    "PIXEL PAPRIKA\0"
    "ZOMBYTE CREW\0"
    "RASTER HUSZAR\0"
    "KAPOR PATROL\0"
    "NULLPOINTER KFT\0"
    "MODEM BARONS\0"
    "TAPIOKA SYSTEMS\0"
    " \0"
    " \0"
    ":: PERSONAL GREETINGS ::\0"
    " \0"
    "VOREL:\0"
    " \0"
    "BITBOGA`R\0"
    "DOBOZKIRA`LY\0"
    "BLIPZONG\0"
    "TURBOTEKNO`S\0"
    "TRAKTORKA\0"
    "MEGAPOKOLGE`P\0"
    "VOLTPUMA\0"
    "VAXELL\0"
    "KODFEJTO`\0"
    "HEXAPOD KING\0"
    "FLUXOR\0"
    "PORCELA`N\0"
    "ZUZMOBORO`\0"
    "NEONFARKAS\0"
    "GYIKMESTER\0"
    "RUMBATRON\0"
    "DRONKA\0"
    "VASSZILVA`\0"
    "MORZSA\0"
    "KARBONAD\0"
    "ZAMBORG\0"
    "VADSZAMO`CA\0"
    "GRUNDLER\0"
    "KRIKSZKRAKSZ\0"
    "PIXMOG\0"
    "SAVANYU`\0"
    "KILOHERTZ KOBI\0"
    " \0"
    "TORVANE:\0"
    " \0"
    "ZAJGE`P\0"
    "ROZSDAMARO`\0"
    "VAKOND\0"
    "FAGYASZTO`\0"
    "ZIRKON ZAJ\0"
    "TOXOBAN\0"
    "KVARKMOLNA`R\0"
    "OXIDON\0"
    "ZEBULIX\0"
    "LEPKEHAJO`\0"
    "PLUTONIX\0"
    "MOKUS\0"
    "KROMOZO`M\0"
    "PIXELMOLY\0"
    "VILLANYPOK\0"
    "FERDEKOCKA\0"
    "ZINKORA FELLDEX STAMP\0"
    "Q";

constexpr char EndOfTable = 'Q';
constexpr std::uint16_t LineX = 0;
constexpr std::uint16_t LineY = 180;
// Ten scrolls of two rows: the next line is drawn 20 rows below this one.
constexpr int ScrollsPerLine = 10;
constexpr std::uint32_t ScrollRows = 2;
constexpr std::uint32_t ScrollFrom = ScrollRows * machine::ScreenWidth;          // 640
constexpr std::uint32_t ScrollBytes = machine::ScreenBytes - ScrollFrom;          // 63360

}  // namespace

// The literal's own terminator is not part of the table: the "Q" is its last byte.
const std::string_view GreetingsTable{Greetings, sizeof Greetings - 1};

void scroll_screen_up() {
    // Upward in rising order, a row of units at a time: each row is read before the move
    // reaches its place, two rows further up.
    machine::move_units(0, static_cast<std::uint16_t>(ScrollFrom), ScrollBytes, machine::ScreenWidth);
}

void run_greetings(std::string_view table) {
    runtime::load_font();
    // A table that runs out without its "Q" ends where it ends.
    for (std::size_t at = 0; at < table.size() && table[at] != EndOfTable;) {
        const std::size_t end = table.find('\0', at);
        if (end == std::string_view::npos) break;
        runtime::draw_text(table.data() + at, runtime::pen_at(LineX, LineY));
        for (int s = 0; s < ScrollsPerLine; ++s) scroll_screen_up();
        at = end + 1;
    }
    machine::trace("run_greetings");
}

void run_greetings() { run_greetings(GreetingsTable); }

}  // namespace chapter2
