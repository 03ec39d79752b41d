/*
 * Builds the main window from a fresh app state and an in-memory secret store and checks its title
 * and object name.
 */
#include "app/secretstore.h"
#include "app/settings.h"
#include "ui/main/mainwindow.h"

#include <gtest/gtest.h>

TEST(MainWindow, OpensWithProductTitle)
{
    qv::app::AppState state;
    qv::app::MemorySecretStore secrets;
    qv::ui::TForm1 window(state, &secrets);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quorvel"));
    EXPECT_EQ(window.objectName(), QStringLiteral("Form1"));
}
