/*
 * Builds the desktop customer form and the delete confirmation, and turns the form's outcome into
 * a value a coroutine can await. Switching the customer type or changing the tax number runs
 * applyType(), which redraws the dependent parts from the widgets. save() sends the texts through
 * checkCustomerForm() and either shows the reason or stores the checked input and accepts.
 * showCustomerFormDialog() reads that input once the dialog has ended. The confirmation reports
 * yes or no and leaves the delete itself to its caller.
 */
#include "accounts/ui/customer_form_dialog.h"

#include "core/kit_colors.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tarvo::accounts::ui {

namespace {

// Adds a caption and then the field to the layout, so the order of calls is the order on screen.
// An empty icon name gives a field without a leading icon. The parent owns the field; the returned
// pointer is for reading it later.
QLineEdit* customerFormLine(const QString& label, const QString& icon, const QString& text, QVBoxLayout* layout, QWidget* parent)
{
    layout->addWidget(core::makeLabel(label, 13, 600, core::colors::darkInk, 1, parent));
    auto* edit = new QLineEdit(parent);
    edit->setMinimumHeight(38);
    edit->setText(text);
    if (!icon.isEmpty())
        edit->addAction(core::KitIcon::named(icon).icon(16, core::colors::slateText), QLineEdit::LeadingPosition);
    layout->addWidget(edit);
    return edit;
}

QPlainTextEdit* customerFormBox(const QString& label, const QString& text, int lines, QVBoxLayout* layout, QWidget* parent)
{
    layout->addWidget(core::makeLabel(label, 13, 600, core::colors::darkInk, 1, parent));
    auto* edit = new QPlainTextEdit(parent);
    edit->setPlainText(text);
    // Tab moves on to the next field instead of being typed into the text, so the form can be
    // walked through by keyboard.
    edit->setTabChangesFocus(true);
    // The height follows the font: with a line spacing of 16, two lines give 16 * 2 + 18 = 50. A
    // longer text scrolls inside the box.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 18);
    layout->addWidget(edit);
    return edit;
}

QRadioButton* customerTypeOption(const QString& title, const QString& detail, QVBoxLayout* layout, QWidget* parent)
{
    auto* option = new QRadioButton(title, parent);
    layout->addWidget(option);
    auto* line = core::makeLabel(detail, 12, 400, core::colors::slateText, 1, parent);
    // The left margin sets the detail line in from the edge, under the option's title rather than
    // under its round mark.
    line->setContentsMargins(26, 0, 0, 4);
    layout->addWidget(line);
    return option;
}

} // namespace

// The name is joined in rather than set through arg(), so a name holding "%1" appears as it is.
QString customerListDeleteQuestion(const QString& name)
{
    return QLatin1Char('"') + name + QStringLiteral("\" müşterisini silmek istediğinize emin misiniz?");
}

QString customerDetailDeleteQuestion(const QString& name) { return QLatin1Char('"') + name + QStringLiteral("\" silinsin mi?"); }

CustomerFormDialog::CustomerFormDialog(const QString& title, const CustomerFormValues& start, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    auto* body = new QWidget(this);
    auto* column = core::makeColumn(body, 6);
    column->addWidget(core::makeLabel(title, 18, 800, core::colors::headingInk, 1, body));
    column->addSpacing(6);
    m_name = customerFormLine(QStringLiteral("Ad Soyad / Ünvan *"), QStringLiteral("person"), start.name, column, body);
    m_phone = customerFormLine(QStringLiteral("Telefon"), QStringLiteral("phone"), start.phone, column, body);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_address = customerFormBox(QStringLiteral("Adres"), start.address, 2, column, body);
    m_note = customerFormBox(QStringLiteral("Not"), start.note, 3, column, body);

    column->addSpacing(4);
    column->addWidget(core::makeLabel(QStringLiteral("Müşteri Tipi"), 13, 600, core::colors::darkInk, 1, body));
    m_person = customerTypeOption(QStringLiteral("Bireysel"), QStringLiteral("e-Arşiv — TC Kimlik No isteğe bağlı"), column, body);
    m_corporate
        = customerTypeOption(QStringLiteral("Kurumsal"), QStringLiteral("e-Fatura — VKN ve Vergi Dairesi zorunlu"), column, body);
    // A button group is exclusive by default, so checking one option clears the other. That is why
    // listening to m_corporate alone is enough to notice a change made through either button.
    auto* group = new QButtonGroup(this);
    group->addButton(m_person);
    group->addButton(m_corporate);
    (start.isCorporate ? m_corporate : m_person)->setChecked(true);

    auto* taxHead = core::makeRow(6);
    m_taxNumberLabel = core::makeLabel(QString(), 13, 600, core::colors::darkInk, 1, body);
    m_counter = core::makeLabel(QString(), 12, 400, core::colors::slateText, 1, body);
    taxHead->addWidget(m_taxNumberLabel, 1);
    taxHead->addWidget(m_counter);
    column->addLayout(taxHead);
    m_taxNumber = new QLineEdit(body);
    m_taxNumber->setMinimumHeight(38);
    m_taxNumber->setInputMethodHints(Qt::ImhDigitsOnly);
    // The stored number is set before the signals are connected, so it is shown at its full length
    // even when it is longer than the type allows.
    m_taxNumber->setText(start.taxNumber);
    column->addWidget(m_taxNumber);

    // Caption and field share one block, so applyType() hides or shows both with a single call.
    m_taxOfficeBlock = new QWidget(body);
    auto* officeColumn = core::makeColumn(m_taxOfficeBlock, 6);
    officeColumn->setContentsMargins(0, 0, 0, 0);
    m_taxOffice = customerFormLine(QStringLiteral("Vergi Dairesi *"), QString(), start.taxOffice, officeColumn, m_taxOfficeBlock);
    column->addWidget(m_taxOfficeBlock);

    m_error = core::makeLabel(QString(), 13, 600, core::colors::error, 0, body);
    m_error->hide();
    column->addWidget(m_error);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new core::DialogSizeBox(body, 480, std::nullopt, this));
    auto* buttons = core::makeRow(8);
    buttons->addStretch();
    m_cancel = new core::KitButton(QStringLiteral("İptal"), core::KitButtonStyle::text(core::colors::slateText), {}, this);
    m_save = new core::KitButton(QStringLiteral("Kaydet"), core::KitButtonStyle::filled(core::colors::primaryBlue), {}, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_save, &QAbstractButton::clicked, this, &CustomerFormDialog::save);
    connect(m_corporate, &QAbstractButton::toggled, this, [this] { applyType(); });
    connect(m_taxNumber, &QLineEdit::textChanged, this, [this] { applyType(); });
    // Typing stops at the type's length; a number typed before the type changed stays as it is.
    connect(m_taxNumber, &QLineEdit::textEdited, this, [this](const QString& text) {
        // A twelfth character typed for a person is cut back to 11, an eleventh for a company to
        // 10. setText() emits textChanged but not textEdited, so this handler does not call
        // itself, while the counter is still refreshed.
        const int limit = m_corporate->isChecked() ? 10 : 11;
        if (text.size() > limit)
            m_taxNumber->setText(text.left(limit));
    });
    // The option and the number were set before the connections existed, so the first label,
    // counter and visibility have to be applied by hand.
    applyType();
    m_name->setFocus();
}

