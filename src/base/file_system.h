#pragma once
// The low-level file operations that WriteFileAtomic is built from, behind an interface: the
// program uses the platform's file system, and a test may put its own in place for a while
// (ScopedFileSystem) to act out a full disk or a failing rename.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fakturon {

// An open file of a FileSystem (a descriptor on POSIX systems).
using FileHandle = std::intptr_t;

// Each operation that can fail returns 0 on success, else the errno value of the failure
// (SystemErrorText gives its German text).
class FileSystem {
public:
  virtual ~FileSystem() = default;

  // Something (file, folder or link, dangling or not) exists at the path.
  virtual bool Exists(const std::string& path) = 0;
  // Creates and opens a new, empty file for writing whose name is nameTemplate with its last
  // six characters ("XXXXXX") chosen to make it unique; path receives that name. The file gets
  // the permissions of any new file (0666 less the umask).
  virtual int CreateTemp(const std::string& nameTemplate, std::string& path, FileHandle& file) = 0;
  // Writes up to size bytes (at least one unless it fails); written receives how many.
  virtual int Write(FileHandle file, const void* data, std::size_t size, std::size_t& written) = 0;
  // Puts the written data on the disk; a file system that cannot do that is no failure.
  virtual int Sync(FileHandle file) = 0;
  virtual int Close(FileHandle file) = 0;
  // Gives the file the new name, replacing a file of that name.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Gives the file a second name; fails with EEXIST when something exists at `to`, and with
  // EPERM or EOPNOTSUPP on file systems without hard links (FAT, exFAT, some network shares).
  virtual int Link(const std::string& from, const std::string& to) = 0;
  // Creates an empty file at the path, which must be free: fails with EEXIST when anything
  // exists there (O_CREAT | O_EXCL).
  virtual int CreateExclusive(const std::string& path) = 0;
  virtual int Unlink(const std::string& path) = 0;
  // Puts the folder's entries (a new or renamed name) on the disk; best effort, like Sync.
  virtual int SyncFolder(const std::string& /*folder*/) { return 0; }
};

// The platform's file system.
FileSystem& SystemFileSystem();

// The file system that WriteFileAtomic uses: the platform's, unless a ScopedFileSystem has put
// another in place.
FileSystem& CurrentFileSystem();

// Puts a file system in place of the current one for its lifetime, then restores the previous
// one. Scopes nest; the file system must outlive the scope.
class ScopedFileSystem {
public:
  explicit ScopedFileSystem(FileSystem& fileSystem);
  ~ScopedFileSystem();
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

private:
  FileSystem* FPrevious;
};

} // namespace fakturon
