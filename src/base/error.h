#pragma once
// The one exception type for user-facing failures: what() is the complete German message.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace fakturon {

class Error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The messages of exhausted resources, as constants: reporting a lack of memory must not need
// memory, so these texts are never built at the moment they are needed.
inline constexpr const char* kOutOfMemoryMessage = "Nicht genügend Arbeitsspeicher.";
inline constexpr const char* kNoThreadMessage =
    "Nicht genügend Systemressourcen für einen weiteren Arbeitsthread.";
// Room for either message in a string that is to receive one without allocating.
inline constexpr std::size_t kResourceMessageCapacity = 80;

} // namespace fakturon
