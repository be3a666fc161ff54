#include "base/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <fmt/format.h>

#include "base/file_system.h"
#include "base/unique_handle.h"

namespace fakturon {
namespace {

// write() is given at most this much at a time.
constexpr std::size_t kWriteChunk = std::size_t{1} << 20;

FileWriteError WriteFailure(const std::string& path, int err) {
  return FileWriteError(
      fmt::format("Die Datei {} kann nicht geschrieben werden: {}.", path, SystemErrorText(err)),
      err);
}

// Temporary files get a name of their own, short whatever the target's name, and are locked
// (flock) for as long as they are in use: the leftover of a killed process is the one file
// with the prefix that nobody holds locked, however long a run at work may be stopped and
// whatever the clocks of the machines that share the folder say.
constexpr std::string_view kTempPrefix = ".fakturon-tmp-";

// Removes the leftovers of earlier processes in the folder, once per folder and process: files
// with the temporary prefix that no process holds locked.
void RemoveLeftovers(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::string> done;
  {
    std::lock_guard lock(mutex);
    if (!done.insert(folder).second)
      return;
  }
  const UniqueDir d(opendir(folder.c_str()));
  if (!d)
    return;
  while (dirent* e = readdir(d.Get())) {
    const std::string_view name = e->d_name;
    if (name.substr(0, kTempPrefix.size()) != kTempPrefix)
      continue;
    const std::string path = JoinPath(folder, name);
    // Opened for writing, as NFS grants an exclusive lock only then (and a file this user may
    // not write is none of its leftovers).
    const UniqueFd fd(open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
      continue;
    struct stat st;
    if (fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) && flock(fd.Get(), LOCK_EX | LOCK_NB) == 0)
      unlink(path.c_str()); // still locked by us: its writer cannot take it back meanwhile
  }
}

// An exclusive lock on a temporary file, on a descriptor of its own: the file itself is closed
// (and its close checked) before it is renamed, and stays locked until then.
class TempFileLock {
public:
  // Locks the file at path. False when the file is gone: another process's cleanup removed it
  // before the lock was taken. A file system that cannot lock leaves the file unlocked; the
  // cleanup then cannot lock it either and leaves it alone.
  bool Acquire(const std::string& path) {
    FFd = UniqueFd(open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!FFd)
      return errno != ENOENT;
    int rc;
    while ((rc = flock(FFd.Get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat st;
    return rc != 0 || fstat(FFd.Get(), &st) != 0 || st.st_nlink > 0;
  }

private:
  UniqueFd FFd;
};

// A temporary file beside the target: written, synced, closed and still locked.
struct TempFile {
  std::string Path;
  TempFileLock Lock;
};

TargetExistsError TargetExists(const std::string& path) {
  return TargetExistsError(fmt::format("Die Datei {} existiert bereits.", path));
}

// All bytes into the file; 0 or the errno value of the failure.
int WriteAll(FileSystem& fs, FileHandle file, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    std::size_t written = 0;
    if (const int err = fs.Write(file, p, std::min(size, kWriteChunk), written))
      return err;
    p += written;
    size -= written;
  }
  return 0;
}

// Writes the data to a new hidden file beside path. On failure the temporary file is removed
// and FileWriteError names path.
TempFile WriteTempFile(FileSystem& fs, const std::string& path, const void* data,
                       std::size_t size) {
  const std::string parent = FolderOf(path);
  const std::string folder = parent.empty() ? std::string(".") : parent;
  RemoveLeftovers(folder);
  for (int attempt = 1;; ++attempt) {
    TempFile tmp;
    FileHandle file{};
    if (const int err =
            fs.CreateTemp(JoinPath(folder, std::string(kTempPrefix) + "XXXXXX"), tmp.Path, file))
      throw WriteFailure(path, err);
    if (!tmp.Lock.Acquire(tmp.Path)) {
      fs.Close(file);
      if (attempt < 3)
        continue; // taken by a cleanup in the instant before it was locked: a new one
      throw WriteFailure(path, ENOENT);
    }
    int err = WriteAll(fs, file, data, size);
    if (err == 0)
      err = fs.Sync(file);
    if (err != 0) {
      fs.Close(file);
      fs.Unlink(tmp.Path);
      throw WriteFailure(path, err);
    }
    if (const int closeErr = fs.Close(file)) {
      fs.Unlink(tmp.Path);
      throw WriteFailure(path, closeErr);
    }
    return tmp;
  }
}

// Link() fails so on file systems that have no hard links.
bool NoHardLinks(int err) {
  return err == EPERM || err == EOPNOTSUPP || err == ENOSYS;
}

} // namespace

std::string SystemErrorText(int err) {
  switch (err) {
  case EACCES:
  case EPERM:
    return "Zugriff verweigert";
  case ENOENT:
    return "Datei oder Ordner nicht gefunden";
  case ENOTDIR:
    return "Ein Teil des Pfades ist kein Ordner";
  case EISDIR:
    return "Der Pfad ist ein Ordner";
  case ENOSPC:
    return "Nicht genügend Speicherplatz auf dem Datenträger";
  case EDQUOT:
    return "Speicherkontingent überschritten";
  case EROFS:
    return "Der Datenträger ist schreibgeschützt";
  case EEXIST:
    return "Die Datei existiert bereits";
  case ENAMETOOLONG:
    return "Der Dateiname ist zu lang";
  case EIO:
    return "Ein-/Ausgabefehler";
  case EMFILE:
  case ENFILE:
    return "Zu viele geöffnete Dateien";
  case EBUSY:
  case ETXTBSY:
    return "Die Datei wird von einem anderen Programm verwendet";
  default:
    return fmt::format("Systemfehler {}", err);
  }
}

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SpecialFileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
         !S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return !a.empty() && !b.empty() && stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

Bytes ReadFileBytes(const std::string& path, std::size_t maxBytes) {
  auto fail = [&](int err) {
    return Error(
        fmt::format("Die Datei {} kann nicht gelesen werden: {}.", path, SystemErrorText(err)));
  };
  // Opened without blocking, so that a FIFO or a device cannot stop the program; only a
  // regular file is then read.
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd)
    throw fail(errno);
  struct stat st;
  if (fstat(fd.Get(), &st) != 0)
    throw fail(errno);
  if (!S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode))
      throw fail(EISDIR);
    throw Error(fmt::format("Die Datei {} kann nicht gelesen werden: Keine reguläre Datei.", path));
  }
  auto tooLarge = [&] {
    return Error(fmt::format("Die Datei {} ist zu groß (mehr als {} MB).", path, maxBytes >> 20));
  };
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
    throw tooLarge();
  // One byte more than the file has: the read that finds the end needs no larger buffer.
  Bytes data(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t size = 0;
  for (;;) {
    if (size == data.size()) {
      if (size >= maxBytes + 1)
        throw tooLarge(); // the file grew while it was read
      data.resize(std::min(maxBytes + 1, std::max<std::size_t>(size * 2, 65536)));
    }
    const ssize_t n = read(fd.Get(), data.data() + size, data.size() - size);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      throw fail(errno);
    }
    if (n == 0)
      break;
    size += static_cast<std::size_t>(n);
  }
  if (size > maxBytes)
    throw Error(fmt::format("Die Datei {} ist zu groß (mehr als {} MB).", path, maxBytes >> 20));
  data.resize(size);
  return data;
}

