#include "support/test_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The services' own test program: no widget, no window, and no screen library to link. Like the
// other test programs it runs with its own empty home folder, so no test can touch the user's
// documents, configuration or keyring.
int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tarvo-test-home-XXXXXX"));
    tarvo::test::useEmptyHome(home);
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
