// demo-player: plays the demo's three chapters one after another in one window.
#include <array>

#include "chapter1/script.h"
#include "chapter2/script.h"
#include "chapter3/script.h"
#include "host/start.h"

int main(int argc, char** argv) {
    // As a batch file ran the three programs on DOS, each with its own module.
    static constexpr std::array<runtime::Chapter, 3> chapters{chapter1::program, chapter2::program, chapter3::program};
    return host::start_chapters("demo-player", chapters, argc, argv);
}
