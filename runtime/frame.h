// The frame around each chapter's script: command line, mode, music, script, exit.
#pragma once

namespace runtime {

struct Chapter {
    const char* program;       // "chapter1"
    const char* module_file;   // "urlamma.mod"
    void (*script)();          // the scenes between music_play and music_stop
};

// The program's main(): parses the command line and runs the chapter.
int run_chapter(const Chapter& chapter, int argc, char** argv);

}  // namespace runtime
