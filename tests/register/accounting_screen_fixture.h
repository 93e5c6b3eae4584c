/*
 * Gives accounting tests a signed-in user, the real write operations and a live screen, with the
 * means to wait for what that screen does. A test fills the database and the branch members, calls
 * signInWith() and then open(), which builds the screen from services() and the current `user`.
 * finish() runs one action until the screen signals its end, waitForDialog() finds the dialog a
 * click opened, and takeBar() hands out the message bars the event filter has noted.
 */
#pragma once

#include "register_fixture.h"

#include "auth/staff_session.h"
#include "core/ui/snack_bar.h"
#include "data/secure_store.h"
#include "platform/memory_secure_storage.h"
#include "platform/preferences_store.h"
#include "register/accounting_operations.h"
#include "register/ui/accounting_screen.h"
#include "support/await.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QTest>

namespace tarvo::test {

// What a message bar said, and in which colour.
struct AccountingBar {
    QString text;
    QRgb rgb = 0;
};

// Notes every message bar as it is shown on the page it watches.
class BarCatcher : public QObject {
public:
    explicit BarCatcher(QList<AccountingBar>& bars)
        : m_bars(bars)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // ChildPolished comes once the child is fully built, so the cast sees a SnackBar; at
        // ChildAdded a widget may still be inside its base constructor.
        if (event->type() == QEvent::ChildPolished)
            if (auto* bar = qobject_cast<core::SnackBar*>(static_cast<QChildEvent*>(event)->child()))
                m_bars.append({ bar->text(), bar->background().rgb() });
        return QObject::eventFilter(watched, event);
    }

private:
    // A reference, so the list has to outlive this object; the fixture declares `bars` before
    // `barCatcher`, which destroys it after.
    QList<AccountingBar>& m_bars;
};

// The register fixture with a real signed staff session, the session-checked accounting writes and
// an accounting screen over them. Branches, the active branch and a branch-bound user are set
// before open().
class AccountingScreenFixture : public RegisterFixture {
protected:
    // QColor::rgb() returns its value with alpha FF, so the constants need the FF in front to
    // compare equal.
    static inline const QRgb kRed = 0xFFF44336;
    static inline const QRgb kGreen = 0xFF4CAF50;
    static inline const QRgb kOrange = 0xFFFF9800;

    // Adds a user with these accounting rights (role "ADMIN" grants all) and signs it in.
    QVariantMap signInWith(const QStringList& keys, const QString& role = QStringLiteral("USER"),
        std::optional<qint64> branchId = std::nullopt)
    {
        QStringList parts;
        for (const QString& key : keys)
            parts.append(QStringLiteral("\"%1\":true").arg(key));
        // Keys a and b give {"muhasebe":{"a":true,"b":true}}; no keys give an empty inner object.
        const QString permissions = QStringLiteral("{\"muhasebe\":{%1}}").arg(parts.join(QLatin1Char(',')));
        const qint64 id = db->run([permissions, role, branchId](data::Sql& sql) {
                                // The count makes the user names distinct, so one test can sign in
                                // several users on the same database.
                                const qint64 next = sql.scalar(QStringLiteral("SELECT COUNT(*) + 1 FROM users")).toLongLong();
                                return sql.insert(
                                    QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, "
                                                   "role, permissions, totp_enabled, is_active, branch_id, created_at) "
                                                   "VALUES ('Muhasebeci', ?, 'x', 0, ?, ?, 0, 1, ?, '2026-01-01T09:00:00.000')"),
                                    { QStringLiteral("muhasebe%1").arg(next), role, permissions,
                                        branchId ? QVariant(*branchId) : QVariant() });
                            })
                               .result();
        user = rows(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value(0);
        test::await(session.startStaffSession(user));
        return user;
    }
    static QStringList allKeys()
    {
        return { cashregister::kMayAddAccountingEntries, cashregister::kMayCloseDay,
            cashregister::kMayDeleteAccountingEntries };
    }

