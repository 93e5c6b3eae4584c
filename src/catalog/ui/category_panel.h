#pragma once

#include "catalog/category_record.h"
#include "catalog/ui/catalog_editor_services.h"
#include "core/ui/bottom_sheet_dialog.h"
#include "core/ui/report_blocks.h"
#include "core/ui/screen_hooks.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace tarvo::core {
class KitButton;
struct KitButtonStyle;
} // namespace tarvo::core

namespace tarvo::catalog::ui {

// The desktop window or the phone page.
enum class CategoryPanelLook { desktop, phone };

struct CategoryEditAnswer {
    QString name; // trimmed
    std::optional<QString> subtitle; // trimmed, none when empty
};

// The add and rename form of one category; confirmed only with a name that is not blank.
class CategoryEditDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = CategoryEditAnswer;

    explicit CategoryEditDialog(const std::optional<CategoryRecord>& category, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* subtitleField() const { return m_subtitle; }
    QLabel* nameError() const { return m_nameError; }
    core::KitButton* cancelButton() const { return m_cancel; }
    core::KitButton* confirmButton() const { return m_confirm; }
    Answer answer() const;

private:
    void confirm();

    QLineEdit* m_name;
    QLineEdit* m_subtitle;
    QLabel* m_nameError;
    core::KitButton* m_cancel;
    core::KitButton* m_confirm;
};

// The same form on the phone: a sheet with the title and one filled button ("Ekle" or "Kaydet").
class CategoryEditSheet : public core::BottomSheetDialog {
    Q_OBJECT
public:
    explicit CategoryEditSheet(const std::optional<CategoryRecord>& category, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* subtitleField() const { return m_subtitle; }
    QLabel* nameError() const { return m_nameError; }
    core::KitButton* confirmButton() const { return m_confirm; }
    CategoryEditAnswer answer() const;

private:
    QLineEdit* m_name;
    QLineEdit* m_subtitle;
    QLabel* m_nameError;
    core::KitButton* m_confirm;
};

// The delete question of one category; with products it also asks where they go.
class CategoryDeleteDialog : public QDialog {
    Q_OBJECT
public:
    CategoryDeleteDialog(const QString& name, qint64 productCount, const QStringList& targets, const QString& preselected,
        QWidget* parent = nullptr, CategoryPanelLook look = CategoryPanelLook::desktop);

    QLabel* textLabel() const { return m_text; }
    QComboBox* targetBox() const { return m_target; } // null without products
    core::KitButton* cancelButton() const { return m_cancel; }
    core::KitButton* confirmButton() const { return m_confirm; }
    QString chosenTarget() const { return m_chosen; }

private:
    QLabel* m_text;
    QComboBox* m_target = nullptr;
    core::KitButton* m_cancel;
    core::KitButton* m_confirm;
    QString m_chosen;
};

// One category of the panel.
class CategoryPanelRow : public QWidget {
    Q_OBJECT
public:
    CategoryPanelRow(const CategoryRecord& category, bool first, bool last, QWidget* parent = nullptr);

    const CategoryRecord& category() const { return m_category; }
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* subtitleLabel() const { return m_subtitle; } // null without a subtitle
    QCheckBox* activeSwitch() const { return m_switch; }
    QToolButton* editButton() const { return m_edit; }
    QToolButton* deleteButton() const { return m_delete; }

private:
    CategoryRecord m_category;
    QToolButton* m_up;
    QToolButton* m_down;
    QLabel* m_name;
    QLabel* m_subtitle = nullptr;
    QCheckBox* m_switch;
    QToolButton* m_edit;
    QToolButton* m_delete;
};

// The one place where the product categories are kept: add, rename, switch on and off, reorder and
// delete with the move of the products. It holds no state of its own and redraws whenever the
// category service says its list changed, so every open panel shows every change.
class CategoryManagementPanel : public QWidget {
    Q_OBJECT
public:
    static inline const QString kAddRefused = QStringLiteral("Kategori eklenemedi. Aynı isim zaten var.");
    static inline const QString kUpdateRefused = QStringLiteral("Kategori güncellenemedi. Ad benzersiz olmalı.");
    static inline const QString kLastActive = QStringLiteral("Son aktif kategori silinemez.");
    static inline const QString kDeleteRefused = QStringLiteral("Kategori silinemedi.");

    CategoryManagementPanel(CategoryService& categories, CatalogWriteCheck mayWrite, QWidget* parent = nullptr,
        CategoryPanelLook look = CategoryPanelLook::desktop);
    ~CategoryManagementPanel() override;

    CategoryPanelLook look() const { return m_look; }
    core::KitButton* addButton() const { return m_add; } // null on the phone (its page header adds)
    core::EmptyStateView* emptyView() const { return m_empty; } // phone only, while there is no category
    core::KitButton* allOnButton() const { return m_allOn; }
    core::KitButton* allOffButton() const { return m_allOff; }
    const QList<CategoryPanelRow*>& rows() const { return m_rows; }

    // The flows behind the controls; each asks the write check right before it writes.
    QCoro::Task<> openCategoryEditor(std::optional<CategoryRecord> category);
    QCoro::Task<> confirmAndDeleteCategory(CategoryRecord category);
    QCoro::Task<> setCategoryActive(qint64 id, bool active);
    QCoro::Task<> setAllCategoriesActive(bool active);
    QCoro::Task<> moveCategory(qint64 id, int step);

private:
    void buildDesktopHeader(QVBoxLayout* column, const core::KitButtonStyle& outline);
    void rebuild();
    void say(const QString& text);
    QCoro::Task<bool> allowed();
    QCoro::Task<std::optional<CategoryEditAnswer>> askCategory(std::optional<CategoryRecord> category);

    CategoryService& m_categories;
    CatalogWriteCheck m_mayWrite;
    CategoryPanelLook m_look;
    core::KitButton* m_add = nullptr;
    QWidget* m_switchCard = nullptr;
    QPointer<core::EmptyStateView> m_empty;
    core::KitButton* m_allOn;
    core::KitButton* m_allOff;
    QVBoxLayout* m_list;
    QList<CategoryPanelRow*> m_rows;
    core::ScreenHooks m_hooks { this };
};

// The products screen's window around the panel: "Ürün Kategorileri", 620 wide, scrolling, "Kapat".
QDialog* makeCategoryPanelDialog(CategoryService& categories, CatalogWriteCheck mayWrite, QWidget* parent);

} // namespace tarvo::catalog::ui
