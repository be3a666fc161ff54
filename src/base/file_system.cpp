#include "base/file_system.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/unique_handle.h"

namespace fakturon {
namespace {

// The process's umask, read once: setting it to 0 and back on every write would leave files
// open to everyone that another thread creates meanwhile. Linux shows it without a change.
mode_t ReadUmask() {
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f))
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found)
      return static_cast<mode_t>(mask);
  }
  const mode_t m = umask(0);
  umask(m);
  return m;
}

mode_t CurrentUmask() {
  static const mode_t mask = ReadUmask();
  return mask;
}

int Descriptor(FileHandle file) {
  return static_cast<int>(file);
}

class PosixFileSystem final : public FileSystem {
public:
  bool Exists(const std::string& path) override {
    struct stat st; // a dangling link occupies the name too
    return lstat(path.c_str(), &st) == 0;
  }

  int CreateTemp(const std::string& nameTemplate, std::string& path, FileHandle& file) override {
    std::vector<char> name(nameTemplate.begin(), nameTemplate.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0)
      return errno;
    // mkstemp creates the file for the owner only; a saved file is an ordinary file.
    fchmod(fd, 0666 & ~CurrentUmask());
    path = name.data();
    file = fd;
    return 0;
  }

  int Write(FileHandle file, const void* data, std::size_t size, std::size_t& written) override {
    for (;;) {
      const ssize_t n = write(Descriptor(file), data, size);
      if (n >= 0) {
        written = static_cast<std::size_t>(n);
        return 0;
      }
      if (errno != EINTR)
        return errno;
    }
  }

  int Sync(FileHandle file) override {
    // EINVAL and EROFS: a file system (or special file) that has nothing to sync.
    if (fsync(Descriptor(file)) != 0 && errno != EINVAL && errno != EROFS)
      return errno;
    return 0;
  }

  int Close(FileHandle file) override { return close(Descriptor(file)) == 0 ? 0 : errno; }

  int Rename(const std::string& from, const std::string& to) override {
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int Link(const std::string& from, const std::string& to) override {
    return link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int CreateExclusive(const std::string& path) override {
    const UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    return fd ? 0 : errno;
  }

  int Unlink(const std::string& path) override { return unlink(path.c_str()) == 0 ? 0 : errno; }

  int SyncFolder(const std::string& folder) override {
    const UniqueFd fd(
        open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
      return errno;
    return fsync(fd.Get()) != 0 && errno != EINVAL && errno != EROFS ? errno : 0;
  }
};

std::atomic<FileSystem*> g_current{nullptr}; // null: the platform's

} // namespace

FileSystem& SystemFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

FileSystem& CurrentFileSystem() {
  FileSystem* current = g_current.load();
  return current ? *current : SystemFileSystem();
}

ScopedFileSystem::ScopedFileSystem(FileSystem& fileSystem)
    : FPrevious(g_current.exchange(&fileSystem)) {}

ScopedFileSystem::~ScopedFileSystem() {
  g_current.store(FPrevious);
}

} // namespace fakturon
