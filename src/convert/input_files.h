#pragma once
// The invoice files a user names: files directly in a folder whose names match a mask with "*"
// and "?". Shared by the console program (folders and wildcard arguments) and the desktop
// program (dropped or picked folders).

#include <string>
#include <vector>

namespace fakturon {

// Match of a whole file name against a mask with "*" and "?", letter case ignored (umlauts
// included).
bool MatchesMask(const std::string& name, const std::string& mask);

// Files (not folders) directly in the folder whose names match the mask, as paths joined to
// the folder, sorted by name. Throws Error when the folder does not exist or cannot be read.
std::vector<std::string> FilesMatching(const std::string& folder, const std::string& mask);

} // namespace fakturon
