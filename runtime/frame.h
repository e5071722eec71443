// The frame around each chapter's script: command line, mode, music, script, exit.
#pragma once

#include <span>

namespace runtime {

struct Chapter {
    const char* program;       // "chapter1"
    const char* module_file;   // "urlamma.mod"
    void (*script)();          // the scenes between music_play and music_stop
    // Sets the scenes' own static data as the program file holds it, for a chapter run
    // again in the same process (a skip to a scene); nullptr when it has none.
    void (*load_scene_data)() = nullptr;
};

// Marks where a scene of the script begins, before its first operation: the trace names it
// there, --list-scenes lists it and --start or Page Down skip to it. Costs no time.
void scene(const char* name);

// The program's main(): parses the command line and runs the chapter.
int run_chapter(const Chapter& chapter, int argc, char** argv);

// The player's main(): the chapters one after another in one run and one window, each
// started as its own program starts it; `--chapter N` plays the Nth alone.
int run_chapters(const char* program, std::span<const Chapter> chapters, int argc, char** argv);

}  // namespace runtime
