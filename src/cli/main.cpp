// FakturonCli: converts XRechnung files into ZUGFeRD PDF files from the command line.

#include <iostream>
#include <string_view>

#include "cli/cli.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The usage names the program as it was called, without its folder.
  std::string_view program = argc > 0 && argv[0] != nullptr ? argv[0] : "FakturonCli";
  if (const auto slash = program.find_last_of('/'); slash != std::string_view::npos)
    program.remove_prefix(slash + 1);
  return fakturon::RunCli(args, std::cout, std::cerr, program);
}
