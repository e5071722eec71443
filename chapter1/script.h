// Chapter one's script: the scenes between the start and the end of the music.
#pragma once

#include "runtime/program.h"

namespace chapter1 {

// Runs the chapter's scenes in order, from the group logo to the closing picture's fade.
void run_script();

// The scenes' own data as the program starts with it: no drops, no stars, the strip unmoved.
void load_scene_data();

// The program: its name, its module, its script and its scenes' data.
inline constexpr runtime::Chapter program{"chapter1", "urlamma.mod", &run_script, &load_scene_data};

}  // namespace chapter1
