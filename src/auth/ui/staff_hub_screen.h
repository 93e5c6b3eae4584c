#pragma once

#include "auth/ui/staff_ui_parts.h"

#include <QCoroTask>
#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QStackedWidget;
class QTabBar;
class QTableWidget;
class QToolButton;

namespace tarvo::core {
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::auth::ui {

class UserLogScreen;

// The table of staff accounts; adding, editing, deleting and the permission table for users who
// may manage staff.
class StaffListScreen : public QWidget {
    Q_OBJECT
public:
    StaffListScreen(StaffScreenServices services, QVariantMap user, QWidget* parent = nullptr);

    bool canManageStaff() const { return m_canManage; }
    bool isLoading() const { return m_loading; }
    const QList<QVariantMap>& rows() const { return m_rows; }
    QTableWidget* table() const { return m_table; }
    core::KitLabel* emptyText() const { return m_empty; }
    core::KitButton* addButton() const { return m_add; } // null without the right
    core::KitButton* permissionTableButton() const { return m_permissionTable; } // null without the right
    QToolButton* editButton(int row) const;
    QToolButton* deleteButton(int row) const;

    QCoro::Task<> reloadStaffTable();
    QCoro::Task<> openStaffEditor(std::optional<QVariantMap> row);
    QCoro::Task<> confirmAndDeleteStaff(QVariantMap row);

signals:
    void loaded();
    void actionFinished(); // an edit or delete ran to its end while the list was open

private:
    void render();

    StaffScreenServices m_services;
    QVariantMap m_user;
    bool m_canManage = false;
    bool m_loading = true;
    QList<QVariantMap> m_rows;
    quint64 m_loadGeneration = 0;

    QStackedWidget* m_pages = nullptr;
    QStackedWidget* m_content = nullptr;
    QTableWidget* m_table = nullptr;
    core::KitLabel* m_empty = nullptr;
    core::KitButton* m_add = nullptr;
    core::KitButton* m_permissionTable = nullptr;
};

// The staff section: "Personeller" and "İşlem Logları".
class StaffHubScreen : public QWidget {
    Q_OBJECT
public:
    StaffHubScreen(StaffScreenServices services, QVariantMap user, QWidget* parent = nullptr);

    QTabBar* tabBar() const { return m_tabs; }
    StaffListScreen* staffList() const { return m_list; }
    UserLogScreen* userLog() const { return m_log; }

private:
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    StaffListScreen* m_list = nullptr;
    UserLogScreen* m_log = nullptr;
};

} // namespace tarvo::auth::ui