    // The lambdas read the fixture's members when the screen calls them, so branches set before
    // open() take effect, and the fixture has to outlive the screen.
    cashregister::ui::AccountingScreenServices services()
    {
        cashregister::ui::AccountingScreenServices s;
        s.accounting = &accounting;
        s.operations = &operations;
        s.activeBranch = [this] { return QtFuture::makeReadyFuture(activeBranch); };
        s.listBranches = [this]() -> QCoro::Task<QList<cashregister::ui::AccountingBranch>> {
            co_return QList<cashregister::ui::AccountingBranch>(branches);
        };
        s.isStaffSessionValidFor = [this](const QVariantMap& record) { return session.isStaffSessionValidFor(record); };
        // A blank widget takes the selector's place. Keeping the fields lets a test call onChange
        // itself and see whether a selector was asked for at all.
        s.makeBranchSelector = [this](cashregister::ui::BranchSelectorFields fields, QWidget* parent) -> QWidget* {
            selectorFields = fields;
            return new QWidget(parent);
        };
        return s;
    }

    void open(int width = 1100)
    {
        screen = std::make_unique<cashregister::ui::AccountingScreen>(services(), user);
        bars.clear();
        screen->installEventFilter(&barCatcher);
        screen->resize(width, 760);
        screen->show();
        ASSERT_TRUE(settle());
    }
    // Waits up to 8 seconds for the load to end; with no screen it runs into the timeout and
    // returns false.
    bool settle()
    {
        return QTest::qWaitFor([this] { return screen && !screen->isLoading(); }, 8000);
    }
    // Runs a screen action to its end.
    void finish(const std::function<void()>& start)
    {
        bool done = false;
        // Connected before start(), as the action may end within that call, and cut again below
        // because `done` dies with this function.
        QMetaObject::Connection c = QObject::connect(
            screen.get(), &cashregister::ui::AccountingScreen::actionFinished, [&done] { done = true; });
        start();
        EXPECT_TRUE(QTest::qWaitFor([&done] { return done; }, 8000));
        QObject::disconnect(c);
        // An action may start a reload; waiting for it here lets tests read the cards and tables
        // straight after finish().
        settle();
    }
    // Looks through the visible top-level widgets until one is a D, and returns null after 5
    // seconds, so callers assert on the result. With D as QDialog any open dialog matches.
    template <typename D>
    D* waitForDialog()
    {
        D* found = nullptr;
        (void)QTest::qWaitFor(
            [&found] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<D*>(w); d && d->isVisible())
                        found = d;
                return found != nullptr;
            },
            5000);
        return found;
    }
    // The oldest message bar the screen showed and no test took yet; bars are caught as they are
    // shown, so one that has already gone again is not missed.
    std::optional<AccountingBar> takeBar()
    {
        (void)QTest::qWaitFor([this] { return !bars.isEmpty(); }, 5000);
        if (bars.isEmpty())
            return std::nullopt;
        // The shown bar goes, so one queued behind it can show.
        if (auto* host = core::SnackBarHost::existingFor(screen.get()); host && host->visibleBar())
            delete host->visibleBar();
        return bars.takeFirst();
    }
    // Sends key events, so the field handles each character as it does for a user, where setText()
    // would put the text in at one go. An empty text just clears the field.
    static void typeKeys(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    // Members are built in this order and destroyed in reverse: the store needs storage and
    // preferences, the session needs the store, and the operations ask the session.
    platform::MemorySecureStorage storage;
    platform::PreferencesLoader preferences { QDir(folders.folders().config).filePath(QStringLiteral("preferences.json")) };
    data::SecureStore secureStore { storage, preferences };
    auth::StaffSession session { secureStore, *db };
    cashregister::AccountingOperations operations { accounting, *db, notifier,
        [this](QString key) { return session.checkSessionRight(cashregister::kAccountingModule, key); } };

    QList<AccountingBar> bars;
    BarCatcher barCatcher { bars };
    QVariantMap user;
    QList<cashregister::ui::AccountingBranch> branches;
    std::optional<cashregister::ui::BranchSelectorFields> selectorFields;
    // Declared last and so destroyed first, while the objects its services point to still exist.
    std::unique_ptr<cashregister::ui::AccountingScreen> screen;
};

} // namespace tarvo::test
