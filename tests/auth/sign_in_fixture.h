/*
 * Gives sign-in and staff tests a program context with users in a real database, plus ways to
 * drive screens and read back the outcome. A test adds users through the fixture, then reaches the
 * context through session() or a screen; the database helpers block on await, so a result is there
 * when they return. Folders and clock are shared state: a context made later over them meets the
 * same database and time. BarRecorder works apart from this and notes message bars as they appear
 * on one widget.
 */
#pragma once

#include "app/app_context.h"
#include "auth/password_hash.h"
#include "auth/staff_session.h"
#include "auth/totp.h"
#include "auth/totp_enrolment.h"
#include "core/ui/snack_bar.h"
#include "platform/clock.h"
#include "platform/memory_secure_storage.h"
#include "support/await.h"
#include "support/sqlite_file.h"
#include "support/temp_data_folder.h"
#include "support/waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChildEvent>
#include <QCoroFuture>
#include <QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo::test {

// Every message bar that shows on a page, in the order they appear.
class BarRecorder : public QObject {
public:
    // The filter sits on the page alone, so bars whose parent is another widget are not noted. It
    // must be in place before a bar appears; earlier ones are not collected.
    explicit BarRecorder(QWidget* page) { page->installEventFilter(this); }

    struct Bar {
        QString text;
        QColor color;
    };
    QList<Bar> bars;

    QStringList texts() const
    {
        QStringList all;
        for (const Bar& bar : bars)
            all.append(bar.text);
        return all;
    }
    // Waits until a bar with the text has shown (queued bars show one after another).
    bool waitFor(const QString& text, int timeoutMs = kWaitLimitMs)
    {
        return test::waitFor([&] { return texts().contains(text); }, timeoutMs);
    }
    QColor colorOf(const QString& text) const
    {
        for (const Bar& bar : bars) {
            if (bar.text == text)
                return bar.color;
        }
        // An invalid colour stands for a text that never showed, so comparing with a real colour
        // also fails when the bar is missing.
        return {};
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Qt sends ChildAdded while the child may still be under construction, when the cast would
        // fail; by ChildPolished the bar is complete and its text and colour can be read.
        if (event->type() == QEvent::ChildPolished) {
            if (auto* bar = qobject_cast<core::SnackBar*>(static_cast<QChildEvent*>(event)->child()))
                bars.append({ bar->text(), bar->background() });
        }
        return false;
    }
};

inline const QString kInitialPassword = QStringLiteral("Kurulum-2026!");
inline const QString kPassword = QStringLiteral("Gizli-Parola1");

// A program context over a real database file in a temporary folder, the in-memory keyring, a standing
// clock and a temporary preferences file, with users the test adds. A derived fixture may adjust the
// options (another secure storage, an environment) before the context is made.
class SignInFixture : public ::testing::Test {
protected:
    using Adjust = std::function<void(app::AppContext::Options&)>;

    // The adjustment comes in as a callable because a virtual call from this constructor would not
    // reach the derived class. The context is made in the body, once m_adjust and the other
    // members are initialised.
    explicit SignInFixture(Adjust adjust = {})
        : m_adjust(std::move(adjust))
    {
        context = makeContext();
    }

    // Lets what the screens started run out: the database jobs and what their answers start in turn.
    void settleWork() { EXPECT_TRUE(drainDatabase(context->database())); }

    // Can be called again to act as a restart: folders and clock are reused, while the in-memory
    // storage is a new one unless the adjustment replaces it.
    std::unique_ptr<app::AppContext> makeContext()
    {
        app::AppContext::Options options;
        options.folders = folders.folders();
        options.clock = clock;
        options.secureStorage = std::make_unique<platform::MemorySecureStorage>();
        options.schemaHooks = data::SchemaHooks {};
        options.initialAdminPassword = [] { return kInitialPassword; };
        // Runs last so that it can replace the defaults set above.
        if (m_adjust)
            m_adjust(options);
        return std::make_unique<app::AppContext>(std::move(options));
    }

    struct User {
        QString userName;
        QString role = QStringLiteral("ADMIN");
        QVariant password = kPassword; // hashed unless stored plain
        bool storePlain = false;
        int mustChangePassword = 0;
        bool enrolled = false; // enrolled through the real enrolment
        int isActive = 1;
    };

