// The program's console on POSIX: its standard streams are always somewhere, a terminal's or not.
#include "os/console.h"

namespace os {

void take_standard_streams() {}

int end_of_program(int code) { return code; }

}  // namespace os
