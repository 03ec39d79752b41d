#include "ui/main/mainwindow.h"

#include <gtest/gtest.h>

TEST(MainWindow, OpensWithProductTitle)
{
    qv::ui::MainWindow window;
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quorvel"));
    EXPECT_TRUE(window.close());
}
