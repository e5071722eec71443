// The script of chapter 3.
#pragma once

namespace chapter3 {

void run_script();

}  // namespace chapter3
