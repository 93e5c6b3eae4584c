/*
 * Sends failures and information lines to one logging category; the failure variants all end in
 * the text overload of logFailure, which appends the call stack.
 */
#include "platform/log.h"

#include <QLoggingCategory>
#include <QStringList>

#include <execinfo.h>

namespace tarvo::platform {

namespace {

Q_LOGGING_CATEGORY(lcTarvo, "tarvo")

QString callStack()
{
    // Deeper stacks are cut at 32 frames and lose their outermost callers.
    void* frames[32];
    const int count = backtrace(frames, 32);
    char** symbols = backtrace_symbols(frames, count);
    QStringList lines;
    // Skip this helper and logFailure itself.
    for (int i = 2; symbols && i < count; ++i)
        lines.append(QStringLiteral("    ") + QString::fromLocal8Bit(symbols[i]));
    // The array and its strings are one allocation, so one free() is enough; a null result is
    // accepted too.
    free(symbols);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void logFailure(const QString& description, const QString& errorText)
{
    qCWarning(lcTarvo).noquote() << description + errorText + QLatin1Char('\n') + callStack();
}

void logFailure(const QString& description, const std::exception& error)
{
    logFailure(description, QString::fromUtf8(error.what()));
}

QString currentExceptionText()
{
    try {
        // Rethrows to learn the type. Outside a catch block there is nothing to rethrow and the
        // process terminates.
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("bilinmeyen hata");
    }
}

void logCurrentException(const QString& description) { logFailure(description, currentExceptionText()); }

void logInfo(const QString& text) { qCInfo(lcTarvo).noquote() << text; }

} // namespace tarvo::platform
