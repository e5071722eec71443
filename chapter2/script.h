// The script of chapter 2.
#pragma once

namespace chapter2 {

void run_script();

}  // namespace chapter2
