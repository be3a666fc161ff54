#include <gtest/gtest.h>

#include "base/resources.h"

namespace fakturon {
namespace {

TEST(SpareThreadsTest, ABatchSetsTheSpareCountAndPutsItBack) {
  {
    const SpareThreadsScope none(0); // -j 2 with two workers busy
    EXPECT_FALSE(TakeSpareThread());
    {
      const SpareThreadsScope one(1); // -j 2 with one file
      EXPECT_TRUE(TakeSpareThread());
      EXPECT_FALSE(TakeSpareThread());
      ReturnSpareThread();
      EXPECT_TRUE(TakeSpareThread());
      ReturnSpareThread();
    }
    EXPECT_FALSE(TakeSpareThread());
  }
  {
    const SpareThreadsScope negative(-3); // more workers than -j never happen; none spare
    EXPECT_FALSE(TakeSpareThread());
  }
}

} // namespace
} // namespace fakturon
