/*
 * Helpers the tests share: a temporary folder that removes itself, whole-file reads and writes,
 * paths into the source tree and the corpus, test-case names for sample files, and running
 * external programs. Sample names flow from XmlFilesBelow through CaseNameOf, which splits a
 * file's stem into words and shortens them with JoinedWords and NameWithin, to SampleFiles, which
 * numbers repeated names. Run forks and execs a program with its output streams sent to files in a
 * TempDir, and PdfaFailures uses Run and ToolPath to call pdfa-check once and collect its FAIL
 * lines per file.
 */
#include "support/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace fakturon::test {

TempDir::TempDir() {
  // mkdtemp replaces the trailing six X's in place, so it needs this writable buffer rather than a
  // temporary string.
  std::string tmpl = (fs::temp_directory_path() / "fakturon-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data()))
    throw std::runtime_error("mkdtemp failed");
  FPath = tmpl;
}

TempDir::~TempDir() {
  // Every call below reports into ec instead of throwing, so cleanup goes on past entries that are
  // already gone or still unreadable.
  std::error_code ec;
  // Restore permissions that a test may have taken away before removing the tree.
  for (auto it = fs::recursive_directory_iterator(FPath, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Permissions are restored before increment, which is what lets the iterator then descend into
    // a folder the test made unreadable.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // The iterator never yields the root itself, so the root gets its own call.
  fs::permissions(FPath, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(FPath, ec);
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary);
  f << content;
  // The state is checked after writing, so a failed open and a failed write both throw.
  if (!f)
    throw std::runtime_error("cannot write " + path);
}

// getline drops each line feed, and a final one adds no empty element: "a\nb\n" gives {"a", "b"},
// and empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f)
    throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string DataPath(const std::string& relative) {
  // FAKTURON_SOURCE_DIR must be defined at compile time; the resulting path is not checked.
  return (fs::path(FAKTURON_SOURCE_DIR) / "tests" / "data" / relative).string();
}

std::string ToolPath(const std::string& name) {
  const fs::path shared = fs::path(FAKTURON_SOURCE_DIR) / ".." / "shared" / "tools" / name;
  std::error_code ec;
  // canonical removes the "..", so the shared copy comes back as a plain absolute path; the
  // fallback is returned unchecked.
  if (fs::exists(shared, ec))
    return fs::canonical(shared, ec).string();
  return (fs::path(FAKTURON_SOURCE_DIR) / "tests" / "tools" / name).string();
}

std::string CorpusDir() {
  // A set but empty variable returns "", for which XmlFilesBelow finds nothing.
  if (const char* env = std::getenv("FAKTURON_CORPUS"))
    return env;
  return DataPath("invoices");
}

std::vector<std::string> XmlFilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  // A missing folder yields no files rather than an error, so a suite over it simply has no cases.
  if (folder.empty() || !fs::is_directory(folder, ec))
    return files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file())
      continue;
    std::string ext = e.path().extension().string();
    // The extension is compared in lower case, so "A.XML" counts too.
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (ext == ".xml")
      files.push_back(e.path().string());
  }
  // Sorting fixes the order of the cases, and with it which of two equal names SampleFiles leaves
  // unnumbered.
  std::sort(files.begin(), files.end());
  return files;
}

namespace {

// Words as joined by underscores, at most max characters long.
std::string JoinedWords(const std::vector<std::string>& words, std::size_t max) {
  std::string all;
  for (const std::string& w : words)
    all += (all.empty() ? "" : "_") + w;
  if (all.size() <= max)
    return all;
  // The first words that leave room for the last one; without room even for the first, a cut.
  const std::string& last = words.back();
  std::string head;
  // Example with max 28: cii, very, long, example, name, uncefact join to 35 characters; heads
  // grow to "cii_very_long" (13 + 1 + 8 = 22), adding "example" would need 30, so the result is
  // "cii_very_long_uncefact".
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    const std::string longer = head + (head.empty() ? "" : "_") + words[i];
    if (longer.size() + 1 + last.size() > max)
      break;
    head = longer;
  }
  // head stays empty for a single word or when the first word plus the last does not fit.
  if (head.empty())
    return all.substr(0, max);
  return head + "_" + last;
}

// Trailing underscores are dropped after the cut so that a shortened name never ends in "_", which
// would give "__2" once a suffix is added.
std::string NameWithin(std::string name, std::size_t max) {
  name.resize(std::min(name.size(), max));
  while (!name.empty() && name.back() == '_')
    name.pop_back();
  return name;
}

} // namespace

