/*
 * Supplies a transfer service whose database, session, clock and opener come from the base
 * fixture, with scripted dialogs and a temporary folder added here. Signing in comes first, then
 * transfer() builds the service on first use, and the import helpers write a file, run the job and
 * wait for its result. Objects are handed over by pointer, so a later sign-in reaches a service
 * already built, whereas limits and the choice of dialogs are taken at that first call and must be
 * set before it.
 */
#pragma once

#include "products_screen_fixture.h"

#include "catalog/data_transfer_service.h"
#include "support/scripted_file_dialogs.h"
#include "support/xlsx_reader.h"

#include <QCoroFuture>
#include <QFile>
#include <QTemporaryDir>
#include <QPromise>

namespace tarvo::test {

// The transfer service over a temporary database, a signed-in user holding every transfer right,
// scripted file dialogs and a recording opener. The catalogue lock can be held shut with `gate`
// (the lock reading waits for it), which keeps an import busy at a known point.
class DataTransferTest : public ProductsScreenTest {
protected:
    // An import needs both the add and the edit right of its section and an export the list right,
    // so each section grants all three.
    static QString everyTransferRight()
    {
        return QStringLiteral("{\"urunler\":{\"liste_gorebilir\":true,\"urun_ekleyebilir\":true,\"urun_duzenleyebilir\":true},"
                              "\"musteriler\":{\"liste_gorebilir\":true,\"musteri_ekleyebilir\":true,\"musteri_duzenleyebilir\":true}}");
    }

    void SetUp() override { signInWithJson(everyTransferRight()); }

    // Can be called again within a test: each call adds another user and starts a session for that
    // one.
    void signInWithJson(const QString& permissions)
    {
        const qint64 id = onDb([permissions](data::Sql& sql) {
            // Numbering by row count keeps the usernames apart: with one user in the table the
            // next is aktarim2.
            const qint64 next = sql.scalar(QStringLiteral("SELECT COUNT(*) + 1 FROM users")).toLongLong();
            return sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, role, "
                                             "permissions, totp_enabled, is_active, created_at) "
                                             "VALUES ('Aktarım', ?, 'x', 0, 'USER', ?, 0, 1, '2026-01-01T09:00:00.000')"),
                { QStringLiteral("aktarim%1").arg(next), permissions });
        });
        // The session gets the row as the database holds it, column defaults included, rather than
        // the values just typed.
        user = onDb([id](data::Sql& sql) {
            return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value_or(QVariantMap {});
        });
        test::await(session.startStaffSession(user));
    }

    // Also used directly by tests that need a second service with other settings.
    catalog::DataTransferServices transferServices()
    {
        catalog::DataTransferServices s;
        s.database = db.get();
        s.notifier = &notifier;
        s.clock = clock;
        s.session = &session;
        s.dialogs = dialogsInUse ? dialogsInUse : &dialogs;
        s.opener = &opener;
        // Reads the gate and the mode through the fixture at call time, so a test can change
        // either after the service is built.
        s.catalogEdit.readFranchiseCatalogMode = [this]() -> QCoro::Task<QString> {
            DataTransferTest* fixture = this; // kept in the frame: the lambda may go while this waits
            if (fixture->gateShut) {
                fixture->atGate = true;
                // Kept in a named variable because its state is asked again after the wait: a
                // destroyed QPromise cancels its future, an opened gate finishes it normally.
                const QFuture<void> opening = fixture->gate.future();
                co_await opening;
                if (opening.isCanceled())
                    co_return QString(); // the fixture went with the gate still shut
            }
            co_return QString(fixture->catalogMode);
        };
        s.catalogEdit.activeBranch = [this] { return QtFuture::makeReadyFuture(activeBranch); };
        s.catalogEdit.mainBranchId = [this] { return QtFuture::makeReadyFuture(mainBranch); };
        s.limits = limits;
        return s;
    }
    catalog::DataTransferService& transfer()
    {
        if (!m_transfer)
            m_transfer = std::make_unique<catalog::DataTransferService>(transferServices());
        return *m_transfer;
    }
    // The flag drops first, so a reading that starts from now on passes straight through while
    // finishing the promise wakes the one that waits. A finished promise cannot be shut again.
    void openGate()
    {
        gateShut = false;
        gate.start();
        gate.finish();
    }

    // An existing file of the same name is overwritten. The QFile closes on return, so the bytes
    // are on disk before the caller hands the path to an import.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    // The counter gives veri1.csv, veri2.csv and so on, so one test can hold several files at
    // once.
    QString csv(const QString& text) { return writeFile(QStringLiteral("veri%1.csv").arg(++m_files), text.toUtf8()); }

    catalog::DataImportResult importProducts(const QString& path, std::shared_ptr<catalog::ImportProgress> progress = {})
    {
        return test::await(transfer().importProductsFromFile(path, std::move(progress)));
    }
    catalog::DataImportResult importAccounts(const QString& path, std::shared_ptr<catalog::ImportProgress> progress = {})
    {
        return test::await(transfer().importCariAccountsFromFile(path, std::move(progress)));
    }
    // Gives the message of a DataImportError, or an empty string when nothing was thrown. A
    // refusal comes back inside the result instead, so it does not show here.
    QString importFailure(const std::function<void()>& run)
    {
        try {
            run();
        } catch (const catalog::DataImportError& e) {
            return e.message();
        }
        return {};
    }

    // Every product row and journal row, to tell that nothing at all changed.
    QString catalogueSnapshot()
    {
        return onDb([](data::Sql& sql) {
            QStringList lines;
            for (const QString& table : { QStringLiteral("products"), QStringLiteral("stock_movements"), QStringLiteral("cari_accounts") }) {
                for (const QVariantMap& row : sql.query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY id"))) {
                    // QVariantMap iterates in key order and the rows are sorted by id, so equal
                    // tables give equal text.
                    QStringList cells;
                    for (auto it = row.cbegin(); it != row.cend(); ++it)
                        cells.append(it.key() + QLatin1Char('=') + it.value().toString());
                    lines.append(table + QLatin1Char(':') + cells.join(QLatin1Char(',')));
                }
            }
            return lines.join(QLatin1Char('\n'));
        });
    }
    // An empty map means no such product, which tests use to show that a row was not written.
    QVariantMap productByName(const QString& name)
    {
        return onDb([name](data::Sql& sql) {
            return sql.queryOne(QStringLiteral("SELECT * FROM products WHERE name = ?"), { name }).value_or(QVariantMap {});
        });
    }
    QVariantMap accountByName(const QString& name, const QString& type)
    {
        return onDb([name, type](data::Sql& sql) {
            return sql.queryOne(QStringLiteral("SELECT * FROM cari_accounts WHERE name = ? AND type = ?"), { name, type })
                .value_or(QVariantMap {});
        });
    }

    ScriptedFileDialogs dialogs;
    platform::FileDialogs* dialogsInUse = nullptr; // another fake in place of the scripted one
    QTemporaryDir files;
    // Copied into the services, so a change after transfer() has run needs a new service.
    core::SpreadsheetLimits limits;
    QPromise<void> gate; // opened once, by openGate
    bool gateShut = false;
    bool atGate = false; // an import is waiting at the shut gate

private:
    // Declared after the gate and the dialogs, so it is destroyed before them and its pointers
    // stay valid to the end.
    std::unique_ptr<catalog::DataTransferService> m_transfer;
    int m_files = 0;
};

} // namespace tarvo::test
