/*
 * Gives screen tests a base fixture that joins the account services, a recorded print hand-off and
 * a rights check answered from a set in memory. A test picks its rights with userWith(), hands
 * services() to the screen it builds, puts that screen in a window with show(), then presses
 * buttons and waits for dialogs. The services struct carries pointers to fixture members, so it is
 * usable only while the test runs. TearDown() drops the window first, because screens may still
 * use those members.
 */
#pragma once

#include "accounts_fixture.h"

#include "accounts/ui/cari_screen_services.h"
#include "auth/sign_in_fixture.h"
#include "sales/sale_record_service.h"
#include "support/await.h"
#include "support/recording_print_hand_off.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace tarvo::test {

// The account services over a fresh database, a print dialog that answers at once, a session whose
// rights the test sets, and a window to show screens in.
class CariScreensTest : public AccountsTest {
protected:
    accounts::ui::CariScreenServices services()
    {
        accounts::ui::CariScreenServices s;
        s.accounts = &accounts;
        s.suppliers = &suppliers;
        s.database = db.get();
        s.clock = clock;
        s.printHandOff = &handOff;
        s.receipts = { db.get(), &sales, &invoices };
        // The lambda holds a pointer to the set, not a copy, so rights changed by a later
        // userWith() reach services handed out before it.
        QSet<QString>* granted = &sessionRights;
        s.checkRight = [granted](QString module, QString key) -> QCoro::Task<bool> {
            co_return granted->contains(module + QLatin1Char('.') + key);
        };
        return s;
    }
    // A user record with the given rights ("musteriler.borc_gorebilir"); the session holds the same.
    QVariantMap userWith(const QStringList& rights)
    {
        QVariantMap permissions;
        sessionRights.clear();
        for (const QString& right : rights) {
            const QString module = right.section(QLatin1Char('.'), 0, 0);
            // The module's map is read back before the new key goes in, so two rights of one
            // module, such as "musteriler.a" and "musteriler.b", end up side by side under
            // "musteriler".
            QVariantMap keys = permissions.value(module).toMap();
            keys.insert(right.section(QLatin1Char('.'), 1), true);
            permissions.insert(module, keys);
            sessionRights.insert(right);
        }
        return { { QStringLiteral("id"), 5 }, { QStringLiteral("role"), QStringLiteral("USER") },
            { QStringLiteral("permissions"), permissions } };
    }
    QWidget* show(QWidget* content, QSize size = { 1280, 800 })
    {
        // A second call destroys the earlier window together with the content parented to it, so
        // pointers from the first call dangle. The content must be on the heap, as the window
        // deletes it.
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        content->setParent(window.get());
        layout->addWidget(content);
        bars = std::make_unique<BarRecorder>(window.get());
        content->installEventFilter(bars.get()); // a screen that is its own page
        window->show();
        return content;
    }
    void TearDown() override
    {
        window.reset();
        QTest::qWait(0);
    }
    template <typename Dialog>
    Dialog* waitForDialog(QWidget* owner, int timeoutMs = 5000)
    {
        // Waiting runs the event loop, so a dialog opened by queued work can appear. If none
        // becomes visible in time the result is null, which the caller has to check.
        Dialog* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (Dialog* dialog : owner->findChildren<Dialog*>()) {
                    if (dialog->isVisible())
                        found = dialog;
                }
                return found != nullptr;
            },
            timeoutMs);
        return found;
    }
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    qint64 addAccount(const QString& name, const QString& type, double balance, const QString& phone = {})
    {
        // Writes the row directly, so a balance given here has no movement behind it. The default
        // phone is a null string and is stored as SQL NULL, while an empty non-null one is stored
        // as text.
        return onDb([=](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO cari_accounts (name, type, phone, balance, created_at) VALUES (?, ?, ?, ?, "
                                             "'2025-01-01T00:00:00.000000')"),
                { name, type, phone.isNull() ? QVariant() : QVariant(phone), balance });
        });
    }

    sales::SaleRecordService sales { *db, *clock, notifier, [] { return QtFuture::makeReadyFuture<qint64>(0); } };
    RecordingPrintHandOff handOff;
    QSet<QString> sessionRights;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<BarRecorder> bars;
};

inline const QStringList kAllCariRights { QStringLiteral("musteriler.borc_gorebilir"), QStringLiteral("musteriler.musteri_duzenleyebilir"),
    QStringLiteral("musteriler.musteri_silebilir"), QStringLiteral("musteriler.tahsilat_yapabilir"),
    QStringLiteral("firmalar.odeme_yapabilir"), QStringLiteral("firmalar.alis_faturasi_olusturabilir") };

} // namespace tarvo::test
