#pragma once
// Checking the complete German message of a failure, in the manner of {fmt}'s
// EXPECT_THROW_MSG: EXPECT_ERROR_MSG(ReadFileBytes(path), "Die Datei ... kann nicht ...").

#include <exception>
#include <string>

#include <gtest/gtest.h>

namespace fakturon::test {

// The what() of the exception that f throws; "(keine Ausnahme)" when it returns normally.
template <class F> std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(keine Ausnahme)";
}

} // namespace fakturon::test

// Expects the statement to throw, with exactly this message.
#define EXPECT_ERROR_MSG(statement, message)                                                       \
  EXPECT_EQ(::fakturon::test::ErrorOf([&] { statement; }), (message)) << #statement
