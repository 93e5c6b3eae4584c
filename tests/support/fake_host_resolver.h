#pragma once

#include "platform/host_resolver.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace tarvo::test {

// Answers host lookups as a test sets: the addresses, an error, after a delay, or never. Nothing is
// ever looked up for real.
class FakeHostResolver final : public platform::HostResolver {
public:
    QList<QHostAddress> addresses { QHostAddress(QStringLiteral("127.0.0.1")) };
    QString error;
    int delayMs = 0;
    bool neverAnswer = false;
    QStringList looked;
    int answered = 0; // lookups whose answer time has come, whether or not anyone still listened

    void lookupHost(const QString& name, QObject* context, std::function<void(platform::HostLookupResult)> done) override
    {
        looked.append(name);
        if (neverAnswer)
            return;
        platform::HostLookupResult result { addresses, error };
        QPointer<QObject> guard(context);
        QTimer::singleShot(delayMs, [this, guard, done = std::move(done), result] {
            ++answered;
            if (guard)
                done(result);
        });
    }
};

} // namespace tarvo::test
