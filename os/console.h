// The program's console: where its standard streams go, and how a failure reaches a user without one.
#pragma once

namespace os {

// First thing in main. Standard output and error that already go somewhere (a terminal, a
// file, a pipe) stay where they are. On Windows, where the programs open no console of their
// own, those that go nowhere print to the console the program was started from, in UTF-8; a
// program started with none (a double click) keeps what it says on standard error for
// end_of_program. Nothing to do on POSIX.
void take_standard_streams();

// Last thing in main, with the program's exit code, which it returns: a program that fails
// without a console shows what it said on standard error in a message box, titled with its
// name, and the console's code page is put back.
int end_of_program(int code);

}  // namespace os
