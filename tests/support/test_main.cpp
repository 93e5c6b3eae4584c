#include "core/ui/kit_widgets.h"
#include "platform/ui/qt_turkish_texts.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every test program runs offscreen and with its own empty home folder, so no test can touch the
// user's documents, configuration or keyring.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tarvo-test-home-XXXXXX"));
    tarvo::test::useEmptyHome(home);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // The program's own rules for every window, as its main sets them.
    tarvo::core::installWheelRule();
    tarvo::platform::installTurkishQtTexts();
    return RUN_ALL_TESTS();
}
