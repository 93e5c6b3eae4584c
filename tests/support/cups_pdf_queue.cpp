/*
 * Prepares a cups-pdf queue, works out where its files land and finds a job's PDF there. Removal
 * and waiting share one name match, so old output has to be removed before printing and the wait
 * comes after.
 */
#include "support/cups_pdf_queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTest>

#include <cups/cups.h>
#include <pwd.h>

#include <cstdlib>

namespace tarvo::test {

namespace {

// Matches the job name anywhere in the file name: for "fis", both "fis.pdf" and "job_7-fis.pdf"
// count.
QStringList jobFiles(const QString& folder, const QString& jobName)
{
    return QDir(folder).entryList({ QStringLiteral("*") + jobName + QStringLiteral("*.pdf") }, QDir::Files);
}

} // namespace

bool setUpCupsPdfQueue(const QString& script)
{
    return std::system(("sh '" + script + "' " + kCupsPdfQueue).toLocal8Bit().constData()) == 0;
}

QString cupsPdfOutFolder()
{
    const passwd* user = getpwnam(cupsUser());
    const QString home = user ? QString::fromLocal8Bit(user->pw_dir) : QDir::homePath();
    QString out = QStringLiteral("${HOME}/PDF");
    QFile conf(QStringLiteral("/etc/cups/cups-pdf.conf"));
    if (conf.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : conf.readAll().split('\n')) {
            // The last such line wins, and a commented "#Out" line does not match. Without one,
            // the default above stays.
            if (line.startsWith("Out "))
                out = QString::fromUtf8(line.mid(4)).trimmed();
        }
    }
    return out.replace(QStringLiteral("${HOME}"), home).replace(QStringLiteral("${USER}"), QString::fromLocal8Bit(cupsUser()));
}

void removeCupsPdfOutput(const QString& folder, const QString& jobName)
{
    for (const QString& file : jobFiles(folder, jobName))
        QFile::remove(QDir(folder).filePath(file));
}

QString waitForCupsPdfOutput(const QString& folder, const QString& jobName)
{
    QString path;
    const bool written = QTest::qWaitFor(
        [&] {
            const QStringList files = jobFiles(folder, jobName);
            // An empty file means the PDF has been created but not yet written, so the wait goes
            // on.
            if (files.isEmpty() || QFileInfo(QDir(folder).filePath(files.first())).size() == 0)
                return false;
            path = QDir(folder).filePath(files.first());
            return true;
        },
        20000);
    return written ? path : QString();
}

} // namespace tarvo::test
