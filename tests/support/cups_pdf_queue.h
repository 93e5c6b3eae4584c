#pragma once

#include <QString>

namespace tarvo::test {

// The cups-pdf queue the printing tests print on; the test's setup script creates it.
inline const QString kCupsPdfQueue = QStringLiteral("TarvoTermal");

// Runs the setup script for kCupsPdfQueue; true when it succeeded. The real print system is part of
// these tests: without it they fail, they never skip.
bool setUpCupsPdfQueue(const QString& script);

// Where cups-pdf writes the job user's files: the Out line of its configuration, with the user's
// home from the password database (the tests' HOME is a temporary folder).
QString cupsPdfOutFolder();

// Removes what earlier runs printed under the job name, so only this run's file can turn up.
void removeCupsPdfOutput(const QString& folder, const QString& jobName);

// Waits up to 20 seconds for a non-empty PDF of the job; its path, or empty when none came.
QString waitForCupsPdfOutput(const QString& folder, const QString& jobName);

} // namespace tarvo::test
