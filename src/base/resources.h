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

} // namespace fakturon
