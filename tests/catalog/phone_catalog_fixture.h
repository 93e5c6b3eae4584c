#pragma once

#include "catalog_editor_fixture.h"

#include "catalog/category_inference.h"
#include "catalog/ui/phone_catalog_services.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_stack.h"

#include <QApplication>
#include <QLineEdit>

#include <memory>

namespace tarvo::test {

inline const QSize kPhoneScreen { 390, 844 };

// The phone catalogue pages in a module stack at phone size, over a temporary database with a
// signed-in staff session; the catalogue lock, the mode, the branches, the picked picture file and
// the main-register pushes are the test's.
class PhoneCatalogTest : public CatalogEditorTest {
protected:
    void TearDown() override
    {
        window.reset();
        drainDatabase(*db);
    }

    catalog::ui::PhoneCatalogServices phoneServices()
    {
        catalog::ui::PhoneCatalogServices s;
        s.product.products = &products;
        s.product.categories = &categories;
        s.product.database = db.get();
        s.product.notifier = &notifier;
        s.product.clock = clock;
        s.product.checkProductRight = catalog::sessionProductRights(session);
        s.product.operationMode = [this] { return operationMode; };
        s.product.listBranches = [this]() -> QCoro::Task<QList<catalog::ProductDialogBranch>> {
            QList<catalog::ProductDialogBranch> copy = branches;
            co_return copy;
        };
        s.product.pickImageFile = [this](QWidget*) -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> copy = pickedFile;
            co_return copy;
        };
        s.catalogEdit.readFranchiseCatalogMode = [this]() -> QCoro::Task<QString> { co_return QString(catalogMode); };
        s.catalogEdit.activeBranch = [this] { return QtFuture::makeReadyFuture(activeBranch); };
        s.catalogEdit.mainBranchId = [this] { return QtFuture::makeReadyFuture(mainBranch); };
        s.hasPermission = [this](const QVariantMap& record, const QString& module, const QString& key) {
            return checks.hasPermission(record, module, key);
        };
        s.pushProducts = [this] { ++pushes; };
        s.mayWriteCategories = editorServices().mayWrite;
        return s;
    }

    // The ten categories a new shop starts with, all active, loaded into the service.
    void seedDefaultCategories()
    {
        const QList<catalog::CategoryRecord>& defaults = catalog::defaultCategories();
        for (qsizetype i = 0; i < defaults.size(); ++i)
            addRow(QStringLiteral("product_categories"),
                { { "slug", QStringLiteral("c%1").arg(i) }, { "name", defaults.at(i).name }, { "sort_order", i }, { "is_active", 1 } });
        ASSERT_TRUE(test::await(categories.isLoaded() ? categories.reloadCategories() : categories.ensureCategoriesLoaded()));
    }

    // Shows the page as the first of a module stack in a phone-sized window.
    template <typename Page>
    Page* showPage(Page* page)
    {
        window = std::make_unique<QWidget>();
        window->resize(kPhoneScreen);
        stack = new core::MobilePageStack(page, window.get());
        core::makeColumn(window.get())->addWidget(stack);
        window->show();
        return page;
    }
    // The page on top of the stack, when it is of that type.
    template <typename Page>
    Page* topPage() const
    {
        return stack ? qobject_cast<Page*>(stack->currentWidget()) : nullptr;
    }
    template <typename Page>
    Page* waitForTopPage()
    {
        Page* page = nullptr;
        waitFor([&] { return (page = topPage<Page>()) != nullptr; });
        return page;
    }
    // The bar shown on any page of the window (each phone page shows its own), taken away.
    std::optional<ShownBar> takeAnyBar()
    {
        if (!window)
            return std::nullopt;
        if (std::optional<ShownBar> bar = takeShownBar(window.get()))
            return bar;
        for (QWidget* page : window->findChildren<QWidget*>()) {
            if (core::SnackBarHost::existingFor(page)) {
                if (std::optional<ShownBar> bar = takeShownBar(page))
                    return bar;
            }
        }
        return std::nullopt;
    }
    std::optional<ShownBar> waitForBar(int ms = kWaitLimitMs)
    {
        std::optional<ShownBar> bar;
        waitFor([&] { return (bar = takeAnyBar()).has_value(); }, ms);
        return bar;
    }
    std::optional<ShownBar> noBar()
    {
        drainDatabase(*db);
        return takeAnyBar();
    }

    core::BusinessOperationMode operationMode = core::BusinessOperationMode::retail;
    QList<catalog::ProductDialogBranch> branches;
    std::optional<QString> pickedFile;
    int pushes = 0;
    std::unique_ptr<QWidget> window;
    core::MobilePageStack* stack = nullptr;
};

} // namespace tarvo::test
