#pragma once

#include "accounts/ui/supplier_screen_services.h"
#include "core/ui/dialog_wait.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

class QLineEdit;
class QPlainTextEdit;

namespace tarvo::core {
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::accounts::ui {

// A supplier as the forms give it: the company name trimmed and never empty, the other texts
// trimmed and null when blank (stored as NULL).
struct SupplierFormValues {
    QString companyName;
    QString contactName;
    QString phone;
    QString address;

    // The columns updateSupplier takes, a blank text as NULL.
    QVariantMap toColumns() const;
};

// The values of a supplier row as the forms start from them (missing values as empty texts).
SupplierFormValues supplierFormStart(const QVariantMap& supplier);
// A text trimmed, null when blank.
QString trimmedOrNone(const QString& text);

// "Yeni Tedarikçi" / "Tedarikçi Düzenle": firm name, contact, phone, address. "Kaydet" closes the
// dialog only when the trimmed firm name is not empty.
class SupplierFormDialog : public QDialog {
    Q_OBJECT
public:
    SupplierFormDialog(const QString& title, const SupplierFormValues& start, QWidget* parent = nullptr);
    SupplierFormValues values() const;

    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* contactEdit() const { return m_contact; }
    QLineEdit* phoneEdit() const { return m_phone; }
    QPlainTextEdit* addressEdit() const { return m_address; }
    core::KitButton* saveButton() const { return m_save; }
    core::KitButton* cancelButton() const { return m_cancel; }

private:
    QLineEdit* m_name;
    QLineEdit* m_contact;
    QLineEdit* m_phone;
    QPlainTextEdit* m_address;
    core::KitButton* m_save = nullptr;
    core::KitButton* m_cancel = nullptr;
};

// Shows the supplier form and gives what it saved, none when it was cancelled or went away.
QCoro::Task<std::optional<SupplierFormValues>> askSupplierForm(QWidget* parent, QString title, SupplierFormValues start);

// A question with a cancel and a red confirm button ("Sil"); accepted only by the confirm button.
class SupplierConfirmDialog : public QDialog {
    Q_OBJECT
public:
    SupplierConfirmDialog(const QString& title, const QString& question, const QString& cancelText,
        const QString& confirmText, QWidget* parent = nullptr);
    const QString& question() const { return m_question; }
    core::KitButton* confirmButton() const { return m_confirm; }
    core::KitButton* cancelButton() const { return m_cancel; }

private:
    QString m_question;
    core::KitButton* m_confirm = nullptr;
    core::KitButton* m_cancel = nullptr;
};

// "Tedarikçiye Ödeme Yap": the open debt, the amount ("," or "." as the decimal mark, two decimals)
// and an optional note. "Öde" closes it only for an amount above 0 and not above the debt (a
// difference below a kuruş allowed, so the shown debt can always be paid in full).
class SupplierPaymentDialog : public QDialog {
    Q_OBJECT
public:
    SupplierPaymentDialog(double debt, QWidget* parent = nullptr);

    double amount() const; // 0 when unreadable
    QString note() const; // trimmed, null when blank
    QLineEdit* amountEdit() const { return m_amount; }
    QLineEdit* noteEdit() const { return m_note; }
    core::KitButton* payButton() const { return m_pay; }
    core::KitButton* cancelButton() const { return m_cancel; }

private:
    double m_debt;
    QLineEdit* m_amount = nullptr;
    QLineEdit* m_note = nullptr;
    core::KitButton* m_pay = nullptr;
    core::KitButton* m_cancel = nullptr;
};

// Opens a payment form (the desktop dialog or the phone's sheet) and gives the amount and the note it
// was accepted with; none when it was closed otherwise or went first.
template <typename PaymentForm>
QCoro::Task<std::optional<std::pair<double, QString>>> askSupplierPayment(PaymentForm* form)
{
    auto asking = core::openDialogForResult<std::optional<std::pair<double, QString>>>(
        form, [form]() -> std::optional<std::pair<double, QString>> {
            if (form->result() != QDialog::Accepted)
                return std::nullopt;
            return std::make_pair(form->amount(), form->note());
        });
    co_return co_await asking;
}

// Whether a typed payment may be booked against the debt: above 0 and at most a kuruş fraction over.
bool isPayableSupplierAmount(double amount, double debt);

} // namespace tarvo::accounts::ui
