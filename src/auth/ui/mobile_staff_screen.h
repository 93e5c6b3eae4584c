/*
 * Gives the phone its staff pages: a tabbed page with account rows and log rows, a card that shows
 * one account, and a form that adds or edits one. Rows are QVariantMaps; the card keeps its own
 * copy and its tapped signal carries one. Loading, saving and deleting are coroutines, so a caller
 * can get control back while they still wait, and the flags and signals tell how far they are. The
 * page refers to the open form through a guarded pointer, since the form can go away before the
 * page does.
 */
#pragma once

#include "auth/staff_users.h"
#include "auth/ui/staff_ui_parts.h"
#include "core/ordered_json.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

// Forward declarations are enough because this header uses these types through pointers; code that
// calls into them must include their headers.
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QTabBar;

namespace tarvo::core {
class DecoratedBox;
class EmptyStateView;
class HeaderActionButton;
class KitButton;
class KitLabel;
class MobilePageScaffold;
} // namespace tarvo::core

namespace tarvo::auth::ui {

class BusyButton;
class FormField;

// The first letter of the name in Turkish upper case; "?" without a name.
QString staffAvatarLetter(const QVariantMap& row);

// The phone form that adds a staff account or changes or deletes one. It ends with finished(true)
// after a save or delete and finished(false) when left by its back arrow.
class StaffFormScreen : public QWidget {
    Q_OBJECT
public:
    StaffFormScreen(StaffScreenServices services, std::optional<QVariantMap> user, QWidget* parent = nullptr);

    bool isEditing() const { return m_user.has_value(); }
    bool isSaving() const { return m_saving; }
    const core::OrderedJson& permissions() const { return m_permissions; }

    core::MobilePageScaffold* scaffold() const { return m_scaffold; }
    FormField* nameField() const { return m_name; }
    FormField* codeField() const { return m_code; }
    FormField* passwordField() const { return m_password; }
    // A key without a field gives null, because QHash::value returns a default pointer and adds
    // nothing to the hash. The module lookups below act the same way, so check the result before
    // using it.
    QLineEdit* profileField(const QString& key) const { return m_profile.value(key); }
    QCheckBox* adminSwitch() const { return m_admin; }
    QCheckBox* passiveSwitch() const { return m_passive; }
    QCheckBox* rightBox(const QString& module, const QString& key) const;
    core::KitLabel* moduleCountLabel(const QString& module) const { return m_moduleCounts.value(module); }
    core::KitButton* moduleHeader(const QString& module) const { return m_moduleHeaders.value(module); }
    QWidget* moduleBody(const QString& module) const { return m_moduleBodies.value(module); }
    core::KitButton* waiterTemplateButton() const { return m_waiterTemplate; }
    core::KitLabel* branchManagerNote() const { return m_branchNote; } // null unless a branch manager
    BusyButton* saveButton() const { return m_save; }
    core::KitButton* deleteButton() const { return m_delete; } // null when adding

    void setPermissionFlag(const QString& module, const QString& key, bool value);
    void applyWaiterTemplate();
    // The task carries no result; the outcome arrives through finished or attemptFinished.
    QCoro::Task<> saveStaffForm();
    QCoro::Task<> deleteStaffFromForm();

signals:
    void finished(bool changed);
    void attemptFinished(); // a save or delete came back while the form was open

private:
    QWidget* buildBody();
    void refresh();
    void setSaving(bool saving);

    StaffScreenServices m_services;
    // Empty while adding. isEditing() reads nothing else, so filling or clearing this switches the
    // mode.
    std::optional<QVariantMap> m_user;
    QString m_storedRole;
    core::OrderedJson m_permissions;
    bool m_saving = false;

