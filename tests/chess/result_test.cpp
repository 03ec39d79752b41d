/*
 * Checks that qv::Result tests true and yields its value through operator*, while failure() tests
 * false and returns its error.
 */
#include "chess/result.h"

#include <gtest/gtest.h>
#include <string>

namespace {

enum class TestError { Bad };

TEST(Result, CarriesValueOrError)
{
    qv::Result<std::string, TestError> ok(std::string("e4"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, "e4");

    auto bad = qv::Result<std::string, TestError>::failure(TestError::Bad);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), TestError::Bad);
}

} // namespace
