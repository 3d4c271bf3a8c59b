#include "Formula.h"
#include <gtest/gtest.h>
TEST(X, Y) { EXPECT_EQ(NormalizeFormula("3*sin(6*t)"), "3*\xC8(6*T)"); }
