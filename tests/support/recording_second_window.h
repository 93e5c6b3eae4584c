/*
 * Stands in for a second window with one open flag that open, close and send share. Opening
 * records the argument even when the answer is a refusal, and messages are kept only while the
 * flag is set.
 */
#pragma once

#include "platform/second_window.h"

#include <QList>

namespace tarvo::test {

// A multi-window facility that answers with the definition a test sets and records what it is asked
// to open and send.
class RecordingSecondWindow final : public platform::SecondWindow {
public:
    std::optional<platform::WindowDefinition> definition = platform::WindowDefinition { QStringLiteral("0"), QString() };
    bool throwOnDefinition = false;
    bool openAnswer = true;
    bool open_ = false;
    QStringList openedArguments;
    QList<QByteArray> sent;

    std::optional<platform::WindowDefinition> currentWindowDefinition() const override
    {
        // Takes precedence over any definition that is set.
        if (throwOnDefinition)
            throw std::runtime_error("Pencere tanımı alınamadı");
        return definition;
    }
    QCoro::Task<bool> open(QString windowArgument) override
    {
        openedArguments.append(windowArgument);
        open_ = openAnswer;
        co_return openAnswer;
    }
    bool isOpen() const override { return open_; }
    void close() override
    {
        if (!open_)
            return;
        // Cleared before the signal, so a slot sees the window as closed and a nested close
        // returns at once without a second signal.
        open_ = false;
        emit closed();
    }
    bool send(const QByteArray& message) override
    {
        if (!open_)
            return false;
        sent.append(message);
        return true;
    }
};

} // namespace tarvo::test