    qint64 addUser(const User& user)
    {
        const QString stored = user.storePlain ? user.password.toString() : auth::hashPassword(user.password.toString());
        const qint64 id = await(context->database().run([user, stored](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, "
                                             "role, permissions, is_active, created_at) "
                                             "VALUES (?, ?, ?, ?, ?, '{}', ?, '2026-01-01T09:00:00.000000')"),
                { QStringLiteral("Ad ") + user.userName, user.userName, stored, user.mustChangePassword, user.role,
                    user.isActive });
        }));
        if (user.enrolled)
            enrol(id);
        return id;
    }

    // Enrols the user with a fresh secret as the user would from a signed-in session.
    QString enrol(qint64 id)
    {
        const QString secret = auth::generateTotpSecret();
        // Enrolment is made within a session of the same user. The session is cleared afterwards,
        // so a test that had signed someone in must do so again.
        await(session().startStaffSession(row(id)));
        const bool enrolled = await(context->totpEnrolment().enableTotp(secret, id, codeFor(secret)));
        session().clearStaffSession();
        EXPECT_TRUE(enrolled);
        secrets.insert(id, secret);
        return secret;
    }

    QString codeFor(const QString& secret, int stepOffset = 0) const
    {
        // Integer division gives the 30-second step. At the starting time, 10:15:07, the step
        // began at 10:15:00; an offset of -1 means the one from 10:14:30.
        return auth::totpCode(auth::decodeBase32(secret), clock->nowMsecsSinceEpoch() / 30000 + stepOffset);
    }
    // A valid six-digit code that is not the secret's for any accepted step.
    QString wrongCodeFor(const QString& secret) const
    {
        QStringList taken;
        for (int offset : { -1, 0, 1 })
            taken.append(codeFor(secret, offset));
        // Candidates run 000000, 111111, 222222, 333333. At most three codes are taken, so one of
        // these four is free and the loop ends by n = 3.
        for (int n = 0;; ++n) {
            const QString candidate = QStringLiteral("%1").arg(n * 111111 % 1000000, 6, 10, QLatin1Char('0'));
            if (!taken.contains(candidate))
                return candidate;
        }
    }

    // An unknown id gives an empty map, which the tests use to see that a user is gone.
    QVariantMap row(qint64 id)
    {
        return await(context->database().run([id](data::Sql& sql) {
            return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value_or(QVariantMap {});
        }));
    }
    QVariant value(qint64 id, const QString& column) { return row(id).value(column); }
    void exec(const QString& text)
    {
        await(context->database().run([text](data::Sql& sql) { sql.execute(text); }));
    }

    struct LogRow {
        QVariant userId;
        QString description;
    };
    QList<LogRow> logRows(const QString& action)
    {
        const QList<QVariantMap> rows = await(context->database().run([action](data::Sql& sql) {
            return sql.query(
                QStringLiteral("SELECT user_id, description FROM user_logs WHERE action = ? ORDER BY id"), { action });
        }));
        QList<LogRow> out;
        for (const QVariantMap& r : rows)
            out.append({ r.value(QStringLiteral("user_id")), r.value(QStringLiteral("description")).toString() });
        return out;
    }
    qint64 logCount()
    {
        return await(context->database().run(
            [](data::Sql& sql) { return sql.scalar(QStringLiteral("SELECT COUNT(*) FROM user_logs")).toLongLong(); }));
    }

    // Belongs to the current context; take it anew after a restart.
    auth::StaffSession& session() { return context->staffSession(); }

    // The newest visible dialog of the type, waited for.
    template <typename Dialog>
    Dialog* waitForDialog(QWidget* page, int timeoutMs = kWaitLimitMs)
    {
        Dialog* found = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                // The last visible match in child order wins; hidden dialogs that are not deleted
                // yet are passed over.
                for (Dialog* dialog : page->findChildren<Dialog*>()) {
                    if (dialog->isVisible())
                        found = dialog;
                }
                return found != nullptr;
            },
            timeoutMs);
        return shown ? found : nullptr;
    }

    // Real key strokes, so validators and length limits apply as they do for a user.
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Declared before the context, so the folders outlive it when the fixture is destroyed.
    TempFolders folders;
    std::shared_ptr<platform::ManualClock> clock
        = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 2), QTime(10, 15, 7)));
    std::unique_ptr<app::AppContext> context;
    QHash<qint64, QString> secrets;

private:
    Adjust m_adjust;
};

} // namespace tarvo::test
