#include <QApplication>
#include <gtest/gtest.h>

// Widget and network tests need a running application object. Without an
// explicit QT_QPA_PLATFORM they run offscreen, which also lets CTest list the
// tests at build time on a machine without a display.
int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
