/*
 * Shows a money input whose text is filtered while typing and parsed on request. The validator
 * cuts each edit down to its amount part, and read() parses what is left and shows or hides the
 * refusal under the field. The next edit by the user removes that message again.
 */
#include "core/ui/amount_field.h"

#include "core/amount_input.h"
#include "core/kit_colors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tarvo::core {

// Corrects the text in place and accepts it, so no edit is refused outright: a paste with trailing
// words keeps its leading amount.
QValidator::State AmountInputValidator::validate(QString& input, int& position) const
{
    const QString kept = clipAmountInput(input);
    if (kept != input) {
        input = kept;
        // The cursor may now lie behind the end of the shorter text: when "12abc" is cut to "12",
        // position 5 becomes 2.
        position = qMin(position, int(kept.size()));
    }
    return Acceptable;
}

AmountField::AmountField(const QString& text, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("amountFieldFrame"));
    // The object name in the selectors confines the border to this frame; a bare rule would reach
    // the label inside as well.
    box->setStyleSheet(QStringLiteral("#amountFieldFrame { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                      "#amountFieldFrame QLineEdit { background: transparent; border: none; }")
                           .arg(colors::fieldFill.name(), colors::hairline.name()));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);
    auto* prefix = new QLabel(QStringLiteral("₺"), box);
    prefix->setTextFormat(Qt::PlainText);
    QFont font = prefix->font();
    font.setPixelSize(18);
    font.setWeight(QFont::DemiBold);
    prefix->setFont(font);
    prefix->setStyleSheet(QStringLiteral("color: %1;").arg(colors::slateText.name()));
    m_edit = new QLineEdit(box);
    m_edit->setFont(font);
    m_edit->setValidator(new AmountInputValidator(m_edit));
    m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_edit->setText(text);
    layout->addWidget(prefix);
    layout->addWidget(m_edit, 1);
    column->addWidget(box);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("amountFieldMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg(colors::error.name()));
    m_message->hide();
    column->addWidget(m_message);
    // textEdited reports edits by the user only. A later setText() from code leaves the message
    // standing until the next read() or edit.
    connect(m_edit, &QLineEdit::textEdited, m_message, [this] {
        m_message->clear();
        m_message->hide();
    });
}

// Not a plain getter: each call also brings the message up to date with the current text.
std::optional<double> AmountField::read()
{
    const AmountTextReading reading = readAmountText(m_edit->text());
    // A field holding only spaces counts as empty and shows no refusal.
    const bool typed = !m_edit->text().trimmed().isEmpty();
    m_message->setText(typed ? reading.refusal : QString());
    m_message->setVisible(!m_message->text().isEmpty());
    return reading.value;
}

QString AmountField::message() const { return m_message->text(); }

} // namespace tarvo::core
