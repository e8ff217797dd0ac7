#include "common/money.h"
#include <gtest/gtest.h>
using namespace quorvane;
TEST(Money, Placeholder) { EXPECT_EQ(Money::parse(u"1.5").value().toString(), QStringLiteral("1.5000")); }
