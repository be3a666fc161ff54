#pragma once
// File and folder services. Every platform call of the core goes through here and
// file_system.h, so that a port to another system touches these files only.

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"

namespace fakturon {

// A file could not be created or written; what() names the file and the reason in German,
// Errno() gives the system's error number (0 when there is none).
class FileWriteError : public Error {
public:
  explicit FileWriteError(const std::string& message, int err = 0) : Error(message), FErr(err) {}
  int Errno() const { return FErr; }

private:
  int FErr;
};

// A write that must not replace anything found a file, folder or link at the target path.
class TargetExistsError : public FileWriteError {
public:
  explicit TargetExistsError(const std::string& message) : FileWriteError(message, EEXIST) {}
};

// A regular file (not a folder, FIFO or device) is at the path; links are followed.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// A FIFO, device or socket is at the path (links followed).
bool SpecialFileExists(const std::string& path);
// Anything is at the path: a file, folder, special file or a link, dangling or not.
bool PathExists(const std::string& path);
// Both paths lead to one and the same existing file (links followed).
bool SameFile(const std::string& a, const std::string& b);

// The largest file ReadFileBytes reads unless told otherwise: an invoice of 100 000 lines with
// all their details stays well below it.
inline constexpr std::size_t kMaxInputFileBytes = std::size_t{256} << 20;

// The whole file; throws Error with a German message when it cannot be read, is no regular file
// ("Keine reguläre Datei.") or is larger than maxBytes. Never blocks on a FIFO or device.
Bytes ReadFileBytes(const std::string& path, std::size_t maxBytes = kMaxInputFileBytes);

// The file a symbolic link finally points to (it need not exist yet); the path itself when it
// is no link. Writing through it keeps the link.
std::string LinkTarget(const std::string& path);

// Creates the folder and its missing parents; returns false on failure, with the system's error
// number in *err when given.
bool CreateDirectories(const std::string& path, int* err = nullptr);

// How WriteFileAtomic treats a file that already exists at the target.
enum class WriteMode { Replace, NoReplace };

// Writes data to a temporary file in the target's folder and renames it into place, so that
// a failure never leaves a partial file and never changes an existing one. With NoReplace an
// existing target is never replaced (TargetExistsError). Other failures throw FileWriteError.
// The file operations are those of CurrentFileSystem().
void WriteFileAtomic(const std::string& path, const void* data, std::size_t size,
                     WriteMode mode = WriteMode::Replace);
inline void WriteFileAtomic(const std::string& path, const Bytes& data,
                            WriteMode mode = WriteMode::Replace) {
  WriteFileAtomic(path, data.data(), data.size(), mode);
}

// While one exists on a thread, WriteFileAtomic on that thread leaves the syncing of the
// folders (which puts the new names on the disk) to it: it syncs each folder once when it ends,
// so that a group of files costs one folder sync. A file's data is synced before its name
// appears either way.
class DeferredFolderSync {
public:
  DeferredFolderSync();
  ~DeferredFolderSync();
  DeferredFolderSync(const DeferredFolderSync&) = delete;
  DeferredFolderSync& operator=(const DeferredFolderSync&) = delete;

private:
  friend void WriteFileAtomic(const std::string&, const void*, std::size_t, WriteMode);
  DeferredFolderSync* FPrevious;
  std::vector<std::string> FFolders;
};

// Path helpers (forward slashes; a backslash is an ordinary character on this platform).
std::string FileNameOf(std::string_view path);       // the name without folder
std::string FolderOf(std::string_view path);         // the folder without trailing separator
std::string ExtensionOf(std::string_view name);      // from the last "." of the name, or empty
std::string WithoutExtension(std::string_view name); // the name without its last extension
std::string JoinPath(std::string_view folder, std::string_view name);
// An absolute, lexically normalised path relative to the current folder; throws Error for an
// empty path.
std::string AbsolutePath(std::string_view path);

// Files (not folders) directly in a folder, in the order the file system lists them.
std::vector<std::string> ListFiles(const std::string& folder);

// The German text of an errno value, e.g. "Zugriff verweigert".
std::string SystemErrorText(int err);

// Folder for per-user settings ($XDG_CONFIG_HOME, else ~/.config).
std::string UserConfigFolder();

} // namespace fakturon
