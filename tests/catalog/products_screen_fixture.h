/*
 * Runs a real products screen against a test database and lets tests steer what it sees and read
 * back what it did. A test normally adds products, signs a user in, sets the catalogue mode and
 * branches, then calls open(), which builds the services, shows the screen and waits for its
 * loading. The services point at the fixture's own members and their callbacks read those members
 * when called. After an action, a test reads the message bar, the recorded dialog calls or the
 * database.
 */
#pragma once

#include "catalog_fixture.h"

#include "auth/permissions.h"
#include "auth/staff_session.h"
#include "catalog/ui/product_list_model.h"
#include "catalog/ui/product_list_screen.h"
#include "catalog/ui/products_screen.h"
#include "core/ui/snack_bar.h"
#include "data/secure_store.h"
#include "platform/memory_secure_storage.h"
#include "platform/preferences_store.h"
#include "sales/campaign_store.h"
#include "support/fixed_environment.h"
#include "support/recording_file_opener.h"
#include "ui_waits.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTest>

namespace tarvo::test {

// A constant answer for the permission checks, so the business mode never makes one test's rights
// differ from another's.
class RetailMode final : public core::OperationModeSource {
public:
    core::BusinessOperationMode operationMode() const override { return core::BusinessOperationMode::retail; }
};

// A products screen over a temporary database with a signed-in staff session. The user's rights,
// the catalogue mode and the branches are set before open().
class ProductsScreenTest : public CatalogTest {
protected:
    // Builds the permissions text stored with a user: keys a and b give
    // {"urunler":{"a":true,"b":true}}, and an empty list gives {"urunler":{}}. Keys go in
    // unescaped, so they must not hold quotes or backslashes.
    static QString rightsJson(const QStringList& keys)
    {
        QStringList parts;
        for (const QString& key : keys)
            parts.append(QStringLiteral("\"%1\":true").arg(key));
        return QStringLiteral("{\"urunler\":{%1}}").arg(parts.join(QLatin1Char(',')));
    }
    static QStringList allRights()
    {
        return { QStringLiteral("urun_ekleyebilir"), QStringLiteral("urun_duzenleyebilir"), QStringLiteral("urun_silebilir"),
            QStringLiteral("stok_sayimi_yapabilir") };
    }

