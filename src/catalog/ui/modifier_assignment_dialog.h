#pragma once

#include "catalog/product_record.h"
#include "catalog/ui/catalog_editor_services.h"
#include "core/ui/screen_hooks.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QSet>
#include <QVariantMap>

class QCheckBox;
class QStackedWidget;
class QVBoxLayout;

namespace tarvo::core {
class KitButton;
}

namespace tarvo::catalog::ui {

// "Modifier — <product>": which active groups the product offers at the till. Accepted after a save.
class ModifierAssignmentDialog : public QDialog {
    Q_OBJECT
public:
    ModifierAssignmentDialog(CatalogEditorServices services, ProductRecord product, QWidget* parent = nullptr);
    ~ModifierAssignmentDialog() override;

    bool isLoading() const { return m_loading; }
    const QList<QVariantMap>& groups() const { return m_groups; }
    const QSet<qint64>& selected() const { return m_selected; }
    const QList<QCheckBox*>& groupBoxes() const { return m_boxes; } // in the shown order
    QWidget* hintView() const { return m_hint; }
    core::KitButton* cancelButton() const { return m_cancel; }
    core::KitButton* saveButton() const { return m_save; } // shown only with groups to offer

    QCoro::Task<> loadModifierAssignment();
    QCoro::Task<> saveProductModifierGroups();

private:
    void showState();

    CatalogEditorServices m_services;
    ProductRecord m_product;
    bool m_loading = true;
    bool m_saving = false;
    bool m_loadFailed = false;
    QList<QVariantMap> m_groups;
    QSet<qint64> m_selected;
    QStackedWidget* m_body;
    QWidget* m_spinner;
    QWidget* m_hint;
    QWidget* m_listPage;
    QVBoxLayout* m_list;
    QList<QCheckBox*> m_boxes;
    core::KitButton* m_cancel;
    core::KitButton* m_save;
    core::ScreenHooks m_hooks { this };
};

// Opens the dialog for the product; true when the assignment was saved.
QCoro::Task<bool> showModifierAssignment(QWidget* parent, CatalogEditorServices services, ProductRecord product);

} // namespace tarvo::catalog::ui
