/*
 * Asks for a number as text in a modal dialog and gives the answer to a waiting coroutine. The
 * on-screen keyboard preference selects one of two modes, keypad or typing, and followPreference()
 * switches between them even while the dialog is open. The keypad's submit, the two buttons and
 * Enter all end in finishWith(), which stores the result before closing. ask() then reads that
 * result through enteredText().
 */
#include "core/ui/numeric_entry_dialog.h"

#include "core/kit_colors.h"
#include "core/pos_preferences.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/touch_keyboard.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace tarvo::core {

NumericEntryDialog::NumericEntryDialog(PosPreferences& preferences, const QString& title, const QString& label,
    const QString& initialText, QWidget* parent)
    : QDialog(parent)
    , m_preferences(&preferences)
{
    setWindowTitle(title);
    setModal(true);
    auto* outer = makeColumn(this, 16);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->addWidget(makeLabel(title, 20, 600, colors::headingInk, 2, this));

    auto* body = new QWidget;
    auto* column = makeColumn(body, 0);
    column->addWidget(makeLabel(label, 14, 600, colors::darkInk, 0, body));
    column->addSpacing(12);
    m_field = new QLineEdit(initialText, body);
    m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Limits the characters, not their order: an empty field or "1.2,3" passes as well, so whoever
    // receives the text still has to parse it.
    m_field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), m_field));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: #F5F9FD; border: 1px solid #E3F2FD; border-radius: "
                                          "12px; padding: 10px 14px; font-size: 28px; font-weight: 800; color: #1565C0; }"
                                          "QLineEdit:focus { border: 1.5px solid #1565C0; }"));
    column->addWidget(m_field);
    column->addSpacing(12);
    TouchKeyboard::Fields keys;
    keys.field = m_field;
    keys.mode = TouchKeyboardMode::numeric;
    keys.title = QStringLiteral("Giriş Klavyesi");
    // Reads the field at the moment of submitting, just as "Tamam" does, so both ways of
    // confirming give the same text.
    keys.onSubmit = [this] { finishWith(m_field->text()); };
    m_keyboard = new TouchKeyboard(preferences, std::move(keys), body);
    column->addWidget(m_keyboard);
    outer->addWidget(new DialogSizeBox(body, 360, std::nullopt, this));

    auto* buttons = makeRow(8);
    buttons->addStretch(1);
    m_cancel = new KitButton(QStringLiteral("İptal"), KitButtonStyle::text(colors::primaryBlue), {}, this);
    buttons->addWidget(m_cancel);
    m_confirm = new KitButton(QStringLiteral("Tamam"), KitButtonStyle::filled(colors::primaryBlue), {}, this);
    buttons->addWidget(m_confirm);
    outer->addLayout(buttons);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] { finishWith(std::nullopt); });
    connect(m_confirm, &QAbstractButton::clicked, this, [this] { finishWith(m_field->text()); });
    connect(&preferences, &PosPreferences::changed, this, &NumericEntryDialog::followPreference);
    // Sets the starting mode. It has to come after the field and the confirm button are made,
    // because it uses both.
    followPreference();
}

// Should the preferences object be gone, the guarded pointer is null and the dialog falls back to
// typing mode, where it can still be filled in and confirmed.
void NumericEntryDialog::followPreference()
{
    // With the keypad shown it is the only way to change the text; without it the field takes typing.
    const bool keypad = m_preferences && m_preferences->virtualKeyboard();
    // The read-only state doubles as the record of the current mode: keyPressEvent() tests it to
    // decide whether Enter may confirm.
    m_field->setReadOnly(keypad);
    m_confirm->setVisible(!keypad);
    if (!keypad)
        m_field->setFocus();
}

void NumericEntryDialog::finishWith(std::optional<QString> text)
{
    // Stored before accept() or reject(), since both emit signals whose receivers may read
    // enteredText() straight away. Confirming an empty field stores an empty string, which is
    // still an answer and differs from the nullopt of a cancel.
    m_result = std::move(text);
    if (m_result)
        accept();
    else
        reject();
}

// The texts are taken by value so that the coroutine holds its own copies and doesn't depend on
// the caller's strings during the wait.
QCoro::Task<std::optional<QString>> NumericEntryDialog::ask(QWidget* parent, PosPreferences& preferences, QString title,
    QString label, QString initialText)
{
    auto* dialog = new NumericEntryDialog(preferences, title, label, initialText, parent);
    // The lambda reads what finishWith() stored: "12,5" after that text is confirmed, nullopt
    // after "İptal".
    auto answer = openDialogForResult<std::optional<QString>>(
        dialog, [dialog] { return dialog->enteredText(); }, std::nullopt);
    co_return co_await answer;
}

void NumericEntryDialog::keyPressEvent(QKeyEvent* event)
{
    // Without the keypad the keyboard is the only way to confirm, so Enter confirms wherever the focus
    // went, except on a focused "İptal". With the keypad its own "Tamam" is the way. The field leaves
    // Enter to the dialog.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter) {
        if (!m_field->isReadOnly()) {
            if (focusWidget() == m_cancel)
                finishWith(std::nullopt);
            else
                finishWith(m_field->text());
        }
        // Enter is used up in both modes. Passed on to QDialog, it could press a default button
        // and close the dialog while the keypad is in charge.
        event->accept();
        return;
    }
    // Escape reaches QDialog here and rejects the dialog without finishWith(). The result is then
    // still the nullopt it started with, the same as after "İptal".
    QDialog::keyPressEvent(event);
}

// Callers should test whether there is a value before looking at the text: no value means
// cancelled, an empty one means confirmed with an empty field.
QCoro::Task<std::optional<QString>> askNumericEntry(QWidget* parent, PosPreferences& preferences, QString title,
    QString label, QString initialText)
{
    auto asking = NumericEntryDialog::ask(parent, preferences, title, label, initialText);
    co_return co_await asking;
}

} // namespace tarvo::core
