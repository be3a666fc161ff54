#include "base/resources.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace fakturon {

std::optional<std::size_t> AddressSpaceLeft() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::nullopt;
  // The first field of /proc/self/statm: the whole address space in use, in pages.
  unsigned long pages = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f)
    return std::nullopt;
  const bool read = std::fscanf(f, "%lu", &pages) == 1;
  std::fclose(f);
  if (!read)
    return std::nullopt;
  const std::size_t used = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return used < limit.rlim_cur ? static_cast<std::size_t>(limit.rlim_cur) - used : 0;
}

std::size_t ThreadStackBytes() {
  // New threads get the soft stack limit as their stack (2 MB when it is unlimited).
  struct rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::size_t{2} << 20;
  return static_cast<std::size_t>(limit.rlim_cur);
}

namespace {

// Spare threads left; the default leaves the cores less one.
std::atomic<int>& SpareThreads() {
  static std::atomic<int> spare{
      std::max(0, static_cast<int>(std::thread::hardware_concurrency()) - 1)};
  return spare;
}

} // namespace

bool TakeSpareThread() {
  std::atomic<int>& spare = SpareThreads();
  for (int n = spare.load(); n > 0;)
    if (spare.compare_exchange_weak(n, n - 1))
      return true;
  return false;
}

void ReturnSpareThread() {
  SpareThreads().fetch_add(1);
}

SpareThreadsScope::SpareThreadsScope(int spare)
    : FPrevious(SpareThreads().exchange(std::max(0, spare))) {}

SpareThreadsScope::~SpareThreadsScope() {
  SpareThreads().store(FPrevious);
}

} // namespace fakturon
