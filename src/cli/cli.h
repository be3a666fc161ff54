#pragma once
// The console converter: reads switches and file arguments, converts every collected file and
// reports one line per file. Returns the process exit code (0, 1 or 2).

#include <ostream>
#include <string>
#include <vector>

namespace fakturon {

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Case-insensitive match of a whole file name against a mask with "*" and "?".
bool MatchesMask(const std::string& name, const std::string& mask);

} // namespace fakturon
