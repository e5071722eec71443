// Where a program starts: a chapter's main or the player's hands its chapters to the host.
#pragma once

#include <span>

#include "runtime/program.h"

namespace host {

// A chapter's main(): parses the command line and runs the chapter.
int start_chapter(const runtime::Chapter& chapter, int argc, char** argv);

// The player's main(): the chapters one after another in one run and one window, each
// started as its own program starts it; `--chapter N` plays the Nth alone.
int start_chapters(const char* program, std::span<const runtime::Chapter> chapters, int argc, char** argv);

}  // namespace host
