/*
 * Builds three small modal forms: one for an account's details, one to confirm a deletion and one
 * for a debt or payment. Each constructor fills a body widget and passes it to finishDialog, which
 * adds the button row and wires cancel; the dialog then connects its own confirm button. The forms
 * store nothing themselves. The caller opens one, looks at the accepted or rejected result and
 * reads the trimmed inputs through the accessors.
 */
#include "accounts/ui/cari_dialogs.h"

#include "accounts/cari_records.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/amount_field.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tarvo::accounts::ui {

namespace {

QLineEdit* formField(const QString& label, QVBoxLayout* layout, QWidget* parent)
{
    // Label and field are appended to the layout, so the order of the calls is the order on the
    // form.
    layout->addWidget(core::makeLabel(label, 13, 600, core::colors::darkInk, 1, parent));
    auto* edit = new QLineEdit(parent);
    edit->setMinimumHeight(38);
    layout->addWidget(edit);
    return edit;
}

// The body in a sized box, the two buttons under it.
std::pair<core::KitButton*, core::KitButton*> finishDialog(QDialog* dialog, QWidget* body, double width,
    const QString& confirmText, const QColor& confirmColor)
{
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new core::DialogSizeBox(body, width, std::nullopt, dialog));
    auto* buttons = core::makeRow(8);
    buttons->addStretch();
    auto* cancel = new core::KitButton(QStringLiteral("İptal"), core::KitButtonStyle::text(core::colors::slateText), {}, dialog);
    auto* confirm = new core::KitButton(confirmText, core::KitButtonStyle::filled(confirmColor), {}, dialog);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    // Only cancel is connected here. The confirm button goes back unconnected because the dialogs
    // accept under different conditions, and the pair's order, cancel then confirm, must match the
    // std::tie in the callers.
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    return { cancel, confirm };
}

} // namespace

CariAccountFormDialog::CariAccountFormDialog(bool editing, Values start, bool typeFixed, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(editing ? QStringLiteral("Cari Düzenle") : QStringLiteral("Yeni Cari Hesap"));
    auto* body = new QWidget(this);
    auto* column = core::makeColumn(body, 6);
    column->addWidget(core::makeLabel(windowTitle(), 18, 800, core::colors::headingInk, 1, body));
    column->addSpacing(6);
    column->addWidget(core::makeLabel(QStringLiteral("Cari Türü"), 13, 600, core::colors::darkInk, 1, body));
    m_type = new QComboBox(body);
    m_type->addItem(QStringLiteral("Müşteri"), kCustomerType);
    m_type->addItem(QStringLiteral("Toptancı / Tedarikçi"), kSupplierType);
    // findData gives -1 for a type that is not in the box; max turns that into 0, so such a start
    // value selects "Müşteri".
    m_type->setCurrentIndex(std::max(0, m_type->findData(start.type)));
    // Disabling stops the user from changing the choice, but values() still reads the selected
    // type.
    m_type->setEnabled(!typeFixed);
    m_type->setMinimumHeight(38);
    column->addWidget(m_type);
    m_name = formField(QStringLiteral("Ad / Ünvan *"), column, body);
    m_name->setText(start.name);
    m_phone = formField(QStringLiteral("Telefon"), column, body);
    m_phone->setText(start.phone);
    // The hint only shapes on-screen keyboards. Letters from a hardware keyboard still get in, so
    // the phone is free text.
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    std::tie(m_cancel, m_save) = finishDialog(this, body, 420, QStringLiteral("Kaydet"), core::colors::primaryBlue);
    connect(m_save, &QAbstractButton::clicked, this, [this] {
        // A name of blanks only leaves the dialog open, so an accepted form has a name that is not
        // empty after trimming.
        if (!m_name->text().trimmed().isEmpty())
            accept();
    });
}

CariAccountFormDialog::Values CariAccountFormDialog::values() const
{
    // The type comes from the item's data, not its label, so the wording in the box can change
    // without changing what is returned.
    return { m_name->text().trimmed(), m_phone->text().trimmed(), m_type->currentData().toString() };
}

CariDeleteConfirmDialog::CariDeleteConfirmDialog(const QString& accountName, QWidget* parent)
    : QDialog(parent)
    , m_question(QLatin1Char('"') + accountName + QStringLiteral("\" silinsin mi?"))
{
    setWindowTitle(QStringLiteral("Cari Sil"));
    auto* body = new QWidget(this);
    auto* column = core::makeColumn(body, 10);
    column->addWidget(core::makeLabel(QStringLiteral("Cari Sil"), 18, 800, core::colors::headingInk, 1, body));
    column->addWidget(core::makeLabel(m_question, 14, 400, core::colors::darkInk, 0, body));
    std::tie(m_cancel, m_delete) = finishDialog(this, body, 380, QStringLiteral("Sil"), core::colors::error);
    connect(m_delete, &QAbstractButton::clicked, this, &QDialog::accept);
}

CariMovementDialog::CariMovementDialog(const QString& title, bool debt, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    auto* body = new QWidget(this);
    auto* column = core::makeColumn(body, 6);
    column->addWidget(core::makeLabel(title, 18, 800, core::colors::headingInk, 1, body));
    column->addSpacing(6);
    column->addWidget(core::makeLabel(QStringLiteral("Tutar (₺) *"), 13, 600, core::colors::darkInk, 1, body));
    auto* amount = new core::AmountField(QString(), body);
    m_amount = amount->lineEdit();
    column->addWidget(amount);
    m_description = formField(QStringLiteral("Açıklama"), column, body);
    m_description->setPlaceholderText(
        debt ? QStringLiteral("Veresiye satış / Alış faturası") : QStringLiteral("Elden nakit alındı / Ödeme yapıldı"));
    // m_cancel and m_save have no value until this assignment, so the connect below must come
    // after it.
    std::tie(m_cancel, m_save) = finishDialog(this, body, 380, QStringLiteral("Kaydet"), core::colors::primaryBlue);
    // A typed amount that does not read keeps the dialog open with its message under the field.
    connect(m_save, &QAbstractButton::clicked, this, [this, amount] {
        // A blank field is let through on purpose of the second test: it accepts, and amount()
        // then gives 0. The detail dialog treats that like a cancelled entry.
        if (amount->read() || m_amount->text().trimmed().isEmpty())
            accept();
    });
    m_amount->setFocus();
}

double CariMovementDialog::amount() const
{
    // The text is parsed again on each call. Blank or unreadable text gives 0, so a caller cannot
    // tell it from a typed 0.
    const std::optional<double> value = core::readDecimalText(m_amount->text());
    return value.value_or(0);
}

QString CariMovementDialog::description() const
{
    const QString text = m_description->text().trimmed();
    // Blanks only, such as "  ", give a null QString, so isNull() is true for the caller and not
    // just isEmpty().
    return text.isEmpty() ? QString() : text;
}

} // namespace tarvo::accounts::ui
