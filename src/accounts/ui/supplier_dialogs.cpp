/*
 * Provides the supplier form, a confirmation question and the payment form, with the helpers that
 * clean and check their input. Each dialog builds its body and passes it to finishSupplierDialog,
 * which adds the button row and wires cancel; the dialog itself decides when its confirm button
 * may accept. Input is read from the widgets on demand, so it has to be fetched while the dialog
 * still exists, as askSupplierForm does in its result callback.
 */
#include "accounts/ui/supplier_dialogs.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/amount_field.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo::accounts::ui {

namespace {

QLineEdit* supplierFormField(const QString& label, QVBoxLayout* layout, QWidget* parent)
{
    layout->addWidget(core::makeLabel(label, 13, 600, core::colors::darkInk, 1, parent));
    auto* edit = new QLineEdit(parent);
    edit->setMinimumHeight(38);
    layout->addWidget(edit);
    return edit;
}

// Returns the buttons as cancel, then confirm. Both have the same type, so a std::tie in the wrong
// order would compile and swap them. Confirm is returned unconnected, because two of the three
// callers accept only after a check.
std::pair<core::KitButton*, core::KitButton*> finishSupplierDialog(QDialog* dialog, QWidget* body, double width,
    const QString& cancelText, const QString& confirmText, const QColor& confirmColor)
{
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new core::DialogSizeBox(body, width, std::nullopt, dialog));
    auto* buttons = core::makeRow(8);
    buttons->addStretch();
    auto* cancel = new core::KitButton(cancelText, core::KitButtonStyle::text(core::colors::slateText), {}, dialog);
    auto* confirm = new core::KitButton(confirmText, core::KitButtonStyle::filled(confirmColor), {}, dialog);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    return { cancel, confirm };
}

QString storedText(const QVariantMap& row, const char* key)
{
    const QVariant value = row.value(QString::fromLatin1(key));
    return value.isNull() ? QString() : value.toString();
}

} // namespace

// Blank input such as three spaces gives a null QString, not merely an empty one, so isNull() and
// isEmpty() agree on the result.
QString trimmedOrNone(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QString() : trimmed;
}

QVariantMap SupplierFormValues::toColumns() const
{
    // An empty text becomes an invalid QVariant, which stands for NULL. The company name skips
    // this step and is passed on as it is, so the caller has to make sure it is filled.
    auto column = [](const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); };
    return { { QStringLiteral("company_name"), companyName }, { QStringLiteral("contact_name"), column(contactName) },
        { QStringLiteral("phone"), column(phone) }, { QStringLiteral("address"), column(address) } };
}

// Texts are copied untrimmed. Trimming happens later in SupplierFormDialog::values(), so stray
// blanks in a stored row go away when the form is saved.
SupplierFormValues supplierFormStart(const QVariantMap& supplier)
{
    return { storedText(supplier, "company_name"), storedText(supplier, "contact_name"), storedText(supplier, "phone"),
        storedText(supplier, "address") };
}

SupplierFormDialog::SupplierFormDialog(const QString& title, const SupplierFormValues& start, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    auto* body = new QWidget(this);
    auto* column = core::makeColumn(body, 6);
    column->addWidget(core::makeLabel(title, 18, 800, core::colors::headingInk, 1, body));
    column->addSpacing(6);
    m_name = supplierFormField(QStringLiteral("Firma Adı *"), column, body);
    m_name->setText(start.companyName);
    m_contact = supplierFormField(QStringLiteral("Yetkili Kişi"), column, body);
    m_contact->setText(start.contactName);
    m_phone = supplierFormField(QStringLiteral("Telefon"), column, body);
    m_phone->setText(start.phone);
    // Only a hint for on-screen keyboards. It does not check the text, so letters can still arrive
    // in this field.
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    column->addWidget(core::makeLabel(QStringLiteral("Adres"), 13, 600, core::colors::darkInk, 1, body));
    m_address = new QPlainTextEdit(body);
    m_address->setPlainText(start.address);
    // Without this, Tab would insert a tab character into the address and not move on to the next
    // widget.
    m_address->setTabChangesFocus(true);
    // Room for two lines plus 18 pixels: a line spacing of 16 gives 50. Longer addresses scroll
    // inside the box.
    m_address->setFixedHeight(m_address->fontMetrics().lineSpacing() * 2 + 18);
    column->addWidget(m_address);
    std::tie(m_cancel, m_save) = finishSupplierDialog(
        this, body, 420, QStringLiteral("İptal"), QStringLiteral("Kaydet"), core::colors::primaryBlue);
    // With a blank name the click does nothing and the form stays open. This is what keeps
    // companyName from being empty in an accepted result.
    connect(m_save, &QAbstractButton::clicked, this, [this] {
        if (!m_name->text().trimmed().isEmpty())
            accept();
    });
    m_name->setFocus();
}

