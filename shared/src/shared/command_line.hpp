// The program's arguments as UTF-8 text. On Linux they are argv as given;
// on Windows they are read from the wide command line, since the narrow
// argv there is in the machine's legacy code page.
#pragma once

#include <string>
#include <vector>

namespace mb {

std::vector<std::string> command_line_arguments(int argc, char** argv);

}  // namespace mb
