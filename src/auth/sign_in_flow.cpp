#include "auth/sign_in_flow.h"

#include "auth/staff_session.h"
#include "auth/totp_enrolment.h"
#include "auth/user_records.h"
#include "core/record_reader.h"
#include "platform/log.h"
#include "platform/preferences_store.h"
#include "platform/secure_storage.h"

#include <QCoroFuture>

namespace tarvo::auth {

namespace {

const QString kSecureStoreCause = QStringLiteral("Güvenli depo kullanılamıyor: ");

// The line that tells the user why the sign-in could not be completed, for the failure being handled.
QString causeOfCurrentFailure()
{
    try {
        throw;
    } catch (const platform::SecureStorageError& error) {
        return kSecureStoreCause + error.backendText();
    } catch (const platform::PreferencesError& error) {
        return kSecureStoreCause + QString::fromUtf8(error.what());
    } catch (...) {
        return {};
    }
}

// Starts the session for the record; on failure the cause line, when one is known.
struct Started {
    bool ok = false;
    QString cause;
};

QCoro::Task<Started> startSession(StaffSession* session, QVariantMap record)
{
    try {
        auto starting = session->startStaffSession(record);
        co_await starting;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Personel oturumu başlatılırken hata oluştu: "));
        co_return Started { false, causeOfCurrentFailure() };
    }
    co_return Started { session->isActive(), {} };
}

QCoro::Task<SignInResult> runSignInSteps(SignInServices services, QVariantMap record, LoginType type,
    QString typedName, SignInDialogs dialogs, std::function<bool()> stillShown, SignInLayout layout)
{
    StaffSession& session = services.session;
    const auto end = [&session](SignInOutcome outcome, QString cause = {}) {
        session.clearStaffSession();
        return SignInResult { outcome, {}, std::move(cause) };
    };
    const auto shown = [&stillShown] { return !stillShown || stillShown(); };

    const std::optional<qint64> id = core::readOptionalInt(record, QStringLiteral("id"));
    if (!id)
        co_return end(SignInOutcome::Failed);
    QString userName = record.value(QStringLiteral("username")).toString();
    if (userName.isEmpty())
        userName = typedName.trimmed();
    const bool administrator = type == LoginType::Admin;

    auto starting = startSession(&session, record);
    const Started started = co_await starting;
    if (!shown())
        co_return end(SignInOutcome::Abandoned);
    if (!started.ok)
        co_return end(SignInOutcome::Failed, started.cause);

    std::optional<TotpEnrolmentState> enrolment;
    if (administrator) {
        auto reading = services.enrolment.enrolmentState(*id);
        enrolment = co_await reading;
        if (!shown())
            co_return end(SignInOutcome::Abandoned);
        if (*enrolment == TotpEnrolmentState::Unavailable)
            co_return end(SignInOutcome::Failed);
        if (*enrolment == TotpEnrolmentState::Enrolled) {
            auto asking = dialogs.verifyCode(*id, userName);
            const bool verified = co_await asking;
            if (!verified || !shown())
                co_return end(SignInOutcome::Abandoned);
        }
    }

    if (core::readInt(record, QStringLiteral("must_change_password")) == 1) {
        auto asking = dialogs.securitySetup(*id, userName);
        const bool done = co_await asking;
        if (!done || !shown())
            co_return end(SignInOutcome::Abandoned);
        auto reloading = reloadUser(services.database, record);
        record = co_await reloading;
        record.insert(QStringLiteral("must_change_password"), 0);
        auto restarting = startSession(&session, record);
        const Started restarted = co_await restarting;
        if (!shown())
            co_return end(SignInOutcome::Abandoned);
        if (!restarted.ok)
            co_return end(SignInOutcome::Failed, restarted.cause);
        if (administrator) {
            // The security dialog may have enrolled the administrator.
            auto reading = services.enrolment.enrolmentState(*id);
            enrolment = co_await reading;
            if (!shown())
                co_return end(SignInOutcome::Abandoned);
            if (*enrolment == TotpEnrolmentState::Unavailable)
                co_return end(SignInOutcome::Failed);
        }
    }

    if (administrator && *enrolment != TotpEnrolmentState::Enrolled) {
        auto asking = dialogs.totpSetup(*id, userName);
        const bool enrolled = co_await asking;
        if (!enrolled || !shown())
            co_return end(SignInOutcome::Abandoned);
        auto reloading = reloadUser(services.database, record);
        record = co_await reloading;
        auto restarting = startSession(&session, record);
        const Started restarted = co_await restarting;
        if (!shown())
            co_return end(SignInOutcome::Abandoned);
        if (!restarted.ok)
            co_return end(SignInOutcome::Failed, restarted.cause);
    }

    if (!shown())
        co_return end(SignInOutcome::Abandoned);
    auto logging = services.auditLog.write(audit::signIn(record.value(QStringLiteral("full_name")).toString(),
        record.value(QStringLiteral("username")).toString(), layout));
    co_await logging;
    if (!shown())
        co_return end(SignInOutcome::Abandoned);
    co_return SignInResult { SignInOutcome::SignedIn, record, {} };
}

} // namespace

QCoro::Task<std::optional<QVariantMap>> checkSignInCredentials(
    SignInServices services, QString typedName, QString password, LoginType type, SignInLayout layout)
{
    auto verifying = verifyCredentials(services.database, typedName, password, type);
    std::optional<QVariantMap> record = co_await verifying;
    if (!record) {
        auto logging = services.auditLog.write(audit::signInFailed(typedName.trimmed(), loginTypeValue(type), layout));
        co_await logging;
    }
    co_return record;
}

QCoro::Task<SignInResult> completeSignIn(SignInServices services, QVariantMap record, LoginType type,
    QString typedName, SignInDialogs dialogs, std::function<bool()> stillShown, SignInLayout layout)
{
    StaffSession* session = &services.session;
    try {
        auto running = runSignInSteps(services, std::move(record), type, std::move(typedName), std::move(dialogs), stillShown, layout);
        co_return co_await running;
    } catch (...) {
        // Whatever went wrong, the page learns the outcome and no half-started session remains.
        platform::logCurrentException(QStringLiteral("Giriş tamamlanırken hata oluştu: "));
        session->clearStaffSession();
        const bool shown = !stillShown || stillShown();
        co_return SignInResult { shown ? SignInOutcome::Failed : SignInOutcome::Abandoned, {}, causeOfCurrentFailure() };
    }
}

} // namespace tarvo::auth
