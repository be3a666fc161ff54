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
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0)
      ::close(fd_);
  }

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

private:
  int fd_ = -1;
};

class UniqueDir {
public:
  explicit UniqueDir(DIR* dir) : dir_(dir) {}
  UniqueDir(const UniqueDir&) = delete;
  UniqueDir& operator=(const UniqueDir&) = delete;
  ~UniqueDir() {
    if (dir_ != nullptr)
      ::closedir(dir_);
  }

  DIR* Get() const { return dir_; }
  explicit operator bool() const { return dir_ != nullptr; }

private:
  DIR* dir_;
};

} // namespace fakturon
