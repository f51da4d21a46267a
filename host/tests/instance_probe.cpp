// A program that takes the single instance as the host does, for the tests
// that launch it more than once:
//   mb_instance_probe <identifier> [arguments handed over...]
// It writes to stderr "first" (then "hand-over <arguments>" for each later
// launch, and it runs until it is ended), "handed over", or "error: …".
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "instance/single_instance.hpp"
#include "shared/command_line.hpp"
#include "shared/path_text.hpp"

namespace {

void say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = mb::command_line_arguments(argc, argv);
  if (args.size() < 2) {
    say("error: no identifier");
    return 2;
  }
  mb::instance::HandOver me{{args.begin() + 2, args.end()}, mb::utf8_from_path(std::filesystem::current_path())};
  auto outcome = mb::instance::SingleInstance::acquire(args[1], me, [](const mb::instance::HandOver& h) {
    std::string line = "hand-over";
    for (const auto& a : h.argv) line += " " + a;
    say(line);
  });
  if (!outcome) {
    say("error: " + outcome.error());
    return 1;
  }
  if (outcome.value().handed_over()) {
    say("handed over");
    return 0;
  }
  say("first");
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
