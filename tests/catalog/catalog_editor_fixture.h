/*
 * Sets up the services, helpers and rows that tests of the category, modifier and recipe editors
 * share. editorServices() bundles the fixture's services with a write check made from the
 * session's rights and the catalogue lock, and tests hand that bundle to the screens they open.
 * Rows are added by direct SQL through addRow(), so they reach the database without passing that
 * check. column() and barOn() then show what was stored and what the user was told.
 */
#pragma once

#include "products_screen_fixture.h"

#include "catalog/category_service.h"
#include "catalog/modifier_service.h"
#include "catalog/recipe_store.h"
#include "catalog/ui/catalog_editor_services.h"
#include "catalog/ui/product_dialog.h"
#include "support/shown_dialog.h"
#include "support/sqlite_file.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <functional>

namespace tarvo::test {

// The category, modifier and recipe editors over a temporary database, a signed-in staff session
// and a catalogue lock the test sets.
class CatalogEditorTest : public ProductsScreenTest {
protected:
    catalog::CategoryService categories { *db, notifier, clock };
    catalog::RecipeStore recipes { *db, notifier, clock };
    catalog::ModifierService modifiers { *db, notifier };

    // Tests start with all rights; one that needs fewer signs in again.
    void SetUp() override { signInWith(allRights()); }

    catalog::CatalogEditorServices editorServices()
    {
        // The callbacks capture the fixture and read its fields when called, so a test can change
        // catalogMode after a screen is built. The fixture must outlive whatever holds them.
        catalog::CatalogEditSources lock;
        lock.readFranchiseCatalogMode = [this]() -> QCoro::Task<QString> { co_return QString(catalogMode); };
        lock.activeBranch = [this] { return QtFuture::makeReadyFuture(activeBranch); };
        lock.mainBranchId = [this] { return QtFuture::makeReadyFuture(mainBranch); };
        catalog::CatalogEditorServices s;
        s.database = db.get();
        s.products = &products;
        s.categories = &categories;
        s.recipes = &recipes;
        s.modifiers = &modifiers;
        s.mayWrite = catalog::catalogWriteCheck(catalog::sessionProductRights(session), lock);
        return s;
    }

    // Lets events run until the task is done.
    template <typename T>
    static T finish(QCoro::Task<T>&& task)
    {
        return test::await(std::move(task));
    }

    static std::optional<ShownBar> barOn(QWidget* view, int ms = kWaitLimitMs)
    {
        // Filled inside the wait condition, so the bar that ends the wait is the one returned. It
        // stays empty if none appears within the limit.
        std::optional<ShownBar> bar;
        waitFor([&] { return (bar = takeShownBar(view->window())).has_value(); }, ms);
        return bar;
    }

    static void choose(QComboBox* box, int index)
    {
        // Setting the index from code does not emit activated, which QComboBox keeps for a user's
        // choice, so the signal is emitted by hand for slots that listen to it.
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    qint64 addRow(const QString& table, const QVariantMap& values)
    {
        // Names, marks and values are gathered in one loop and so stay aligned: name and
        // sort_order give "(name,sort_order) VALUES (?,?)". Only values are bound; table and
        // column names become part of the SQL text.
        return onDb([table, values](data::Sql& sql) {
            QStringList columns;
            QStringList marks;
            QVariantList arguments;
            for (auto it = values.begin(); it != values.end(); ++it) {
                columns.append(it.key());
                marks.append(QStringLiteral("?"));
                arguments.append(it.value());
            }
            return sql.insert(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(','), marks.join(',')), arguments);
        });
    }
    qint64 addGroup(const QString& name, qint64 sortOrder = 0, bool active = true, qint64 maxSelect = 1, bool required = false)
    {
        return addRow(QStringLiteral("modifier_groups"), { { "name", name }, { "sort_order", sortOrder }, { "is_active", active ? 1 : 0 },
                                                              { "max_select", maxSelect }, { "is_required", required ? 1 : 0 } });
    }
    // The default ingredient is an invalid QVariant, which is bound as NULL: an option that uses
    // no ingredient.
    qint64 addOption(qint64 group, const QString& name, double price = 0, QVariant ingredient = {}, qint64 sortOrder = 0, bool active = true)
    {
        return addRow(QStringLiteral("modifier_options"), { { "group_id", group }, { "name", name }, { "price_delta", price },
                                                               { "ingredient_product_id", ingredient }, { "sort_order", sortOrder },
                                                               { "is_active", active ? 1 : 0 } });
    }
    void link(qint64 product, qint64 group, qint64 sortOrder)
    {
        addRow(QStringLiteral("product_modifier_groups"), { { "product_id", product }, { "group_id", group }, { "sort_order", sortOrder } });
    }
    QStringList column(const QString& query) { return test::columnOnFile(db->databasePath(), query); }
};

} // namespace tarvo::test
