#pragma once

#include "accounts/ui/supplier_detail_dialog.h"
#include "accounts/ui/supplier_screen_services.h"
#include "auth/permissions.h"

#include <QCoroTask>
#include <QList>
#include <optional>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QWidget>

class QStackedWidget;
class QTableWidget;
class QToolButton;

namespace tarvo::core {
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::accounts::ui {

// "Tedarikçiler": every supplier with what the business owes it, in stored name order. Adding,
// editing and deleting follow the "firmalar" rights of the signed-in user; a row opens the detail.
class SuppliersScreen : public QWidget {
    Q_OBJECT
public:
    SuppliersScreen(SupplierScreenServices services, QVariantMap user, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const QList<QVariantMap>& rows() const { return m_rows; }
    const QSet<qint64>& tickedIds() const { return m_ticked; }
    QTableWidget* table() const { return m_table; }
    core::KitButton* addButton() const { return m_add; } // null without the add right
    QToolButton* refreshButton() const { return m_refresh; }
    core::KitLabel* emptyLabel() const { return m_empty; }
    SupplierDetailDialog* openDetail() const { return m_detail; }
    // The "İşlem" buttons of a table row (Düzenle and Sil only with the edit right).
    QList<QToolButton*> rowActions(int row) const;

    QCoro::Task<> reloadSuppliers();
    QCoro::Task<> addSupplierFromList();
    QCoro::Task<> editSupplierRow(QVariantMap row);
    QCoro::Task<> deleteSupplierRow(QVariantMap row);
    QCoro::Task<> openSupplierDetail(qint64 supplierId);

signals:
    void loaded();
    void actionFinished();
    void detailClosed();

private:
    void render();
    bool allows(const QString& key) const;
    QCoro::Task<> saveSupplierFromForm(std::optional<QVariantMap> row);

    SupplierScreenServices m_services;
    QVariantMap m_user;
    auth::PermissionSet m_rights;
    bool m_loading = true;
    QList<QVariantMap> m_rows;
    QSet<qint64> m_ticked;

    QStackedWidget* m_states = nullptr;
    QTableWidget* m_table = nullptr;
    core::KitButton* m_add = nullptr;
    QToolButton* m_refresh = nullptr;
    core::KitLabel* m_empty = nullptr;
    QPointer<SupplierDetailDialog> m_detail;
};

} // namespace tarvo::accounts::ui