std::string LinkTarget(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path p(path);
  std::error_code ec;
  // A bounded number of steps: a loop of links ends like the system's own resolution would.
  for (int step = 0; step < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++step) {
    const fs::path target = fs::read_symlink(p, ec);
    if (ec)
      return path;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  if (p == fs::path(path))
    return path;
  const fs::path resolved = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal().string() : resolved.string();
}

bool CreateDirectories(const std::string& path, int* err) {
  if (err)
    *err = 0;
  if (path.empty()) {
    if (err)
      *err = ENOENT;
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (DirectoryExists(path))
    return true;
  if (err)
    *err = PathExists(path) ? EEXIST : ec ? ec.value() : ENOTDIR; // a file takes its place
  return false;
}

namespace {

thread_local DeferredFolderSync* t_deferredSync = nullptr;

// Puts the new name of path on the disk, so that it survives a power loss too; now, or when the
// thread's DeferredFolderSync ends.
void SyncFolderOf(FileSystem& fs, const std::string& path, std::vector<std::string>* deferred) {
  std::string folder = FolderOf(path);
  if (!deferred) {
    fs.SyncFolder(folder);
    return;
  }
  if (std::find(deferred->begin(), deferred->end(), folder) == deferred->end())
    deferred->push_back(std::move(folder));
}

} // namespace

DeferredFolderSync::DeferredFolderSync() : FPrevious(t_deferredSync) {
  t_deferredSync = this;
}

DeferredFolderSync::~DeferredFolderSync() {
  t_deferredSync = FPrevious;
  FileSystem& fs = CurrentFileSystem();
  for (const std::string& folder : FFolders)
    fs.SyncFolder(folder);
}

void WriteFileAtomic(const std::string& path, const void* data, std::size_t size, WriteMode mode) {
  std::vector<std::string>* deferred = t_deferredSync ? &t_deferredSync->FFolders : nullptr;
  FileSystem& fs = CurrentFileSystem();
  if (mode == WriteMode::NoReplace && fs.Exists(path))
    throw TargetExists(path);
  const TempFile tmp = WriteTempFile(fs, path, data, size);
  if (mode == WriteMode::Replace) {
    if (const int err = fs.Rename(tmp.Path, path)) {
      fs.Unlink(tmp.Path);
      throw WriteFailure(path, err);
    }
    SyncFolderOf(fs, path, deferred);
    return;
  }
  // No-replace: link() fails with EEXIST instead of replacing a file that appeared meanwhile.
  int err = fs.Link(tmp.Path, path);
  if (NoHardLinks(err)) {
    // Without hard links the name is reserved by creating it exclusively, and the finished file
    // is renamed over the reservation.
    err = fs.CreateExclusive(path);
    if (err == 0) {
      if (const int renameErr = fs.Rename(tmp.Path, path)) {
        fs.Unlink(path);
        fs.Unlink(tmp.Path);
        throw WriteFailure(path, renameErr);
      }
      SyncFolderOf(fs, path, deferred);
      return;
    }
  }
  fs.Unlink(tmp.Path);
  if (err == EEXIST)
    throw TargetExists(path);
  if (err != 0)
    throw WriteFailure(path, err);
  SyncFolderOf(fs, path, deferred);
}

std::string FileNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FolderOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos)
    return std::string();
  if (slash == 0)
    return "/";
  return std::string(path.substr(0, slash));
}

