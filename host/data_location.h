// Where the data set lies when the program is started from a folder without it.
#pragma once

#include <string>

namespace host {

// The data set installed beside the program: <prefix>/share/demo/data for a program in
// <prefix>/bin, found from the program's own path so that any prefix works.
std::string installed_data_directory();

// The folder a program without --data reads from: the current one when it holds the file
// the program needs first, else the installed data set when that holds it, else the
// current one (which then reports the missing file as usual).
std::string default_data_directory(const std::string& first_file);

}  // namespace host
