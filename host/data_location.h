// Where the data set lies when the program is started from a folder without it.
#pragma once

#include <string>
#include <vector>

namespace host {

// The data set installed beside the program: <prefix>/share/demo/data for a program in
// <prefix>/bin, found from the program's own path so that any prefix works.
std::string installed_data_directory();

// The folders a program without --data looks in, in order: the current one, the data set of
// the build tree the program lies in (build/data beside build/bin), the installed one; on
// Windows the data folder beside the program (as the zip lays it out), then the build tree's.
std::vector<std::string> data_folders();

// The folder a program without --data reads from: the first of data_folders that holds the
// file the program needs first ("" for the current one). When none does, the current one
// (which then reports the missing file as usual), and `searched` names them all.
std::string default_data_directory(const std::string& first_file, std::string& searched);

}  // namespace host
