#include <gtest/gtest.h>
TEST(Captures, Placeholder) {
    GTEST_SKIP();
}
