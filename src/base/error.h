#pragma once
// The one exception type for user-facing failures: what() is the complete German message.

#include <stdexcept>
#include <string>

namespace fakturon {

class Error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

} // namespace fakturon