// Works everything out anew from the two widgets, so it can run any number of times and from
// either signal. It leaves the number untouched: 11 digits followed by a switch to the corporate
// type show as "11/10".
void CustomerFormDialog::applyType()
{
    const bool corporate = m_corporate->isChecked();
    m_taxNumberLabel->setText(corporate ? QStringLiteral("Vergi No (VKN) *") : QStringLiteral("TC Kimlik No (TCKN)"));
    const int limit = corporate ? 10 : 11;
    m_counter->setText(QStringLiteral("%1/%2").arg(m_taxNumber->text().size()).arg(limit));
    m_taxOfficeBlock->setVisible(corporate);
}

// The tax office text is passed even while its block is hidden; the type flag goes along, so the
// check can tell which fields count. On an error the dialog stays open with the texts kept.
void CustomerFormDialog::save()
{
    const CustomerFormCheck check = checkCustomerForm(m_name->text(), m_phone->text(), m_address->toPlainText(),
        m_note->toPlainText(), m_taxNumber->text(), m_taxOffice->text(), m_corporate->isChecked());
    if (check.error) {
        m_error->setText(*check.error);
        m_error->show();
        return;
    }
    m_error->hide();
    // Must come before accept(): closing the dialog lets the waiting reader fetch input(), which
    // would otherwise still be empty.
    m_input = check.input;
    accept();
}

// Title and starting values are taken by value, so the coroutine has its own copies. An empty
// result means that nothing was saved.
QCoro::Task<std::optional<CustomerFormInput>> showCustomerFormDialog(QWidget* parent, QString title, CustomerFormValues start)
{
    auto* form = new CustomerFormDialog(title, start, parent);
    // The lambda turns the ended dialog into the result. It asks for the result code first,
    // because a cancelled form has no input to hand over.
    auto asking = core::openDialogForResult<std::optional<CustomerFormInput>>(
        form, [form]() -> std::optional<CustomerFormInput> {
            if (form->result() != QDialog::Accepted)
                return std::nullopt;
            return form->input();
        });
    co_return co_await asking;
}

CustomerDeleteConfirmDialog::CustomerDeleteConfirmDialog(const QString& question, QWidget* parent)
    : QDialog(parent)
    , m_question(question)
{
    setWindowTitle(QStringLiteral("Müşteri Sil"));
    auto* body = new QWidget(this);
    auto* column = core::makeColumn(body, 10);
    auto* head = core::makeRow(10);
    head->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("warning")), 28, core::colors::error, body));
    head->addWidget(core::makeLabel(QStringLiteral("Müşteri Sil"), 18, 800, core::colors::headingInk, 1, body), 1);
    column->addLayout(head);
    auto* text = core::makeLabel(m_question, 14, 400, core::colors::darkInk, 0, body);
    column->addWidget(text);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new core::DialogSizeBox(body, 400, std::nullopt, this));
    auto* buttons = core::makeRow(8);
    buttons->addStretch();
    m_cancel = new core::KitButton(QStringLiteral("İptal"), core::KitButtonStyle::text(core::colors::slateText), {}, this);
    m_delete = new core::KitButton(QStringLiteral("Sil"), core::KitButtonStyle::filled(core::colors::error), {}, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_delete);
    layout->addLayout(buttons);
    // Both buttons merely end the dialog with a result code; no record is touched here.
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QAbstractButton::clicked, this, &QDialog::accept);
}

} // namespace tarvo::accounts::ui
