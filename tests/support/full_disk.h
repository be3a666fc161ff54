#pragma once
// File systems for tests of failed writes: one that passes everything to the platform's file
// system, to derive from, and a disk that is full after a given number of bytes.

#include <cstddef>
#include <string>

#include "base/file_system.h"

namespace fakturon::test {

// Every operation as the platform's file system does it; a test overrides what it changes.
class PassThroughFileSystem : public FileSystem {
public:
  bool Exists(const std::string& path) override;
  int CreateTemp(const std::string& nameTemplate, std::string& path, FileHandle& file) override;
  int Write(FileHandle file, const void* data, std::size_t size, std::size_t& written) override;
  int Sync(FileHandle file) override;
  int Close(FileHandle file) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Link(const std::string& from, const std::string& to) override;
  int CreateExclusive(const std::string& path) override;
  int Unlink(const std::string& path) override;
};

// A disk with room for `room` more bytes in all: a write beyond them fails with ENOSPC.
// Install it with ScopedFileSystem.
class FullDisk final : public PassThroughFileSystem {
public:
  explicit FullDisk(std::size_t room) : FRoom(room) {}
  int Write(FileHandle file, const void* data, std::size_t size, std::size_t& written) override;

private:
  std::size_t FRoom;
};

} // namespace fakturon::test
