#include <QApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

// Widget and network tests need a running application object. Without an
// explicit QT_QPA_PLATFORM they run offscreen, which also lets CTest list the
// tests at build time on a machine without a display.
//
// --qv-device-pixel-ratio=N runs the tests on a screen of that ratio (as
// QT_SCALE_FACTOR does), for the High-DPI drawing tests.
int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    constexpr std::string_view kRatio = "--qv-device-pixel-ratio=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.substr(0, kRatio.size()) != kRatio) continue;
        qputenv("QT_SCALE_FACTOR", QByteArray(argv[i] + kRatio.size()));
        std::copy(argv + i + 1, argv + argc + 1, argv + i);
        --argc;
        break;
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
