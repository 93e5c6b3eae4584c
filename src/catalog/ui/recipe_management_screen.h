#pragma once

#include "catalog/recipe_editing.h"
#include "catalog/ui/catalog_editor_services.h"
#include "core/ui/screen_hooks.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QStackedWidget;

namespace tarvo::core {
class BusySpinner;
class KitButton;
} // namespace tarvo::core

namespace tarvo::catalog::ui {

class RecipeProductListModel;
class RecipeRowsEditor;

// "Reçete Yönetimi": pick a main product, list what one unit of it is made of, watch the unit cost
// follow the typing, and save (the product's buy price becomes the cost) or delete the recipe.
class RecipeManagementScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kChooseProduct = QStringLiteral("Önce ana ürün seçin");

    explicit RecipeManagementScreen(CatalogEditorServices services, QWidget* parent = nullptr);
    ~RecipeManagementScreen() override;

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    std::optional<qint64> chosenProduct() const { return m_chosen; }
    QComboBox* mainProductBox() const { return m_mainBox; }
    RecipeRowsEditor* rowsEditor() const { return m_rows; }
    QLabel* candidatesHint() const { return m_hint; }
    QLabel* costLabel() const { return m_cost; }
    core::KitButton* deleteButton() const { return m_delete; }
    core::KitButton* saveButton() const { return m_save; }
    QWidget* recipeArea() const { return m_recipeArea; } // shown with a product chosen and loaded

    QCoro::Task<> loadInitial();
    // Chooses the main product and loads its recipe.
    QCoro::Task<> chooseMainProduct(qint64 productId);
    QCoro::Task<> loadRecipeForProduct(qint64 productId);
    QCoro::Task<> saveRecipeFromScreen();
    QCoro::Task<> deleteRecipeFromScreen();

private:
    void refresh();
    void refreshCost();
    void setProducts(std::shared_ptr<const RecipeProductIndex> products);
    void say(const QString& text, const QColor& color);

    CatalogEditorServices m_services;
    std::shared_ptr<const RecipeProductIndex> m_products = std::make_shared<RecipeProductIndex>();
    std::optional<qint64> m_chosen;
    bool m_loading = true;
    bool m_saving = false;
    bool m_everLoaded = false;
    quint64 m_loadGeneration = 0;
    RecipeProductListModel* m_mainModel;
    QStackedWidget* m_stack;
    QComboBox* m_mainBox;
    QWidget* m_recipeSpinner;
    QWidget* m_recipeArea;
    QLabel* m_hint;
    RecipeRowsEditor* m_rows;
    QLabel* m_cost;
    core::KitButton* m_delete;
    core::KitButton* m_save;
    core::BusySpinner* m_saveSpinner;
    core::ScreenHooks m_hooks { this };
};

// The recipe management page in a window of its own, over the parent.
void openRecipeManagementPage(const CatalogEditorServices& services, QWidget* parent);

} // namespace tarvo::catalog::ui