std::string CaseNameOf(const std::string& path) {
  // A separator starts a new word only after a non-empty one, so "-a--b-" gives {"a", "b", ""},
  // and the trailing empty word is removed below.
  std::vector<std::string> words(1);
  for (const char ch : fs::path(path).stem().string()) {
    const bool alnum =
        (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (alnum)
      words.back() += ch;
    else if (!words.back().empty())
      words.emplace_back();
  }
  if (words.back().empty())
    words.pop_back();
  // A stem without ASCII letters or digits becomes "sample".
  if (words.empty())
    return "sample";
  // JoinedWords already stays within the limit; NameWithin only strips an underscore left at the
  // end of a plain cut.
  return NameWithin(JoinedWords(words, kMaxCaseNameLength), kMaxCaseNameLength);
}

std::vector<SampleFile> SampleFiles(const std::vector<std::string>& paths) {
  std::vector<SampleFile> samples;
  std::set<std::string> taken;
  for (const std::string& path : paths) {
    const std::string name = CaseNameOf(path);
    std::string unique = name;
    // Numbers start at 2, and the base is shortened to leave room for the suffix, so the second
    // "foo" is "foo_2" and the third "foo_3"; a suffixed name that is itself taken moves on to the
    // next number.
    for (int n = 2; taken.count(unique) != 0; ++n) {
      const std::string suffix = "_" + std::to_string(n);
      unique = NameWithin(name, kMaxCaseNameLength - suffix.size()) + suffix;
    }
    taken.insert(unique);
    samples.push_back({path, unique});
  }
  return samples;
}

std::vector<SampleFile> CorpusSamples() {
  return SampleFiles(XmlFilesBelow(CorpusDir()));
}

std::string SampleCaseName(const ::testing::TestParamInfo<SampleFile>& info) {
  return info.param.name;
}

void PrintTo(const SampleFile& sample, std::ostream* os) {
  *os << sample.path;
}

ProcessResult Run(const std::vector<std::string>& argv, const std::string& workDir) {
  // Output goes to temporary files so that large outputs cannot block the child.
  TempDir tmp;
  // tmp outlives the reads below and removes both files on return.
  const std::string outPath = tmp.file("out"), errPath = tmp.file("err");
  const pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("fork failed");
  // The child ends only through execvp or _exit, so no destructors run in it; tmp's would
  // otherwise remove the parent's folder.
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    // A failed chdir or exec both exit with 127, which the caller cannot tell apart from a program
    // returning 127.
    if (!workDir.empty() && chdir(workDir.c_str()) != 0)
      _exit(127);
    std::vector<char*> args;
    for (const auto& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ProcessResult r;
  // A child ended by a signal reports 128 plus its number: SIGKILL gives 137.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  return r;
}

bool HaveTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path)
    return false;
  std::stringstream ss(path);
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
      return true;
  return false;
}

std::vector<std::string> PdfaFailures(const std::vector<std::string>& pdfs,
                                      const std::vector<std::string>& ignoredRules) {
  std::vector<std::string> failures;
  // The tool path is not checked; if it cannot be run, Run gives 127 and the check below reports
  // stderr.
  const std::string tool = ToolPath("pdfa-check");
  // With no PDFs the tool is never run.
  if (pdfs.empty())
    return failures;
  std::vector<std::string> argv{tool};
  argv.insert(argv.end(), pdfs.begin(), pdfs.end());
  const ProcessResult r = Run(argv);
  // FAIL lines come before the SUMMARY line of their file.
  std::istringstream lines(r.out);
  std::string line;
  std::vector<std::string> pending;
  while (std::getline(lines, line)) {
    if (line.rfind("SUMMARY ", 0) == 0) {
      // The file name lies between "SUMMARY " and the last " fail=": "SUMMARY a.pdf fail=2" gives
      // "a.pdf".
      const std::string file = line.substr(8, line.rfind(" fail=") - 8);
      for (const std::string& p : pending)
        failures.push_back(file + ": " + p);
      pending.clear();
      continue;
    }
    if (line.rfind("FAIL ", 0) != 0)
      continue;
    std::istringstream words(line.substr(5));
    std::string rule;
    // The rule is the first word after "FAIL ": "FAIL FX-11 text" gives "FX-11".
    words >> rule;
    if (std::find(ignoredRules.begin(), ignoredRules.end(), rule) == ignoredRules.end())
      pending.push_back(line);
  }
  // Exit codes 0 and 1 count as a normal run; any other code is reported with stderr only when no
  // FAIL lines were collected.
  if (r.exitCode != 0 && r.exitCode != 1 && failures.empty())
    failures.push_back("pdfa-check failed: " + r.err);
  return failures;
}

} // namespace fakturon::test