std::string ExtensionOf(std::string_view name) {
  const std::string file = FileNameOf(name);
  const std::size_t dot = file.find_last_of('.');
  return dot == std::string::npos ? std::string() : file.substr(dot);
}

std::string WithoutExtension(std::string_view name) {
  const std::string ext = ExtensionOf(name);
  return std::string(name.substr(0, name.size() - ext.size()));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  if (folder.empty())
    return std::string(name);
  std::string r(folder);
  if (r.back() != '/')
    r.push_back('/');
  r.append(name);
  return r;
}

std::string AbsolutePath(std::string_view path) {
  if (path.empty())
    throw Error("Leerer Pfad.");
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec)
    throw Error(fmt::format("Ungültiger Pfad: {}", path));
  std::string r = p.lexically_normal().string();
  if (r.size() > 1 && r.back() == '/')
    r.pop_back();
  return r;
}

std::vector<std::string> ListFiles(const std::string& folder) {
  std::vector<std::string> names;
  const UniqueDir d(opendir(folder.c_str()));
  if (!d)
    throw Error(fmt::format("Der Ordner {} kann nicht gelesen werden: {}.", folder,
                            SystemErrorText(errno)));
  while (dirent* e = readdir(d.Get())) {
    const std::string name = e->d_name;
    if (name == "." || name == "..")
      continue;
    if (FileExists(JoinPath(folder, name)))
      names.push_back(name);
  }
  return names;
}

static std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : ".";
}

std::string UserConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/')
    return xdg;
  return JoinPath(HomeFolder(), ".config");
}

} // namespace fakturon
