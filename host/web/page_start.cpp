// The page's start: the player, with the few arguments its address gives read by the page's
// own reader, not by the programs' command line.
#include "host/command_line.h"
#include "host/start.h"

namespace host {

int start_chapters(const char* program, std::span<const runtime::Chapter> chapters, int argc, char** argv) {
    return start_chapters_with(&parse_page_arguments, program, chapters, argc, argv);
}

}  // namespace host