    // The child pointers start null, so a getter for a part that was not built gives null, not
    // garbage.
    core::MobilePageScaffold* m_scaffold = nullptr;
    FormField* m_name = nullptr;
    FormField* m_code = nullptr;
    FormField* m_password = nullptr;
    QHash<QString, QLineEdit*> m_profile;
    QPlainTextEdit* m_address = nullptr;
    QCheckBox* m_admin = nullptr;
    QCheckBox* m_passive = nullptr;
    // Has a single string as its key, while rightBox() takes a module and a key, so storing and
    // looking up must join the two in the same way.
    QHash<QString, QCheckBox*> m_rightBoxes;
    // This hash and the next two share the module as key, so one string finds a module's count,
    // header and body.
    QHash<QString, core::KitLabel*> m_moduleCounts;
    QHash<QString, core::KitButton*> m_moduleHeaders;
    QHash<QString, QWidget*> m_moduleBodies;
    core::KitButton* m_waiterTemplate = nullptr;
    core::KitLabel* m_branchNote = nullptr;
    BusyButton* m_save = nullptr;
    core::KitButton* m_delete = nullptr;
};

// One staff account of the phone list.
class MobileStaffCard : public QWidget {
    Q_OBJECT
public:
    // There is no setter for the row or for tappable, so a changed account needs a new card.
    MobileStaffCard(const QVariantMap& row, bool tappable, QWidget* parent = nullptr);
    const QVariantMap& row() const { return m_row; }
    QString avatarText() const;
    QString nameText() const;
    QString detailText() const;
    QString statusText() const;
    bool isTappable() const;
    core::DecoratedBox* box() const { return m_box; }

signals:
    // The reference may point into the card, so copy the row before doing anything that can delete
    // the card.
    void tapped(const QVariantMap& row);

private:
    QVariantMap m_row;
    core::DecoratedBox* m_box = nullptr;
    core::KitLabel* m_avatar = nullptr;
    core::KitLabel* m_name = nullptr;
    core::KitLabel* m_detail = nullptr;
    core::KitLabel* m_status = nullptr;
};

// The phone staff page: the accounts and the user log, with the staff form for managers.
class MobileStaffScreen : public QWidget {
    Q_OBJECT
public:
    MobileStaffScreen(StaffScreenServices services, QVariantMap user, QWidget* parent = nullptr);

    bool canManageStaff() const { return m_canManage; }
    bool isLoadingStaff() const { return m_loadingStaff; }
    bool isLoadingLogs() const { return m_loadingLogs; }
    const QList<QVariantMap>& staffRows() const { return m_staffRows; }
    const QList<QVariantMap>& logRows() const { return m_logRows; }

    core::MobilePageScaffold* scaffold() const { return m_scaffold; }
    QTabBar* tabBar() const { return m_tabs; }
    core::HeaderActionButton* addButton() const { return m_add; } // null for non-managers
    // Asked apart from addButton(), because a button can exist and still be hidden.
    bool showsAddButton() const;
    core::EmptyStateView* staffEmptyView() const { return m_staffEmpty; }
    core::EmptyStateView* logEmptyView() const { return m_logEmpty; }
    QList<MobileStaffCard*> staffCards() const;
    QList<QWidget*> logCards() const;
    StaffFormScreen* openForm() const { return m_form; }

    QCoro::Task<> loadStaffList();
    QCoro::Task<> loadUserLogs();
    // generationOf names one of the quint64 members, so the same routine can serve the staff
    // counter and the log counter. A call started with generation 3 can be told from a newer one
    // once that member reads 4. An empty optional is kept apart from an empty list, which is a
    // valid answer with no rows.
    QCoro::Task<std::optional<QList<QVariantMap>>> readForManagers(quint64 MobileStaffScreen::*generationOf,
        quint64 generation, std::function<QFuture<QList<QVariantMap>>()> read);
    // The row is taken by value because a coroutine can outlive the call; a reference could dangle
    // after the first wait.
    QCoro::Task<> openStaffPageAndReload(std::optional<QVariantMap> row);

signals:
    void staffLoaded();
    void logsLoaded();
    void formClosed(bool changed);

private:
    void renderStaff();
    void renderLogs();
    void selectTab(int index);

    StaffScreenServices m_services;
    QVariantMap m_user;
    bool m_canManage = false;
    // Both loading flags start true, so a page still without an answer is not taken for one with
    // no rows.
    bool m_loadingStaff = true;
    bool m_loadingLogs = true;
    QList<QVariantMap> m_staffRows;
    QList<QVariantMap> m_logRows;
    // Two counters, so that a new load of one list need not make a running load of the other out
    // of date.
    quint64 m_staffGeneration = 0;
    quint64 m_logGeneration = 0;

    QStackedWidget* m_navigation = nullptr;
    core::MobilePageScaffold* m_scaffold = nullptr;
    core::HeaderActionButton* m_add = nullptr;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_tabPages = nullptr;
    QStackedWidget* m_staffPage = nullptr;
    QStackedWidget* m_logPage = nullptr;
    core::EmptyStateView* m_staffEmpty = nullptr;
    core::EmptyStateView* m_logEmpty = nullptr;
    QScrollArea* m_staffList = nullptr;
    QScrollArea* m_logList = nullptr;
    // Becomes null by itself when the form is deleted, so openForm() does not hand out a dangling
    // pointer.
    QPointer<StaffFormScreen> m_form;
};

} // namespace tarvo::auth::ui
