// FakturonCli: converts XRechnung files into ZUGFeRD PDF files from the command line.

#include <iostream>

#include "cli/cli.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return fakturon::RunCli(args, std::cout, std::cerr);
}
