#pragma once

#include "auth/staff_users.h"
#include "auth/ui/staff_ui_parts.h"
#include "core/ordered_json.h"

#include <QCoroTask>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QVariantMap>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QTabBar;

namespace tarvo::core {
class KitButton;
}

namespace tarvo::auth::ui {

class BusyButton;
class FormField;

// The permission map as indented JSON (two spaces a level), members in their stored order.
QString indentedPermissionsJson(const core::OrderedJson& permissions);

// The desktop dialog that adds a staff member (no row) or changes one: identity, rights module by
// module, the profile and the account settings. It closes accepted after a successful save.
class StaffEditDialog : public QDialog {
    Q_OBJECT
public:
    StaffEditDialog(StaffScreenServices services, std::optional<QVariantMap> user, QWidget* parent = nullptr);

    bool isEditing() const { return m_user.has_value(); }
    const core::OrderedJson& permissions() const { return m_permissions; }
    bool isBranchManager() const { return m_branchManager; }
    std::optional<qint64> chosenBranch() const { return m_chosenBranch; }
    bool isBusy() const { return m_busy; }
    bool branchesLoaded() const { return m_branchesLoaded; }

    FormField* nameField() const { return m_name; }
    FormField* codeField() const { return m_code; }
    FormField* passwordField() const { return m_password; }
    QLineEdit* profileField(const QString& key) const;
    QPlainTextEdit* addressField() const { return m_address; }
    QTabBar* tabBar() const { return m_tabs; }
    int currentTab() const;
    QCheckBox* rightBox(const QString& module, const QString& key) const;
    QCheckBox* branchManagerBox() const { return m_branchManagerBox; }
    QCheckBox* fullAccessBox() const { return m_fullAccessBox; }
    QCheckBox* passiveBox() const { return m_passiveBox; }
    QComboBox* branchCombo() const { return m_branchCombo; }
    QPlainTextEdit* jsonSummary() const { return m_json; }
    core::KitButton* waiterTemplateButton() const { return m_waiterTemplate; }
    core::KitButton* branchTemplateButton() const { return m_branchTemplate; }
    core::KitButton* cancelButton() const { return m_cancel; }
    core::KitButton* closeButton() const { return m_close; }
    BusyButton* saveButton() const { return m_save; }

    void setEditorPermission(const QString& module, const QString& key, bool value);
    void applyWaiterTemplateInEditor();
    QCoro::Task<> applyBranchManagerTemplateInEditor();
    QCoro::Task<> saveStaffFromEditor();
    // The seven profile texts, trimmed.
    StaffProfile editorProfileValues() const;

signals:
    void branchesReady();
    void templateApplied();
    void saveFinished(); // after each save attempt that came back while the dialog was open

private:
    QWidget* buildModulePage(const QString& module);
    QWidget* buildProfilePage();
    QWidget* buildAccountPage();
    QCoro::Task<> loadBranches();
    void refresh();
    void setBusy(bool busy);

    StaffScreenServices m_services;
    std::optional<QVariantMap> m_user;
    core::OrderedJson m_permissions;
    bool m_branchManager = false;
    std::optional<qint64> m_chosenBranch;
    QList<StaffBranch> m_branches;
    bool m_branchesLoaded = false;
    bool m_busy = false;

    FormField* m_name = nullptr;
    FormField* m_code = nullptr;
    FormField* m_password = nullptr;
    QHash<QString, QLineEdit*> m_profile;
    QPlainTextEdit* m_address = nullptr;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    QHash<QString, QCheckBox*> m_rightBoxes; // "module.key"
    QCheckBox* m_branchManagerBox = nullptr;
    QWidget* m_branchRow = nullptr;
    QComboBox* m_branchCombo = nullptr;
    QCheckBox* m_fullAccessBox = nullptr;
    QCheckBox* m_passiveBox = nullptr;
    QPlainTextEdit* m_json = nullptr;
    core::KitButton* m_waiterTemplate = nullptr;
    core::KitButton* m_branchTemplate = nullptr;
    core::KitButton* m_cancel = nullptr;
    core::KitButton* m_close = nullptr;
    BusyButton* m_save = nullptr;
};

// Opens the editor over the page; true when it saved. Closing it any other way gives false.
QCoro::Task<bool> openStaffEditor(QWidget* page, StaffScreenServices services, std::optional<QVariantMap> user);

} // namespace tarvo::auth::ui
