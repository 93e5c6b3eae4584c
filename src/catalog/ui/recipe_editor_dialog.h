#pragma once

#include "catalog/product_record.h"
#include "catalog/ui/catalog_editor_services.h"
#include "core/ui/screen_hooks.h"

#include <QCoroTask>
#include <QDialog>

class QLabel;
class QStackedWidget;

namespace tarvo::core {
class BusySpinner;
class KitButton;
} // namespace tarvo::core

namespace tarvo::catalog::ui {

class RecipeRowsEditor;

inline const QString kRecipeNeedsIngredient = QStringLiteral("En az bir geçerli malzeme ekleyin");
inline const QString kRecipeSaveFailed = QStringLiteral("Reçete kaydedilemedi");
inline const QString kRecipeDeleteFailed = QStringLiteral("Reçete silinemedi");
inline const QString kRecipeDuplicatePrefix = QStringLiteral("Aynı malzeme birden fazla satırda: ");

// "Reçete: <product>": the recipe of one product with its unit cost. Accepted after a save or a
// delete; rejected by "İptal".
class RecipeEditorDialog : public QDialog {
    Q_OBJECT
public:
    RecipeEditorDialog(CatalogEditorServices services, ProductRecord product, QWidget* parent = nullptr);
    ~RecipeEditorDialog() override;

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    RecipeRowsEditor* rowsEditor() const { return m_rows; }
    QLabel* costLabel() const { return m_cost; }
    core::KitButton* cancelButton() const { return m_cancel; }
    core::KitButton* deleteButton() const { return m_delete; }
    core::KitButton* saveButton() const { return m_save; }

    QCoro::Task<> loadRecipeEditor();
    QCoro::Task<> saveRecipeFromDialog();
    QCoro::Task<> deleteRecipeFromDialog();

private:
    void refresh();
    void setSaving(bool saving);
    void say(const QString& text, const QColor& color);

    CatalogEditorServices m_services;
    ProductRecord m_product;
    bool m_loading = true;
    bool m_saving = false;
    QStackedWidget* m_body;
    RecipeRowsEditor* m_rows;
    QLabel* m_cost;
    core::KitButton* m_cancel;
    core::KitButton* m_delete;
    core::KitButton* m_save;
    core::BusySpinner* m_saveSpinner;
    core::ScreenHooks m_hooks { this };
};

// Opens the dialog for the product; true after a save or a delete.
QCoro::Task<bool> showRecipeEditor(QWidget* parent, CatalogEditorServices services, ProductRecord product);

// Asks before a recipe is deleted.
QCoro::Task<bool> confirmRecipeDelete(QWidget* parent);

} // namespace tarvo::catalog::ui
