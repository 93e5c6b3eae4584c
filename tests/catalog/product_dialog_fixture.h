/*
 * Sets up what a product dialog needs in a test: loaded categories, a signed-in staff user, the
 * services it calls and a host window to sit over. SetUp prepares these, then a test may change
 * the rights, the two switches or the picked file before it calls openDialog. The dialog receives
 * pointers and callbacks into the fixture, so the fixture has to outlive it. Results are read back
 * through child widgets found by object name, through message bars and through the database.
 */
#pragma once

#include "catalog_fixture.h"

#include "auth/staff_session.h"
#include "catalog/category_service.h"
#include "catalog/ui/product_dialog.h"
#include "core/ui/snack_bar.h"
#include "data/secure_store.h"
#include "platform/memory_secure_storage.h"
#include "platform/preferences_store.h"
#include "ui_waits.h"

#include <QDir>
#include <QTest>

#include <memory>

namespace tarvo::test {

// A catalogue with categories, a signed-in staff user whose rights a test chooses, and the services
// a product dialog is opened with.
class ProductDialogTest : public CatalogTest {
protected:
    // Stored as the user's permissions text. A test that needs fewer rights signs in again with
    // its own JSON.
    static inline const QString kAllRights = QStringLiteral(
        R"({"urunler":{"urun_gorebilir":true,"urun_ekleyebilir":true,"urun_duzenleyebilir":true,"urun_silebilir":true}})");

    void SetUp() override
    {
        ASSERT_TRUE(await(categories.ensureCategoriesLoaded()));
        for (const char* name : { "Temel Gıda", "İçecekler", "Muhtelif / Diğer" })
            ASSERT_TRUE(await(categories.addCategory(QString::fromUtf8(name))));
        signInWith(kAllRights);
        host.resize(1200, 900);
        host.show();
    }

    // Adds a new user and starts a session for it. The counter keeps usernames distinct (personel1
    // from SetUp, personel2 from the next call), so one test can sign in several times.
    void signInWith(const QString& permissions)
    {
        const QString username = QStringLiteral("personel%1").arg(++m_users);
        const qint64 id = onDb([permissions, username](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, role, "
                                             "permissions, totp_enabled, is_active, created_at) "
                                             "VALUES ('Personel', ?, 'x', 0, 'USER', ?, 0, 1, '2026-01-01T09:00:00.000')"),
                { username, permissions });
        });
        const QVariantMap user = onDb([id](data::Sql& sql) {
            return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value_or(QVariantMap {});
        });
        test::await(session.startStaffSession(user));
    }

    catalog::ProductDialogServices services()
    {
        catalog::ProductDialogServices s;
        s.products = &products;
        s.categories = &categories;
        s.database = db.get();
        s.notifier = &notifier;
        s.clock = clock;
        s.checkProductRight = catalog::sessionProductRights(session);
        // These callbacks read the members when they are called, so a test can flip a switch or
        // set pickedFile while a dialog is already open.
        s.catalogueEditable = [this] { return catalogueEditable; };
        s.textileSector = [this] { return textile; };
        s.pickImageFile = [this](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return pickedFile; };
        return s;
    }

    // A dialog shown over the host for a stored product or a new one.
    catalog::ProductDialog* openDialog(std::optional<qint64> id = std::nullopt, bool offerDelete = false)
    {
        catalog::ProductFormContext context;
        context.categoryNames = categories.allCategoryNames();
        context.textileSector = textile;
        catalog::ProductForm form = catalog::newProductForm(context);
        if (id) {
            // The id must belong to a stored product, because the row is dereferenced without a
            // check.
            const std::optional<QVariantMap> row = products.getProductRow(*id).result();
            form = catalog::productFormFromRow(*row, products.getProductVariants(*id).result(), context);
        }
        // The host is the parent and deletes whatever dialog a test leaves behind.
        auto* dialog = new catalog::ProductDialog(services(), form, offerDelete, &host);
        dialog->show();
        return dialog;
    }

    template <typename W>
    static W* child(QWidget* parent, const char* name)
    {
        // A missing child is reported but does not stop the test, so the caller still receives the
        // null pointer.
        W* found = parent->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    template <typename Pred>
    static bool waitFor(Pred pred, int ms = kWaitLimitMs)
    {
        return test::waitFor(std::move(pred), ms);
    }

    // The message bar shown over a window, taken away so the next one can appear.
    static std::optional<ShownBar> takeBar(QWidget* window) { return takeShownBar(window); }
    static std::optional<ShownBar> waitBar(QWidget* window)
    {
        std::optional<ShownBar> bar;
        waitFor([&] { return (bar = takeBar(window)).has_value(); });
        return bar;
    }

    // Order matters from here on. Each member is built from those above it, and host, declared
    // after the services, is destroyed before them, so remaining dialogs go while their services
    // still exist. The database must be ready at construction, before SetUp runs.
    catalog::CategoryService categories { *db, notifier, clock };
    platform::MemorySecureStorage storage;
    platform::PreferencesLoader preferences { QDir(folders.folders().config).filePath(QStringLiteral("preferences.json")) };
    data::SecureStore secureStore { storage, preferences };
    auth::StaffSession session { secureStore, *db };
    bool catalogueEditable = true;
    bool textile = false;
    std::optional<QString> pickedFile;
    QWidget host;

private:
    int m_users = 0;
};

} // namespace tarvo::test
