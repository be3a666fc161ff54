#pragma once
// Owners of a file descriptor and of a directory stream: closed when the owner goes, on every
// path out of a function, an exception included. A close whose result matters (a file that was
// written) is made explicitly before; these owners ignore it.

#include <dirent.h>
#include <unistd.h>

#include <utility>

namespace fakturon {

class UniqueFd {
public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : FFd(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    std::swap(FFd, other.FFd);
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (FFd >= 0)
      ::close(FFd);
  }

  int Get() const { return FFd; }
  explicit operator bool() const { return FFd >= 0; }

private:
  int FFd = -1;
};

class UniqueDir {
public:
  explicit UniqueDir(DIR* dir) : FDir(dir) {}
  UniqueDir(const UniqueDir&) = delete;
  UniqueDir& operator=(const UniqueDir&) = delete;
  ~UniqueDir() {
    if (FDir != nullptr)
      ::closedir(FDir);
  }

  DIR* Get() const { return FDir; }
  explicit operator bool() const { return FDir != nullptr; }

private:
  DIR* FDir;
};

} // namespace fakturon
