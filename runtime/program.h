// The chapter table and the run of chapters: what a program plays, from where, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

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

// The chapters a run plays, in order (one for a chapter's own program), and where it
// starts: the chapter, the scene in it skipped to (0: its start, live), and the virtual time
// the chapter begins at when the chapters before it are played, so that a run started there
// keeps the times of the whole run.
void set_chapters(std::span<const Chapter> chapters, std::size_t first_chapter = 0, std::size_t first_scene = 0,
                  std::uint64_t first_chapter_ps = 0);
std::span<const Chapter> chapters();

// Makes the run go live at a moment of its virtual time instead (the chapters' own start
// times, as set_chapters gives them): the first chapter set on is played, unseen, up to the
// first sync point at or after it, and the run goes on from there as the full run does.
void start_at_moment(std::uint64_t ps);

// Tells the run where each of its chapters begins (from a listing pass), so that a seek to a
// chapter not reached yet plays only that chapter; UINT64_MAX for one not known.
void know_chapter_starts(std::vector<std::uint64_t> starts);

// Makes the run play again from the start of its chapters after the last one ends, until it
// is stopped.
void set_loop(bool loop);

// What the run plays now, for a window's title and overlay (any thread): the chapter in
// chapters(), the scene watched (nullptr before its first) and the chapter's start.
struct Playing {
    std::size_t chapter;
    const char* scene;
    std::uint64_t chapter_ps;
};
Playing playing();

// The body of a run: from the first chapter set on, each started as its own program starts
// it (its mode set, its music, its script), as a batch file ran them on DOS. A seek
// (machine::NextScene: Page Down, Page Up, a moment) plays the chapter of the moment asked
// for again from its start, unseen, up to that moment: Page Down the scene after the one
// watched, Page Up the one before. Ends the program with code 0 after the last.
void play_chapters();

// A scene as a pass through the program finds it.
struct ListedScene {
    std::size_t chapter;       // in chapters()
    std::size_t number;        // in its chapter, from 1
    std::string name;
    std::uint64_t t_us;        // from its chapter's start
    std::uint64_t chapter_ps;  // its chapter's start, from the run's
};

// Makes the next play_chapters a listing pass: it plays every chapter unseen and notes each
// scene in `into`, and ends as soon as one answers to `wanted` (a name, or a number counted
// through the program); with none wanted it runs to the end. nullptr: a run as usual.
void list_scenes_into(std::vector<ListedScene>* into, const std::string& wanted = {});

// The virtual time at which the last listing pass that ran to the end ended: the run's length.
std::uint64_t listed_end_ps();

// Whether the scene numbered `number` through the program is the one `wanted` names.
bool answers_to(const ListedScene& scene, std::size_t number, const std::string& wanted);

}  // namespace runtime
