/*
 * Checks that Trim strips blanks and control characters such as U+0001 from both ends, down to
 * empty.
 */
#include <gtest/gtest.h>

#include "model/number_format.h"
#include "model/text.h"

namespace fakturon {
namespace {

TEST(Text, TrimRemovesControlCharactersAndBlanks) {
  EXPECT_EQ(Trim(" \t\r\n abc \x01"), "abc");
  EXPECT_EQ(Trim("   "), "");
}

} // namespace
} // namespace fakturon
