#pragma once

#include "accounts/ui/customer_screen_services.h"
#include "accounts/ui/customers_screen.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QVariantMap>

#include <functional>

class QComboBox;
class QLineEdit;
class QStackedWidget;
class QTableWidget;
class QToolButton;

namespace tarvo::core {
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::accounts::ui {

// One customer on the desktop: the debt and collection entry, the name and contact details, the
// totals and the movement history (a movement naming a receipt opens it), and the delete. What the
// user may do follows the rights; every write asks the session again. The customer map given is
// kept up to date with every reload.
class CustomerDetailDialog : public QDialog {
    Q_OBJECT
public:
    CustomerDetailDialog(CustomerScreenServices services, QVariantMap customer, CustomerRights rights,
        std::function<void()> onChanged, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    const QVariantMap& customer() const { return m_customer; }
    const QList<QVariantMap>& movements() const { return m_movements; }
    double balance() const { return m_balance; }
    QString entryType() const { return m_entryType; } // "BORC" or "TAHSILAT"

    core::KitButton* deleteButton() const { return m_delete; } // null without the edit right
    QToolButton* closeButton() const { return m_close; }
    QLineEdit* nameField() const { return m_name; }
    core::KitButton* renameButton() const { return m_rename; } // null without the edit right
    QComboBox* entryTypeBox() const { return m_entryBox; } // null without the entry row
    QLineEdit* amountField() const { return m_amount; }
    QLineEdit* descriptionField() const { return m_description; }
    core::KitButton* entryButton() const { return m_entry; }
    QLineEdit* phoneField() const { return m_phone; }
    QLineEdit* addressField() const { return m_address; }
    QLineEdit* taxOfficeField() const { return m_taxOffice; }
    QLineEdit* taxNumberField() const { return m_taxNumber; }
    QLineEdit* noteField() const { return m_note; }
    core::KitButton* contactButton() const { return m_contact; } // null without the edit right
    core::KitLabel* debtTotalLabel() const { return m_debtTotal; } // null without the see-debts right
    core::KitLabel* paidTotalLabel() const { return m_paidTotal; }
    core::KitLabel* remainingLabel() const { return m_remaining; }
    QTableWidget* movementTable() const { return m_table; }
    core::KitLabel* emptyLabel() const { return m_empty; }

    void setEntryType(const QString& type);
    QCoro::Task<> reloadCustomerDetail();
    QCoro::Task<> enterCustomerMovement();
    QCoro::Task<> renameCustomer();
    QCoro::Task<> saveCustomerContact();
    QCoro::Task<> deleteCustomerFromDetail();
    // The receipt of a movement's note, when it names one.
    void openMovementReceipt(int row);

signals:
    void reloaded();
    void actionFinished();

private:
    void fillFields();
    void render();
    void refreshButtons();
    qint64 customerId() const;

    CustomerScreenServices m_services;
    QVariantMap m_customer;
    CustomerRights m_rights;
    std::function<void()> m_onChanged;
    bool m_loading = true;
    bool m_busy = false;
    double m_balance = 0;
    QString m_entryType = QStringLiteral("BORC");
    QList<QVariantMap> m_movements;

    core::KitButton* m_delete = nullptr;
    QToolButton* m_close = nullptr;
    QLineEdit* m_name = nullptr;
    core::KitButton* m_rename = nullptr;
    QComboBox* m_entryBox = nullptr;
    QLineEdit* m_amount = nullptr;
    QLineEdit* m_description = nullptr;
    core::KitButton* m_entry = nullptr;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_taxOffice = nullptr;
    QLineEdit* m_taxNumber = nullptr;
    QLineEdit* m_note = nullptr;
    core::KitButton* m_contact = nullptr;
    core::KitLabel* m_debtTotal = nullptr;
    core::KitLabel* m_paidTotal = nullptr;
    core::KitLabel* m_remaining = nullptr;
    QStackedWidget* m_historyStates = nullptr;
    QTableWidget* m_table = nullptr;
    core::KitLabel* m_empty = nullptr;
};

} // namespace tarvo::accounts::ui
