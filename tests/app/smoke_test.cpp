/*
 * Checks only that the application title reads exactly Quorvel.
 */
#include "app/appinfo.h"

#include <gtest/gtest.h>

TEST(AppInfo, TitleIsQuorvel)
{
    EXPECT_EQ(qv::app::applicationTitle(), QStringLiteral("Quorvel"));
}
