#pragma once

#include "sales/customer_filter.h"
#include "sales/on_account_customers.h"

#include <QCoroTask>
#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;

namespace tarvo::core {
class KitButton;
}

namespace tarvo::sales::ui {

// The customer of an on-account sale: lists the customer accounts with their balances, narrows
// them by name or phone while the cashier types, and gives the chosen account's id. "Hızlı Ekle"
// creates a customer and chooses it at once.
class OnAccountCustomerPicker : public QDialog {
    Q_OBJECT
public:
    OnAccountCustomerPicker(OnAccountPickerServices services, QWidget* parent = nullptr);

    std::optional<qint64> chosenId() const { return m_chosen; }
    bool isLoading() const { return m_loading; }
    bool isAdding() const { return m_adding; }
    const QList<PickerCustomer>& shownCustomers() const { return m_shown; }

    QLineEdit* searchEdit() const { return m_search; }
    QListWidget* customerList() const { return m_list; }
    // The grey text shown instead of the list; empty while the list is shown.
    QString emptyText() const;
    core::KitButton* cancelButton() const { return m_cancel; }
    core::KitButton* quickAddButton() const { return m_quickAdd; }

    // Reads the customers again (when it opens and after a quick add).
    QCoro::Task<> reloadPickerCustomers();
    // "Hızlı Ekle": asks for a name and phone, saves the customer and closes with its id.
    QCoro::Task<> addCustomerQuick();
    void choose(qint64 id);

    // Escape acts as "Vazgeç", except while a quick add is saving.
    void reject() override;

private:
    void rebuildList();
    void setAdding(bool adding);

    OnAccountPickerServices m_services;
    QList<PickerCustomer> m_customers;
    QList<PickerCustomer> m_shown;
    std::optional<qint64> m_chosen;
    bool m_loading = true;
    bool m_adding = false;
    bool m_asking = false;

    QLineEdit* m_search = nullptr;
    QStackedWidget* m_listArea = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_empty = nullptr;
    core::KitButton* m_cancel = nullptr;
    core::KitButton* m_quickAdd = nullptr;
    QWidget* m_addSpinner = nullptr;
};

// Asks for the new customer's name and phone. Accepted only through "Kaydet".
class QuickAddCustomerDialog : public QDialog {
    Q_OBJECT
public:
    explicit QuickAddCustomerDialog(QWidget* parent = nullptr);
    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* phoneEdit() const { return m_phone; }
    core::KitButton* saveButton() const { return m_save; }
    core::KitButton* cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_name;
    QLineEdit* m_phone;
    core::KitButton* m_save;
    core::KitButton* m_cancel;
};

// Shows the picker over the parent without blocking: the chosen account id, or nothing when the
// cashier cancelled (or the parent went away).
QCoro::Task<std::optional<qint64>> pickOnAccountCustomer(QWidget* parent, OnAccountPickerServices services);

} // namespace tarvo::sales::ui
