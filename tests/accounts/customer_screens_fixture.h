/*
 * Joins the customer screens to the database, clock and stores of the base fixture, so that a test
 * can click in a screen and then check the rows with SQL. customerServices() hands out pointers to
 * members of the fixture, so a screen built on them must not be used after the test object is
 * gone. Its rights callback reads sessionRights at the moment of each question and logs the
 * question in askedRights.
 */
#pragma once

#include "cari_screens_fixture.h"

#include "accounts/customer_actions.h"
#include "accounts/customer_service.h"
#include "accounts/ui/customer_screen_services.h"
#include "support/recording_file_opener.h"

#include <QDir>

namespace tarvo::test {

// The customer screens over the account services of a fresh database, exports into a temporary
// "Downloads" folder and a session whose rights the test sets.
class CustomerScreensTest : public CariScreensTest {
protected:
    accounts::ui::CustomerScreenServices customerServices()
    {
        accounts::ui::CustomerScreenServices s;
        // Pointers to the live sets, not copies: a right taken away after a screen is built counts
        // from the next question on.
        QSet<QString>* granted = &sessionRights;
        QStringList* asked = &askedRights;
        s.actions = std::make_shared<accounts::CustomerActions>(customers, accounts,
            [granted, asked](QString module, QString key) -> QCoro::Task<bool> {
                asked->append(module + QLatin1Char('.') + key);
                co_return granted->contains(module + QLatin1Char('.') + key);
            });
        s.customers = &customers;
        s.accounts = &accounts;
        s.database = db.get();
        s.clock = clock;
        const QString downloads = QDir(folders.root()).filePath(QStringLiteral("Downloads"));
        QDir().mkpath(downloads);
        s.exportPlatform.folders.downloads = downloads;
        s.exportPlatform.folders.documents = QDir(folders.root()).filePath(QStringLiteral("Belgeler"));
        s.exportPlatform.opener = &opener;
        s.printHandOff = &handOff;
        s.receipts = { db.get(), &sales, &invoices };
        return s;
    }
    qint64 addCustomer(const QString& name, double balance = 0, const QString& phone = {})
    {
        return addAccount(name, QStringLiteral("customer"), balance, phone);
    }
    void addMovement(qint64 id, double amount, const QString& type, const QString& date, const QString& description = {})
    {
        onDb([=](data::Sql& sql) {
            // The row goes in beside the services, so the account's balance stays as it was. A
            // null description becomes NULL, an empty one stays ''.
            sql.execute(QStringLiteral("INSERT INTO cari_transactions (customer_id, amount, type, date, description) "
                                       "VALUES (?, ?, ?, ?, ?)"),
                { id, amount, type, date, description.isNull() ? QVariant() : QVariant(description) });
        });
    }

    // Built from *db while the test object is constructed, so the base class must have opened the
    // database by then.
    accounts::CustomerService customers { *db, notifier, clock };
    RecordingFileOpener opener;
    QStringList askedRights;
};

inline const QStringList kAllCustomerRights { QStringLiteral("musteriler.musteri_ekleyebilir"),
    QStringLiteral("musteriler.musteri_duzenleyebilir"), QStringLiteral("musteriler.borc_gorebilir"),
    QStringLiteral("musteriler.tahsilat_yapabilir") };

} // namespace tarvo::test
