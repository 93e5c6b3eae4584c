#pragma once

#include "accounts/customer_records.h"

#include <QCoroTask>
#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace tarvo::core {
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::accounts::ui {

// The starting texts of the customer form; every text empty and the flag off by default.
struct CustomerFormValues {
    QString name;
    QString phone;
    QString address;
    QString note;
    QString taxNumber;
    QString taxOffice;
    bool isCorporate = false;
};

// The desktop add and edit form of a customer: name, phone, address, note, the customer type, the
// tax number (its label and length follow the type) and, for a corporate customer, the tax office.
// "Kaydet" closes it as accepted only when the name and the tax fields pass; otherwise the reason
// stays on the form in red.
class CustomerFormDialog : public QDialog {
    Q_OBJECT
public:
    CustomerFormDialog(const QString& title, const CustomerFormValues& start, QWidget* parent = nullptr);

    // What was saved; set once "Kaydet" accepted the form.
    const std::optional<CustomerFormInput>& input() const { return m_input; }

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* phoneField() const { return m_phone; }
    QPlainTextEdit* addressField() const { return m_address; }
    QPlainTextEdit* noteField() const { return m_note; }
    QRadioButton* personOption() const { return m_person; }
    QRadioButton* corporateOption() const { return m_corporate; }
    core::KitLabel* taxNumberLabel() const { return m_taxNumberLabel; }
    QLineEdit* taxNumberField() const { return m_taxNumber; }
    core::KitLabel* taxCounter() const { return m_counter; }
    QLineEdit* taxOfficeField() const { return m_taxOffice; } // hidden for a person
    core::KitLabel* errorLabel() const { return m_error; }
    core::KitButton* saveButton() const { return m_save; }
    core::KitButton* cancelButton() const { return m_cancel; }

    void save();

private:
    void applyType();

    std::optional<CustomerFormInput> m_input;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_phone = nullptr;
    QPlainTextEdit* m_address = nullptr;
    QPlainTextEdit* m_note = nullptr;
    QRadioButton* m_person = nullptr;
    QRadioButton* m_corporate = nullptr;
    core::KitLabel* m_taxNumberLabel = nullptr;
    QLineEdit* m_taxNumber = nullptr;
    core::KitLabel* m_counter = nullptr;
    QWidget* m_taxOfficeBlock = nullptr;
    QLineEdit* m_taxOffice = nullptr;
    core::KitLabel* m_error = nullptr;
    core::KitButton* m_save = nullptr;
    core::KitButton* m_cancel = nullptr;
};

// Shows the form and gives what it saved, none when it was cancelled or went away.
QCoro::Task<std::optional<CustomerFormInput>> showCustomerFormDialog(
    QWidget* parent, QString title, CustomerFormValues start = {});

// The confirmation of a customer delete: a red warning icon, "Müşteri Sil", the question, "İptal" and
// a red "Sil" (accepts).
class CustomerDeleteConfirmDialog : public QDialog {
    Q_OBJECT
public:
    CustomerDeleteConfirmDialog(const QString& question, QWidget* parent = nullptr);
    core::KitButton* deleteButton() const { return m_delete; }
    core::KitButton* cancelButton() const { return m_cancel; }
    QString question() const { return m_question; }

private:
    QString m_question;
    core::KitButton* m_delete;
    core::KitButton* m_cancel;
};

// '"<name>" müşterisini silmek istediğinize emin misiniz?' (the list) and '"<name>" silinsin mi?'
// (the detail and the phone).
QString customerListDeleteQuestion(const QString& name);
QString customerDetailDeleteQuestion(const QString& name);

} // namespace tarvo::accounts::ui
