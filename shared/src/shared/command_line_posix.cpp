/*
 * Copies argv into strings unchanged; a negative argc counts as zero.
 */
#include "shared/command_line.hpp"

namespace mb {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + (argc > 0 ? argc : 0));
}

}  // namespace mb
