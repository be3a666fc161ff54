#include <gtest/gtest.h>

#include <filesystem>

#include "base/files.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace fakturon {
namespace {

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
  EXPECT_THROW(WriteFileAtomic(path, ToBytes("third"), WriteMode::NoReplace), TargetExistsError);
  EXPECT_EQ(test::ReadFile(path), "second");
  WriteFileAtomic(dir.file("b.pdf"), ToBytes("new"), WriteMode::NoReplace);
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"a.pdf", "b.pdf"}));
}

TEST(Files, FailedWriteLeavesNothingBehind) {
  test::TempDir dir;
  const std::string path = dir.file("a.pdf");
  WriteFileAtomic(path, ToBytes("old"));
  testing::FailWritesAfter(3);
  try {
    WriteFileAtomic(path, ToBytes("a longer new content"));
    ADD_FAILURE() << "no error";
  } catch (const FileWriteError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Die Datei " + path +
                  " kann nicht geschrieben werden: Nicht genügend Speicherplatz auf dem "
                  "Datenträger.");
  }
  testing::FailWritesAfter(std::nullopt);
  EXPECT_EQ(test::ReadFile(path), "old");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"a.pdf"});
  // A missing folder is reported, not created.
  EXPECT_THROW(WriteFileAtomic(dir.file("fehlt/x.pdf"), ToBytes("x")), FileWriteError);
}

TEST(Files, PathHelpers) {
  EXPECT_EQ(FileNameOf("/a/b/c.xml"), "c.xml");
  EXPECT_EQ(FileNameOf("c.xml"), "c.xml");
  EXPECT_EQ(FolderOf("/a/b/c.xml"), "/a/b");
  EXPECT_EQ(FolderOf("/c.xml"), "/");
  EXPECT_EQ(ExtensionOf("/a.b/c.tar.gz"), ".gz");
  EXPECT_EQ(ExtensionOf("/a.b/c"), "");
  EXPECT_EQ(WithoutExtension("/a/datei.v2.xml"), "/a/datei.v2");
  EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(AbsolutePath("/a/./b/../c/"), "/a/c");
  EXPECT_THROW(AbsolutePath(""), Error);
}

} // namespace
} // namespace fakturon