    // Adds a user with these rights and signs it in; gives its row.
    QVariantMap signInWith(const QStringList& rightKeys)
    {
        const QString permissions = rightsJson(rightKeys);
        const qint64 id = onDb([permissions](data::Sql& sql) {
            // Numbers the user from the row count so that repeated sign-ins in one test get
            // different usernames: with two users stored, the next is depo3. This holds while no
            // user row is deleted.
            const qint64 next = sql.scalar(QStringLiteral("SELECT COUNT(*) + 1 FROM users")).toLongLong();
            return sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, role, "
                                             "permissions, totp_enabled, is_active, created_at) "
                                             "VALUES ('Depo', ?, 'x', 0, 'USER', ?, 0, 1, '2026-01-01T09:00:00.000')"),
                { QStringLiteral("depo%1").arg(next), permissions });
        });
        // The stored row is read back because the session takes the whole record, not just the
        // values inserted above. It is kept in user for open() to pass on.
        user = onDb([id](data::Sql& sql) {
            return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value_or(QVariantMap {});
        });
        test::await(session.startStaffSession(user));
        return user;
    }

    // The screen gets plain pointers to fixture members, so it must be gone before they are. A
    // test that needs more callbacks can change the returned value and hand it to open().
    catalog::ui::ProductsScreenServices services()
    {
        catalog::ui::ProductsScreenServices s;
        s.database = db.get();
        s.products = &products;
        s.campaigns = &campaigns;
        s.session = &session;
        s.permissions = &checks;
        s.clock = clock;
        s.exportPlatform = core::ExportPlatform { folders.folders(), &environment, &opener };
        s.catalogEdit.readFranchiseCatalogMode = [this]() -> QCoro::Task<QString> {
            co_return QString(catalogMode); // a copy: co_return of a member moves it
        };
        // The future is made at call time, so a branch changed after open() shows up at the next
        // call.
        s.catalogEdit.activeBranch = [this] { return QtFuture::makeReadyFuture(activeBranch); };
        s.catalogEdit.mainBranchId = [this] { return QtFuture::makeReadyFuture(mainBranch); };
        // Stands in for the product dialog without opening a window: it records the product id, or
        // 0 when there is none, with the delete flag, and returns dialogAnswer at once.
        s.openProductDialog = [this](QWidget*, std::optional<qint64> id, bool offerDelete) -> QCoro::Task<catalog::ui::ProductDialogOutcome> {
            dialogCalls.append({ id.value_or(0), offerDelete });
            co_return dialogAnswer;
        };
        return s;
    }

    void open(catalog::ui::ProductsScreenOptions options = {}, std::optional<catalog::ui::ProductsScreenServices> custom = std::nullopt)
    {
        // A test that names no user gets the one from the last signInWith().
        if (options.user.isEmpty())
            options.user = user;
        // Custom services replace the default set entirely. If a screen is already open, it is
        // destroyed only after the new one has been built.
        screen = std::make_unique<catalog::ui::ProductsScreen>(custom ? std::move(*custom) : services(), std::move(options));
        screen->resize(1280, 860);
        screen->show();
        settle();
    }

    // Lets the screen's reads and checks finish.
    void settle()
    {
        // With no screen this counts as not loading, so settle() can also be called after a reset.
        const auto loading = [this] {
            return screen && (screen->productsLoading() || screen->countLoading() || screen->movementsLoading());
        };
        waitFor([&] { return !loading(); });
        drainDatabase(*db);
        // Work finished while the database drained may have started another load, so the flags are
        // waited on a second time.
        waitFor([&] { return !loading(); });
    }

    // The message bar now shown, taken away so the next one can appear.
    std::optional<ShownBar> takeBar()
    {
        drainEvents();
        return takeShownBar(screen.get());
    }
    std::optional<ShownBar> waitForBar(int ms = kWaitLimitMs)
    {
        std::optional<ShownBar> bar;
        // Looking for a bar also takes it away, so the one found must be kept from inside the
        // condition. The result stays empty if none appears in time.
        waitFor([&] { return (bar = takeBar()).has_value(); }, ms);
        return bar;
    }

    // Answers the dialog that opens next over the screen.
    void answerNextDialog(const std::function<void(QDialog*)>& answer)
    {
        // Call this before the action that opens the dialog: the timer then fires from the event
        // loop, even one the dialog itself is running. Destroying the screen cancels it.
        QTimer::singleShot(0, screen.get(), [this, answer] { answerWhenOpen(answer, 0); });
    }
    void answerWhenOpen(const std::function<void(QDialog*)>& answer, int tries)
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) {
                answer(dialog);
                return;
            }
        }
        // Looks again every 10 ms, up to 200 times or about two seconds, then gives up without
        // calling the answer.
        if (tries < 200)
            QTimer::singleShot(10, screen.get(), [this, answer, tries] { answerWhenOpen(answer, tries + 1); });
    }

    // An empty barcode or category is left out of the values rather than stored as empty text. The
    // price is 10.0 for every product added here.
    qint64 addTracked(const QString& name, qint64 stock, const QString& barcode = {}, const QString& category = {})
    {
        QVariantMap values { { QStringLiteral("name"), name }, { QStringLiteral("stock"), stock }, { QStringLiteral("price"), 10.0 } };
        if (!barcode.isEmpty())
            values.insert(QStringLiteral("barcode"), barcode);
        if (!category.isEmpty())
            values.insert(QStringLiteral("category"), category);
        return addProduct(values);
    }

    // Members are built in the order written: the secure store needs the storage and preferences
    // before it, and the session needs the secure store.
    platform::MemorySecureStorage storage;
    platform::PreferencesLoader preferences { QDir(folders.folders().config).filePath(QStringLiteral("preferences.json")) };
    data::SecureStore secureStore { storage, preferences };
    auth::StaffSession session { secureStore, *db };
    RetailMode mode;
    auth::PermissionChecks checks { [this](const QVariantMap& record) { return session.isStaffSessionValidFor(record); }, mode };
    sales::CampaignStore campaigns { *db, notifier, clock };
    FixedEnvironment environment;
    RecordingFileOpener opener;

    QVariantMap user;
    QString catalogMode = QStringLiteral("local");
    qint64 activeBranch = 0;
    std::optional<qint64> mainBranch;
    catalog::ui::ProductDialogOutcome dialogAnswer = catalog::ui::ProductDialogOutcome::closed;
    QList<QPair<qint64, bool>> dialogCalls;
    // Declared last so that it is destroyed first, while the services it points to still exist.
    std::unique_ptr<catalog::ui::ProductsScreen> screen;
};

} // namespace tarvo::test
