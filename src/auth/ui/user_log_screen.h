/*
 * Declares a widget that keeps the user-log rows in memory and offers them to callers together
 * with its table, empty text and buttons. Reading and export are coroutine methods, and a signal
 * is declared for the end of each.
 */
#pragma once

#include "auth/ui/staff_ui_parts.h"

#include <QCoroTask>
#include <QList>
#include <QVariantMap>
#include <QWidget>

class QStackedWidget;
class QTableWidget;

namespace tarvo::core {
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::auth::ui {

// "İşlem Logları": the newest user-log rows with their users, and their spreadsheet export.
class UserLogScreen : public QWidget {
    Q_OBJECT
public:
    explicit UserLogScreen(StaffScreenServices services, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    // A reference into the screen: copy the list to keep it past a reload or the screen's life.
    const QList<QVariantMap>& rows() const { return m_rows; }
    QTableWidget* table() const { return m_table; }
    core::KitLabel* emptyText() const { return m_empty; }
    core::KitButton* excelButton() const { return m_excel; }
    core::KitButton* refreshButton() const { return m_refresh; }

    // A coroutine member holds only a plain pointer to the screen, so the screen must outlive a
    // suspended task.
    QCoro::Task<> reloadUserLogTable();
    QCoro::Task<> exportUserLogsToExcel();

signals:
    void loaded();
    void exportFinished();

private:
    void render();

    StaffScreenServices m_services;
    bool m_loading = true;
    QList<QVariantMap> m_rows;
    quint64 m_loadGeneration = 0;

    QStackedWidget* m_pages = nullptr;
    QStackedWidget* m_content = nullptr;
    QTableWidget* m_table = nullptr;
    core::KitLabel* m_empty = nullptr;
    core::KitButton* m_excel = nullptr;
    core::KitButton* m_refresh = nullptr;
};

} // namespace tarvo::auth::ui
