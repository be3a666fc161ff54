#pragma once
// The console converter: reads switches and file arguments, converts every collected file and
// reports one line per file. Returns the process exit code (0, 1 or 2).

#include <ostream>
#include <string>
#include <vector>

namespace fakturon {

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace fakturon
