#pragma once

#include "catalog/modifier_forms.h"
#include "catalog/product_record.h"
#include "catalog/ui/catalog_editor_services.h"
#include "core/ui/screen_hooks.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tarvo::core {
class KitButton;
}

namespace tarvo::catalog::ui {

inline const QString kModifierWriteFailed = QStringLiteral("Kayıt başarısız");

// "Yeni Modifier Grubu" / "Grubu Düzenle".
class ModifierGroupDialog : public QDialog {
    Q_OBJECT
public:
    explicit ModifierGroupDialog(const std::optional<QVariantMap>& group, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* minField() const { return m_min; }
    QLineEdit* maxField() const { return m_max; }
    QCheckBox* requiredSwitch() const { return m_required; }
    QCheckBox* activeSwitch() const { return m_active; } // null for a new group
    core::KitButton* cancelButton() const { return m_cancel; }
    core::KitButton* saveButton() const { return m_save; }
    ModifierGroupForm form() const;

private:
    QLineEdit* m_name;
    QLineEdit* m_min;
    QLineEdit* m_max;
    QCheckBox* m_required;
    QCheckBox* m_active = nullptr;
    core::KitButton* m_cancel;
    core::KitButton* m_save;
};

// "Seçenek Ekle" / "Seçeneği Düzenle".
class ModifierOptionDialog : public QDialog {
    Q_OBJECT
public:
    ModifierOptionDialog(const std::optional<QVariantMap>& option, const QList<ProductRecord>& products, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* priceField() const { return m_price; }
    QComboBox* ingredientBox() const { return m_ingredient; } // entry 0 "Yok", then the products
    QWidget* deductBlock() const { return m_deductBlock; } // shown only with an ingredient
    QLineEdit* deductField() const { return m_deduct; }
    QCheckBox* defaultSwitch() const { return m_default; }
    core::KitButton* cancelButton() const { return m_cancel; }
    core::KitButton* saveButton() const { return m_save; }
    ModifierOptionForm form() const;

private:
    QLineEdit* m_name;
    QLineEdit* m_price;
    QComboBox* m_ingredient;
    QWidget* m_deductBlock;
    QLineEdit* m_deduct;
    QCheckBox* m_default;
    core::KitButton* m_cancel;
    core::KitButton* m_save;
};

// The options of one group: "<group> — Seçenekler". Each change is written at once, then the list and
// the groups page are read again; a failed write keeps the list as it was.
class ModifierOptionsEditor : public QDialog {
    Q_OBJECT
public:
    ModifierOptionsEditor(CatalogEditorServices services, QVariantMap group, QList<QVariantMap> options,
        QList<ProductRecord> products, std::function<void()> reloadGroups, QWidget* parent = nullptr);
    ~ModifierOptionsEditor() override;

    const QList<QVariantMap>& options() const { return m_options; }
    QWidget* optionRow(int index) const; // the rows in list order; null past the end
    core::KitButton* addButton() const { return m_add; }
    core::KitButton* closeButton() const { return m_close; }

    QCoro::Task<> editModifierOption(std::optional<QVariantMap> option);
    QCoro::Task<> removeModifierOption(QVariantMap option);

private:
    void showOptions();
    QCoro::Task<> reloadOptions();

    CatalogEditorServices m_services;
    QVariantMap m_group;
    QList<QVariantMap> m_options;
    QList<ProductRecord> m_products;
    std::function<void()> m_reloadGroups;
    QVBoxLayout* m_list;
    QList<QWidget*> m_rows; // one per option
    QList<QWidget*> m_shown; // the rows, their dividers or the empty line
    core::KitButton* m_add;
    core::KitButton* m_close;
    core::ScreenHooks m_hooks { this };
};

// One group on the page: name, "Min · Max · Zorunlu", and its menu.
class ModifierGroupCard : public QWidget {
    Q_OBJECT
public:
    ModifierGroupCard(const QVariantMap& group, QWidget* parent = nullptr);
    const QVariantMap& group() const { return m_group; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QToolButton* menuButton() const { return m_menu; } // "Düzenle", "Seçenekler", "Sil"

signals:
    void editRequested();
    void optionsRequested();
    void deleteRequested();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QVariantMap m_group;
    QLabel* m_name;
    QLabel* m_subtitle;
    QToolButton* m_menu;
};

// "Modifier Yönetimi": the modifier groups, active or not, with their options.
class ModifierGroupsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ModifierGroupsScreen(CatalogEditorServices services, QWidget* parent = nullptr);
    ~ModifierGroupsScreen() override;

    bool isLoading() const { return m_loading; }
    const QList<QVariantMap>& groups() const { return m_groups; }
    const QList<ModifierGroupCard*>& cards() const { return m_cards; }
    QWidget* emptyView() const { return m_empty; }
    core::KitButton* addGroupButton() const { return m_addGroup; }

    QCoro::Task<> reloadModifierGroups();
    QCoro::Task<> editModifierGroup(std::optional<QVariantMap> group);
    QCoro::Task<> deleteModifierGroupConfirmed(QVariantMap group);
    QCoro::Task<> openModifierOptions(QVariantMap group);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showGroups();
    void placeAddButton();

    CatalogEditorServices m_services;
    QList<QVariantMap> m_groups;
    QList<ProductRecord> m_products;
    bool m_loading = true;
    quint64 m_loadGeneration = 0;
    QStackedWidget* m_body;
    QWidget* m_spinner;
    QWidget* m_empty;
    QWidget* m_listPage;
    QVBoxLayout* m_list;
    QList<ModifierGroupCard*> m_cards;
    core::KitButton* m_addGroup;
    core::ScreenHooks m_hooks { this };
};

// The settings card that leads to the modifier groups page.
class ModifierManagementCard : public QWidget {
    Q_OBJECT
public:
    ModifierManagementCard(std::function<void()> openGroupsPage, QWidget* parent = nullptr);
    core::KitButton* manageButton() const { return m_manage; }

private:
    core::KitButton* m_manage;
};

// The modifier groups page in a window of its own, over the parent.
void openModifierGroupsPage(const CatalogEditorServices& services, QWidget* parent);

} // namespace tarvo::catalog::ui
