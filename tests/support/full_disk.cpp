/*
 * Each PassThroughFileSystem operation forwards its arguments to SystemFileSystem() and returns
 * that result unchanged. FullDisk overrides only Write and counts down a byte budget: writes pass
 * through until the budget is spent, and then they fail with ENOSPC.
 */
#include "support/full_disk.h"

#include <algorithm>
#include <cerrno>

namespace fakturon::test {

bool PassThroughFileSystem::Exists(const std::string& path) {
  return SystemFileSystem().Exists(path);
}

int PassThroughFileSystem::CreateTemp(const std::string& nameTemplate, std::string& path,
                                      FileHandle& file) {
  return SystemFileSystem().CreateTemp(nameTemplate, path, file);
}

int PassThroughFileSystem::Write(FileHandle file, const void* data, std::size_t size,
                                 std::size_t& written) {
  return SystemFileSystem().Write(file, data, size, written);
}

int PassThroughFileSystem::Sync(FileHandle file) {
  return SystemFileSystem().Sync(file);
}

int PassThroughFileSystem::Close(FileHandle file) {
  return SystemFileSystem().Close(file);
}

int PassThroughFileSystem::Rename(const std::string& from, const std::string& to) {
  return SystemFileSystem().Rename(from, to);
}

int PassThroughFileSystem::Link(const std::string& from, const std::string& to) {
  return SystemFileSystem().Link(from, to);
}

int PassThroughFileSystem::CreateExclusive(const std::string& path) {
  return SystemFileSystem().CreateExclusive(path);
}

int PassThroughFileSystem::Unlink(const std::string& path) {
  return SystemFileSystem().Unlink(path);
}

int FullDisk::Write(FileHandle file, const void* data, std::size_t size, std::size_t& written) {
  // Once the room is used up, each later write fails before the platform is called.
  if (FRoom == 0)
    return ENOSPC;
  // A write larger than the room left is cut down to fit, so it can come back short. For example,
  // with 10 bytes left a 25-byte write passes on 10, and the next write fails.
  const int err = PassThroughFileSystem::Write(file, data, std::min(size, FRoom), written);
  // Only a successful write uses up room, and only by the count it reported as written.
  if (err == 0)
    FRoom -= written;
  return err;
}

} // namespace fakturon::test
