#include "parameters.h"

#include <gtest/gtest.h>

namespace {

TEST(Parameters, Placeholder) { EXPECT_EQ(vek::param_index("bypass"), 24); }

}  // namespace
