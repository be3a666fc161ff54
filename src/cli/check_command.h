#pragma once
// The console program's check mode (-pruefen): every file is checked and nothing is written.

#include <ostream>
#include <string>
#include <vector>

namespace fakturon {

// Checks the files (full paths, or "-" for standard input; shown[i] is how the user named
// files[i]; of a hybrid PDF its embedded invoice XML, named beside the PDF) with `jobs` threads
// (0: one per core) and prints one report per file in input order on out: lines of text, or
// one JSON object per line. A file that cannot be read is also named on err; after more than
// one file a summary follows on err. Returns the exit code: 0 when every file may be accepted,
// 3 when at least one is to be rejected, 2 when at least one could not be read or not be
// checked completely (2 wins over 3).
int RunCheckCommand(const std::vector<std::string>& files, const std::vector<std::string>& shown,
                    bool json, int jobs, std::ostream& out, std::ostream& err);

} // namespace fakturon
