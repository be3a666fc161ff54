#pragma once
// What the system still grants this process: the platform calls behind the sizing of a batch.

#include <cstddef>
#include <optional>

namespace fakturon {

// Bytes of address space the process may still take before its limit (RLIMIT_AS, as set by
// ulimit -v or prlimit --as); nullopt when there is no limit or it cannot be read.
std::optional<std::size_t> AddressSpaceLeft();

// The address space a new thread takes for its stack.
std::size_t ThreadStackBytes();

// Threads that work inside one conversion (the PDF writer compresses on a second thread) take
// one of the process's spare threads: as many as the cores less one unless a batch says how
// many it leaves spare, so that a run never has more threads at work than -j says.
bool TakeSpareThread();
void ReturnSpareThread();

// Sets the number of spare threads while it lives (a batch: -j less its workers), then puts
// the previous number back.
class SpareThreadsScope {
public:
  explicit SpareThreadsScope(int spare);
  ~SpareThreadsScope();
  SpareThreadsScope(const SpareThreadsScope&) = delete;
  SpareThreadsScope& operator=(const SpareThreadsScope&) = delete;

private:
  int FPrevious;
};

} // namespace fakturon
