/*
 * Lists the files directly in one folder whose names match a wildcard mask. FilesMatching sorts
 * the names and keeps those that MatchesMask accepts. MatchesMask folds both strings to upper-case
 * code points, then matches greedily, going back to the last "*" when a character does not fit.
 */
#include "convert/input_files.h"

#include <algorithm>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"

namespace fakturon {

bool MatchesMask(const std::string& name, const std::string& mask) {
  // Letter case is ignored for every letter ("*ÖHNE*" finds "söhne"), as in the naming pattern.
  std::u32string un = DecodeUtf8(name), um = DecodeUtf8(mask);
  for (char32_t& c : un)
    c = UnicodeUpper(c);
  for (char32_t& c : um)
    c = UnicodeUpper(c);
  // Iterative wildcard matching with backtracking to the last "*".
  std::size_t ni = 0, mi = 0, star = std::string::npos, mark = 0;
  while (ni < un.size()) {
    if (mi < um.size() && (um[mi] == U'?' || um[mi] == un[ni])) {
      ++ni;
      ++mi;
    } else if (mi < um.size() && um[mi] == U'*') {
      // Remember the star and let it match nothing at first.
      star = mi++;
      mark = ni;
    } else if (star != std::string::npos) {
      // The star takes one more name character and matching resumes right after it. Example:
      // "*.XML" against "A.XML" fails at "A", so the star takes "A" and ".XML" matches.
      mi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  // Stars left at the end of the mask match the empty rest.
  while (mi < um.size() && um[mi] == U'*')
    ++mi;
  return mi == um.size();
}

std::vector<std::string> FilesMatching(const std::string& folder, const std::string& mask) {
  if (!DirectoryExists(folder))
    throw Error("Der angegebene Pfad wurde nicht gefunden: " + folder);
  std::vector<std::string> names = ListFiles(folder);
  std::sort(names.begin(), names.end());
  std::vector<std::string> paths;
  for (const std::string& name : names)
    if (MatchesMask(name, mask))
      paths.push_back(JoinPath(folder, name));
  return paths;
}

} // namespace fakturon
