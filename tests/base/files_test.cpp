/*
 * Tests the file helpers: WriteFileAtomic, which writes through a temporary file and either
 * replaces the target or refuses an existing one; the readers, which accept regular files only and
 * cap the size; LinkTarget; and the path helpers. Failures are injected by subclassing
 * test::PassThroughFileSystem and installing the object with ScopedFileSystem, which makes it
 * CurrentFileSystem until the scope ends. Each check then looks at what the real disk holds. Every
 * error message is in German and names the file.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_system.h"
#include "base/files.h"
#include "support/expect_error.h"
#include "support/full_disk.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace fakturon {
namespace {

// Sorting makes the comparison independent of directory order. Hidden names are listed too, so a
// leftover temporary file shows up.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Files, AtomicWriteReplacesOrRefuses) {
  test::TempDir dir;
  const std::string path = dir.file("a.pdf");
  WriteFileAtomic(path, ToBytes("first"));
  EXPECT_EQ(test::ReadFile(path), "first");
  WriteFileAtomic(path, ToBytes("second"), WriteMode::Replace);
  EXPECT_EQ(test::ReadFile(path), "second");
  // NoReplace refuses an existing target with TargetExistsError and leaves its content as it was.
  EXPECT_THROW(WriteFileAtomic(path, ToBytes("third"), WriteMode::NoReplace), TargetExistsError);
  EXPECT_EQ(test::ReadFile(path), "second");
  WriteFileAtomic(dir.file("b.pdf"), ToBytes("new"), WriteMode::NoReplace);
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"a.pdf", "b.pdf"}));
}

TEST(Files, FullDiskLeavesNothingBehind) {
  test::TempDir dir;
  const std::string path = dir.file("a.pdf");
  WriteFileAtomic(path, ToBytes("old"));
  // The scoped file system is destroyed while the exception leaves the try block, so the checks
  // after the catch read the real disk.
  try {
    test::FullDisk disk(3);
    ScopedFileSystem full(disk);
    WriteFileAtomic(path, ToBytes("a longer new content"));
    ADD_FAILURE() << "no error";
  } catch (const FileWriteError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Die Datei " + path +
                  " kann nicht geschrieben werden: Nicht genügend Speicherplatz auf dem "
                  "Datenträger.");
  }
  // The failed write keeps the old content and leaves no temporary file beside it.
  EXPECT_EQ(test::ReadFile(path), "old");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"a.pdf"});
  // A missing folder is reported, not created.
  EXPECT_THROW(WriteFileAtomic(dir.file("fehlt/x.pdf"), ToBytes("x")), FileWriteError);
  EXPECT_FALSE(fs::exists(dir.file("fehlt")));
}

TEST(Files, ReadOnlyFolderLeavesNothing) {
  // Optional by design: root writes into read-only folders. The console program's test runs
  // this case as an unprivileged user.
  if (geteuid() == 0)
    GTEST_SKIP() << "root writes into read-only folders (tested through CliTest with setpriv)";
  test::TempDir dir;
  const std::string folder = dir.file("nur-lesen");
  ASSERT_TRUE(CreateDirectories(folder));
  test::WriteFile(folder + "/alt.pdf", "alt");
  // Removing write permission makes creating a file in the folder fail, both for a new name and
  // for replacing an existing one.
  chmod(folder.c_str(), 0555);
  EXPECT_THROW(WriteFileAtomic(folder + "/neu.pdf", ToBytes("neu")), FileWriteError);
  EXPECT_THROW(WriteFileAtomic(folder + "/alt.pdf", ToBytes("neu")), FileWriteError);
  // Write permission is restored before the checks, so the folder is writable again whatever they
  // find.
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(Entries(folder), std::vector<std::string>{"alt.pdf"});
  EXPECT_EQ(test::ReadFile(folder + "/alt.pdf"), "alt");
}

// Each value names one file system call that FailingStep can make fail.
enum class Step { CreateTemp, Write, Sync, Close, Rename, Link };

// One step of WriteFileAtomic fails with an errno value; everything else happens on disk.
class FailingStep final : public test::PassThroughFileSystem {
public:
  FailingStep(Step step, int err) : FStep(step), FErr(err) {}
  int CreateTemp(const std::string& nameTemplate, std::string& path, FileHandle& file) override {
    return FStep == Step::CreateTemp ? FErr
                                     : PassThroughFileSystem::CreateTemp(nameTemplate, path, file);
  }
  int Write(FileHandle file, const void* data, std::size_t size, std::size_t& written) override {
    return FStep == Step::Write ? FErr : PassThroughFileSystem::Write(file, data, size, written);
  }
  int Sync(FileHandle file) override {
    return FStep == Step::Sync ? FErr : PassThroughFileSystem::Sync(file);
  }
  int Close(FileHandle file) override {
    const int err = PassThroughFileSystem::Close(file); // never leaks the descriptor
    // Only the result is replaced: the handle is really closed before the injected error is
    // returned.
    return FStep == Step::Close ? FErr : err;
  }
  int Rename(const std::string& from, const std::string& to) override {
    return FStep == Step::Rename ? FErr : PassThroughFileSystem::Rename(from, to);
  }
  int Link(const std::string& from, const std::string& to) override {
    return FStep == Step::Link ? FErr : PassThroughFileSystem::Link(from, to);
  }

private:
  Step FStep;
  int FErr;
};

// Pairs a failing step and its errno with the write mode and the German reason text expected at
// the end of the message.
struct FailureCase {
  Step step;
  int err;
  WriteMode mode;
  const char* reason; // the German text that ends the message
};

class AtomicWriteFailure : public ::testing::TestWithParam<FailureCase> {};

// Whatever step fails, the message names the file and the reason, an existing file keeps its
// content, and no temporary file remains.
TEST_P(AtomicWriteFailure, KeepsOldFileLeavesNoTempFile) {
  const FailureCase& c = GetParam();
  test::TempDir dir;
  const std::string path = dir.file("a.pdf");
  // Replace cases start with an old file to protect; NoReplace cases start with an empty folder,
  // which must stay empty.
  const bool replace = c.mode == WriteMode::Replace;
  if (replace)
    WriteFileAtomic(path, ToBytes("old"));
  // The failing file system is created outside the inner block so that it outlives the scope that
  // installs it. After the block, the checks run on the real file system.
  FailingStep failing(c.step, c.err);
  {
    ScopedFileSystem scope(failing);
    try {
      WriteFileAtomic(path, ToBytes("new content"), c.mode);
      ADD_FAILURE() << "no error";
    } catch (const TargetExistsError& e) {
      ADD_FAILURE() << e.what();
    } catch (const FileWriteError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Die Datei " + path + " kann nicht geschrieben werden: " + c.reason + ".");
    }
  }
  if (replace) {
    EXPECT_EQ(test::ReadFile(path), "old");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"a.pdf"});
  } else {
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{});
  }
}

// An empty prefix names the instantiation. Rename failures are tried in Replace mode, Link
// failures in NoReplace mode, and Write failures in both.
INSTANTIATE_TEST_SUITE_P(
    , AtomicWriteFailure,
    ::testing::Values(
        FailureCase{Step::CreateTemp, EACCES, WriteMode::Replace, "Zugriff verweigert"},
        FailureCase{Step::Write, ENOSPC, WriteMode::Replace,
                    "Nicht genügend Speicherplatz auf dem Datenträger"},
        FailureCase{Step::Sync, EIO, WriteMode::Replace, "Ein-/Ausgabefehler"},
        FailureCase{Step::Close, EDQUOT, WriteMode::Replace, "Speicherkontingent überschritten"},
        FailureCase{Step::Rename, EBUSY, WriteMode::Replace,
                    "Die Datei wird von einem anderen Programm verwendet"},
        FailureCase{Step::Write, ENOSPC, WriteMode::NoReplace,
                    "Nicht genügend Speicherplatz auf dem Datenträger"},
        FailureCase{Step::Link, EIO, WriteMode::NoReplace, "Ein-/Ausgabefehler"}));

// Another program creates the target after the check for it: the link refuses to replace it.
class TargetAppearsAfterTheCheck final : public test::PassThroughFileSystem {
public:
  // Reporting every path as absent lets the write pass the existence check although the target is
  // there, so the refusal has to come from the link itself.
  bool Exists(const std::string&) override { return false; }
};

TEST(Files, NoReplaceKeepsAFileThatAppearsDuringTheWrite) {
  test::TempDir dir;
  const std::string path = dir.file("a.pdf");
  test::WriteFile(path, "fremd");
  TargetAppearsAfterTheCheck late;
  ScopedFileSystem scope(late);
  try {
    WriteFileAtomic(path, ToBytes("neu"), WriteMode::NoReplace);
    ADD_FAILURE() << "no error";
  } catch (const TargetExistsError& e) {
    EXPECT_EQ(std::string(e.what()), "Die Datei " + path + " existiert bereits.");
  }
  EXPECT_EQ(test::ReadFile(path), "fremd");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"a.pdf"});
}

// A file system without hard links (FAT, exFAT, some network shares): link() fails with the
// given error, and from the given step on a file appears at the target or the rename fails.
class NoHardLinks final : public test::PassThroughFileSystem {
public:
  explicit NoHardLinks(int err) : FErr(err) {}
  int Link(const std::string&, const std::string&) override { return FErr; }
  // With FOccupy set, a foreign file is written at the path just before the exclusive create, so
  // the create finds the name already taken.
  int CreateExclusive(const std::string& path) override {
    if (FOccupy)
      test::WriteFile(path, "fremd");
    return PassThroughFileSystem::CreateExclusive(path);
  }
  int Rename(const std::string& from, const std::string& to) override {
    // A nonzero FRenameErr replaces the real rename with that error.
    return FRenameErr ? FRenameErr : PassThroughFileSystem::Rename(from, to);
  }
  bool FOccupy = false;
  int FRenameErr = 0;

private:
  int FErr;
};

TEST(Files, NoReplaceWorksWithoutHardLinks) {
  // Each errno is one way link() reports missing hard link support, and the write must still
  // succeed.
  for (const int err : {EPERM, EOPNOTSUPP, ENOSYS}) {
    SCOPED_TRACE(err);
    test::TempDir dir;
    const std::string path = dir.file("a.pdf");
    NoHardLinks noLinks(err);
    ScopedFileSystem scope(noLinks);
    WriteFileAtomic(path, ToBytes("neu"), WriteMode::NoReplace);
    EXPECT_EQ(test::ReadFile(path), "neu");
    // The fallback leaves only the target behind.
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"a.pdf"});
    // What appears at the name while the file is written is kept.
    noLinks.FOccupy = true;
    EXPECT_EQ(test::ErrorOf([&] {
                WriteFileAtomic(dir.file("b.pdf"), ToBytes("neu"), WriteMode::NoReplace);
              }),
              "Die Datei " + dir.file("b.pdf") + " existiert bereits.");
    EXPECT_EQ(test::ReadFile(dir.file("b.pdf")), "fremd");
    // A failed rename gives the reserved name back.
    noLinks.FOccupy = false;
    noLinks.FRenameErr = EIO;
    EXPECT_EQ(test::ErrorOf([&] {
                WriteFileAtomic(dir.file("c.pdf"), ToBytes("neu"), WriteMode::NoReplace);
              }),
              "Die Datei " + dir.file("c.pdf") +
                  " kann nicht geschrieben werden: "
                  "Ein-/Ausgabefehler.");
    // c.pdf is missing from the listing: the failed rename leaves neither the reserved name nor a
    // temporary file.
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"a.pdf", "b.pdf"}));
  }
}

// Holds a lock on a file as a run at work does on its temporary file.
class HeldLock {
public:
  // The file is opened read-only with O_CLOEXEC and locked exclusively with flock. The lock lasts
  // until the destructor closes the descriptor.
  explicit HeldLock(const std::string& path) : FFd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_EQ(flock(FFd, LOCK_EX), 0);
  }
  ~HeldLock() { close(FFd); }
  // Copies are deleted because a copy would close the same descriptor twice.
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

private:
  int FFd;
};

TEST(Files, CleanupRemovesUnlockedTempFilesWhateverTheirAge) {
  // Temporary files of other runs: locked ones are in use however old or new they look;
  // unlocked ones are leftovers of killed runs, also when a clock ahead dated them in the future.
  test::TempDir dir;
  // Times are set relative to now, so the cases span a day in the past, the present moment and a
  // day in the future.
  const auto now = fs::file_time_type::clock::now();
  struct Case {
    const char* name;
    fs::file_time_type written;
    bool locked;
  } cases[] = {
      {".fakturon-tmp-alt123", now - std::chrono::hours(24), false},
      {".fakturon-tmp-neu123", now, false},
      {".fakturon-tmp-vor123", now + std::chrono::hours(24), false},
      {".fakturon-tmp-altLCK", now - std::chrono::hours(24), true},
      {".fakturon-tmp-neuLCK", now, true},
      {".fakturon-tmp-vorLCK", now + std::chrono::hours(24), true},
  };
  // The locks stay held until the end of the test, past the write that cleans up. unique_ptr is
  // needed because HeldLock can be neither copied nor moved.
  std::vector<std::unique_ptr<HeldLock>> locks;
  for (const Case& c : cases) {
    test::WriteFile(dir.file(c.name), "halbe PDF");
    // The modification time is set after the content is written, since writing would update it.
    fs::last_write_time(dir.file(c.name), c.written);
    if (c.locked)
      locks.push_back(std::make_unique<HeldLock>(dir.file(c.name)));
  }
  // Writing any file into the folder triggers the cleanup of unlocked temporary files there.
  WriteFileAtomic(dir.file("a.pdf"), ToBytes("neu"), WriteMode::NoReplace);
  // The expected list keeps the three locked files and the new file, and drops the three unlocked
  // ones whatever their time.
  EXPECT_EQ(Entries(dir.path()),
            (std::vector<std::string>{".fakturon-tmp-altLCK", ".fakturon-tmp-neuLCK",
                                      ".fakturon-tmp-vorLCK", "a.pdf"}));
}

TEST(Files, ScopedFileSystemsNestAndRestore) {
  // The FullDisk objects serve only as distinct addresses here; nothing is written through them.
  test::FullDisk outer(0), inner(0);
  {
    ScopedFileSystem a(outer);
    EXPECT_EQ(&CurrentFileSystem(), &outer);
    {
      ScopedFileSystem b(inner);
      EXPECT_EQ(&CurrentFileSystem(), &inner);
    }
    // Each scope restores the file system that was current when it began; for the outermost scope,
    // that is SystemFileSystem.
    EXPECT_EQ(&CurrentFileSystem(), &outer);
  }
  EXPECT_EQ(&CurrentFileSystem(), &SystemFileSystem());
}

TEST(Files, OnlyRegularFilesAreReadAndNothingBlocks) {
  // A FIFO would block an open for reading, /dev/zero would never end; both are refused at
  // once, also when a link with an invoice's name points to them.
  test::TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("rohr.xml").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.file("null.xml"));
  fs::create_symlink(dir.file("fehlt"), dir.file("lose.xml"));
  fs::create_directory(dir.file("ordner.xml"));
  test::WriteFile(dir.file("echt.xml"), "<x/>");
  fs::create_symlink(dir.file("echt.xml"), dir.file("verweis.xml"));
  struct Case {
    const char* name;
    // file counts regular files and links to them, and special counts FIFOs and devices reached
    // directly or through a link. any counts whatever the name itself is, a dangling link
    // included.
    bool file, special, any;
    const char* error; // of ReadFileBytes, nullptr when it reads
  } cases[] = {
      {"rohr.xml", false, true, true, "Keine reguläre Datei."},
      {"null.xml", false, true, true, "Keine reguläre Datei."},
      {"lose.xml", false, false, true, "Datei oder Ordner nicht gefunden."},
      {"ordner.xml", false, false, true, "Der Pfad ist ein Ordner."},
      {"echt.xml", true, false, true, nullptr},
      {"verweis.xml", true, false, true, nullptr},
      {"nichts.xml", false, false, false, "Datei oder Ordner nicht gefunden."},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    EXPECT_EQ(FileExists(path), c.file) << c.name;
    EXPECT_EQ(SpecialFileExists(path), c.special) << c.name;
    EXPECT_EQ(PathExists(path), c.any) << c.name;
    if (c.error)
      EXPECT_EQ(test::ErrorOf([&] { ReadFileBytes(path); }),
                "Die Datei " + path + " kann nicht gelesen werden: " + c.error)
          << c.name;
    else
      EXPECT_EQ(ToString(ReadFileBytes(path)), "<x/>");
  }
  // A folder listing gives the regular files only.
  std::vector<std::string> listed = ListFiles(dir.path());
  std::sort(listed.begin(), listed.end());
  // ListFiles keeps echt.xml and the link to it, and leaves out the FIFO, the link to /dev/zero,
  // the dangling link and the folder.
  EXPECT_EQ(listed, (std::vector<std::string>{"echt.xml", "verweis.xml"}));
}

TEST(Files, ReadingStopsAtTheSizeLimit) {
  test::TempDir dir;
  test::WriteFile(dir.file("a"), std::string(100, 'x'));
  // The limit is inclusive: a file of exactly the limit is read, while a limit one byte smaller
  // refuses it.
  EXPECT_EQ(ReadFileBytes(dir.file("a"), 100).size(), 100u);
  // The message states the limit in whole megabytes rounded down, so 99 bytes shows as 0 MB and 3
  // << 20 bytes, which is 3145728, as 3 MB.
  EXPECT_EQ(test::ErrorOf([&] { ReadFileBytes(dir.file("a"), 99); }),
            "Die Datei " + dir.file("a") + " ist zu groß (mehr als 0 MB).");
  test::WriteFile(dir.file("b"), std::string((3 << 20) + 1, 'x'));
  EXPECT_EQ(test::ErrorOf([&] { ReadFileBytes(dir.file("b"), 3 << 20); }),
            "Die Datei " + dir.file("b") + " ist zu groß (mehr als 3 MB).");
  test::WriteFile(dir.file("leer"), "");
  // An empty file reads as empty bytes under the default limit.
  EXPECT_TRUE(ReadFileBytes(dir.file("leer")).empty());
}

TEST(Files, LinkTargetFollowsLinksToTheirEnd) {
  test::TempDir dir;
  test::WriteFile(dir.file("echt.ini"), "x");
  fs::create_symlink("echt.ini", dir.file("eins.ini")); // relative to the link's folder
  fs::create_symlink(dir.file("eins.ini"), dir.file("zwei.ini"));
  fs::create_symlink(dir.file("neu.ini"), dir.file("vor.ini")); // the target does not exist yet
  const std::string real = fs::canonical(dir.file("echt.ini")).string();
  // A chain of links resolves to the canonical path of the final file.
  EXPECT_EQ(LinkTarget(dir.file("zwei.ini")), real);
  EXPECT_EQ(LinkTarget(dir.file("eins.ini")), real);
  // A path that is not a link comes back as given, not canonicalized.
  EXPECT_EQ(LinkTarget(dir.file("echt.ini")), dir.file("echt.ini"));
  // A dangling link still resolves: its folder is canonicalized and the missing name is appended.
  EXPECT_EQ(LinkTarget(dir.file("vor.ini")), (fs::canonical(dir.path()) / "neu.ini").string());
}

TEST(Files, PathHelpers) {
  EXPECT_EQ(FileNameOf("/a/b/c.xml"), "c.xml");
  EXPECT_EQ(FileNameOf("c.xml"), "c.xml");
  EXPECT_EQ(FolderOf("/a/b/c.xml"), "/a/b");
  EXPECT_EQ(FolderOf("/c.xml"), "/");
  // Only the last dot of the last component counts, so dots in folder names are ignored.
  EXPECT_EQ(ExtensionOf("/a.b/c.tar.gz"), ".gz");
  EXPECT_EQ(ExtensionOf("/a.b/c"), "");
  EXPECT_EQ(WithoutExtension("/a/datei.v2.xml"), "/a/datei.v2");
  EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
  // AbsolutePath removes . and .. components and a trailing slash; an empty path throws Error.
  EXPECT_EQ(AbsolutePath("/a/./b/../c/"), "/a/c");
  EXPECT_THROW(AbsolutePath(""), Error);
}

} // namespace
} // namespace fakturon
