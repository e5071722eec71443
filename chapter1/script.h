// Chapter one's script: the scenes between the start and the end of the music.
#pragma once

#include "runtime/frame.h"

namespace chapter1 {

// Runs the chapter's scenes in order, from the group logo to the closing picture's fade.
void run_script();

// The program: its name, its module and its script.
inline constexpr runtime::Chapter program{"chapter1", "urlamma.mod", &run_script};

}  // namespace chapter1
