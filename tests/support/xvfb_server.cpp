/*
 * Starts an Xvfb process and learns its display number from the process's standard output.
 * m_process and m_display are set only once that number has arrived; each earlier exit leaves them
 * empty and puts the reason in m_error. A caller therefore checks isRunning() before using
 * display().
 */
#include "support/xvfb_server.h"

#include <QElapsedTimer>
#include <QStandardPaths>

namespace tarvo::test {

XvfbServer::XvfbServer()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("Xvfb bulunamadı (xvfb paketi kurulmalı)");
        return;
    }
    // -displayfd: the server picks a free display itself and writes its number, so tests that start
    // servers at the same time never collide.
    auto process = std::make_unique<QProcess>();
    // Keeps the server's messages on standard error out of the number read from standard output.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(program,
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    if (!process->waitForStarted(5000)) {
        m_error = QStringLiteral("Xvfb başlatılamadı: ") + process->errorString();
        return;
    }
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    // The newline marks the number as complete; a first read might bring just part of it. Short
    // waits let the loop notice a server that has ended.
    while (!answer.contains('\n') && timer.elapsed() < 15000 && process->state() == QProcess::Running) {
        process->waitForReadyRead(200);
        answer += process->readAllStandardOutput();
    }
    bool ok = false;
    const int number = answer.trimmed().toInt(&ok);
    if (!ok || process->state() != QProcess::Running) {
        m_error = QStringLiteral("Xvfb ekran numarası vermedi: ") + QString::fromLocal8Bit(process->readAllStandardError());
        process->kill();
        process->waitForFinished(2000);
        return;
    }
    // An answer of "93" and a newline becomes ":93".
    m_display = QStringLiteral(":%1").arg(number);
    m_process = std::move(process);
}

XvfbServer::~XvfbServer()
{
    if (!m_process)
        return;
    // Asks the server to end first and kills it only after 5 seconds.
    m_process->terminate();
    if (!m_process->waitForFinished(5000))
        m_process->kill();
    m_process->waitForFinished(2000);
}

bool XvfbServer::isRunning() const { return m_process && m_process->state() == QProcess::Running; }

} // namespace tarvo::test