SupplierFormValues SupplierFormDialog::values() const
{
    return { m_name->text().trimmed(), trimmedOrNone(m_contact->text()), trimmedOrNone(m_phone->text()),
        trimmedOrNone(m_address->toPlainText()) };
}

SupplierConfirmDialog::SupplierConfirmDialog(
    const QString& title, const QString& question, const QString& cancelText, const QString& confirmText, QWidget* parent)
    : QDialog(parent)
    , m_question(question)
{
    setWindowTitle(title);
    auto* body = new QWidget(this);
    auto* column = core::makeColumn(body, 10);
    column->addWidget(core::makeLabel(title, 18, 800, core::colors::headingInk, 1, body));
    column->addWidget(core::makeLabel(question, 14, 400, core::colors::darkInk, 0, body));
    std::tie(m_cancel, m_confirm) = finishSupplierDialog(this, body, 420, cancelText, confirmText, core::colors::error);
    connect(m_confirm, &QAbstractButton::clicked, this, &QDialog::accept);
}

// Both bounds sit just under one kuruş. The lower one refuses 0 and lets 0.01 through. The upper
// one absorbs hidden fractions: for a debt of 149.996, paying 150.00 passes (limit 150.005), while
// 150.01 does not. NaN and infinite amounts are refused.
bool isPayableSupplierAmount(double amount, double debt)
{
    return std::isfinite(amount) && amount > 0.009 && amount <= debt + 0.009;
}

// The debt is a copy taken when the dialog opens. Both the figure shown and the upper limit use
// it, so a later change of the balance has no effect here.
SupplierPaymentDialog::SupplierPaymentDialog(double debt, QWidget* parent)
    : QDialog(parent)
    , m_debt(debt)
{
    setWindowTitle(QStringLiteral("Tedarikçiye Ödeme Yap"));
    auto* body = new QWidget(this);
    auto* column = core::makeColumn(body, 6);
    column->addWidget(core::makeLabel(windowTitle(), 18, 800, core::colors::headingInk, 1, body));
    column->addWidget(core::makeLabel(
        QStringLiteral("Mevcut borç: ") + core::formatLiraPlain(debt), 14, 700, core::colors::error, 1, body));
    column->addSpacing(6);
    column->addWidget(core::makeLabel(QStringLiteral("Ödeme Tutarı *"), 13, 600, core::colors::darkInk, 1, body));
    auto* amountField = new core::AmountField(QString(), body);
    m_amount = amountField->lineEdit();
    m_amount->setObjectName(QStringLiteral("supplierPaymentAmount"));
    column->addWidget(amountField);
    m_note = supplierFormField(QStringLiteral("Not (opsiyonel)"), column, body);
    std::tie(m_cancel, m_pay) = finishSupplierDialog(
        this, body, 400, QStringLiteral("İptal"), QStringLiteral("Öde"), core::colors::success);
    connect(m_pay, &QAbstractButton::clicked, this, [this, amountField] {
        // A typed amount that does not read says why under the field.
        if (amountField->read() && isPayableSupplierAmount(amount(), m_debt))
            accept();
    });
    m_amount->setFocus();
}

// Unreadable or empty text counts as 0, which isPayableSupplierAmount refuses, so it cannot lead
// to an accepted payment.
double SupplierPaymentDialog::amount() const
{
    // The shown figure is what is paid.
    return core::roundToKurus(core::readDecimalText(m_amount->text()).value_or(0));
}

QString SupplierPaymentDialog::note() const { return trimmedOrNone(m_note->text()); }

// The title and start values are taken by value, so the coroutine frame owns them and they do not
// depend on the caller's variables while the form is open.
QCoro::Task<std::optional<SupplierFormValues>> askSupplierForm(QWidget* parent, QString title, SupplierFormValues start)
{
    auto* form = new SupplierFormDialog(title, start, parent);
    auto asking = core::openDialogForResult<std::optional<SupplierFormValues>>(form, [form]() -> std::optional<SupplierFormValues> {
        // Any ending but accept gives no value, so a caller can tell cancelling from a saved form
        // whose optional fields are blank.
        if (form->result() != QDialog::Accepted)
            return std::nullopt;
        return form->values();
    });
    co_return co_await asking;
}

} // namespace tarvo::accounts::ui
