#pragma once

#include "accounts/account_table_row.h"
#include "accounts/ui/customer_screen_services.h"
#include "auth/permissions.h"

#include <QCoroTask>
#include <QList>
#include <optional>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class QToolButton;

namespace tarvo::core {
class BusySpinner;
class KitButton;
} // namespace tarvo::core

namespace tarvo::accounts::ui {

class CustomerDetailDialog;
class PaginatedAccountTable;

// The rights of the customer screens, read from the user record.
struct CustomerRights {
    bool add = false; // musteri_ekleyebilir
    bool edit = false; // musteri_duzenleyebilir: edit, rename, contact, debt, delete
    bool seeDebts = false; // borc_gorebilir
    bool collect = false; // tahsilat_yapabilir
};
CustomerRights customerRightsOf(const auth::PermissionSet& rights);

// The "Müşteriler" section: every customer in the paged account table, the Excel export, and the add,
// edit, delete and detail actions as the user's rights allow. Every write asks the session again.
class CustomersScreen : public QWidget {
    Q_OBJECT
public:
    CustomersScreen(CustomerScreenServices services, QVariantMap user, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isExporting() const { return m_exporting; }
    const QList<AccountTableRow>& rows() const { return m_rows; }
    const QString& searchText() const { return m_search; }
    const CustomerRights& rights() const { return m_rights; }

    PaginatedAccountTable* table() const { return m_table; }
    core::KitButton* excelButton() const { return m_excel; }
    QToolButton* refreshButton() const { return m_refresh; }
    CustomerDetailDialog* openDetail() const;

    QCoro::Task<> reload();
    QCoro::Task<> exportCustomersExcel();
    QCoro::Task<> addCustomerFromForm();
    QCoro::Task<> editCustomer(qint64 customerId);
    QCoro::Task<> confirmDeleteCustomer(qint64 customerId);
    QCoro::Task<> openCustomerDetail(qint64 customerId);

signals:
    void loaded();
    void exportFinished();
    void actionFinished(); // an add, edit, delete or detail ran to its end

private:
    void render();
    void refreshChrome();
    QCoro::Task<> saveCustomerFromForm(std::optional<qint64> customerId);

    CustomerScreenServices m_services;
    QVariantMap m_user;
    CustomerRights m_rights;
    bool m_loading = true;
    bool m_exporting = false;
    quint64 m_loadGeneration = 0;
    QString m_search;
    QList<AccountTableRow> m_rows;

    core::KitButton* m_excel = nullptr;
    core::BusySpinner* m_excelSpinner = nullptr;
    QToolButton* m_refresh = nullptr;
    PaginatedAccountTable* m_table = nullptr;
    QPointer<CustomerDetailDialog> m_detail;
};

} // namespace tarvo::accounts::ui
