#pragma once
// The console converter: reads switches and file arguments, converts every collected file and
// reports one line per file. Returns the process exit code (0, 1 or 2).

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace fakturon {

// program: the name the usage gives the program (as it was called).
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           std::string_view program = "FakturonCli");

} // namespace fakturon
