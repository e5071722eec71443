// Chapter one's script: the scenes between the start and the end of the music.
#pragma once

namespace chapter1 {

// Runs the chapter's scenes in order, from the group logo to the closing picture's fade.
void run_script();

}  // namespace chapter1
