#pragma once

#include <QFile>
#include <QTemporaryDir>

namespace tarvo::test {

// Points the test program at its own empty home folder, so no test can touch the user's documents,
// configuration or keyring; TARVO_TEST_KEEP_HOME keeps the real one.
inline void useEmptyHome(const QTemporaryDir& home)
{
    if (qEnvironmentVariableIsSet("TARVO_TEST_KEEP_HOME"))
        return;
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DOCUMENTS_DIR");
}

} // namespace tarvo::test
