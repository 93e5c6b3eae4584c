#include "core/ui/amount_field.h"

#include "core/amount_input.h"
#include "core/kit_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace tarvo::core {

QValidator::State AmountInputValidator::validate(QString& input, int& position) const
{
    const QString kept = clipAmountInput(input);
    if (kept != input) {
        input = kept;
        position = qMin(position, int(kept.size()));
    }
    return Acceptable;
}

AmountField::AmountField(const QString& text, QWidget* parent)
    : QFrame(parent)
    , m_edit(new QLineEdit(this))
{
    setObjectName(QStringLiteral("amountFieldFrame"));
    setStyleSheet(QStringLiteral("#amountFieldFrame { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                 "#amountFieldFrame QLineEdit { background: transparent; border: none; }")
                      .arg(colors::fieldFill.name(), colors::hairline.name()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);
    auto* prefix = new QLabel(QStringLiteral("₺"), this);
    prefix->setTextFormat(Qt::PlainText);
    QFont font = prefix->font();
    font.setPixelSize(18);
    font.setWeight(QFont::DemiBold);
    prefix->setFont(font);
    prefix->setStyleSheet(QStringLiteral("color: %1;").arg(colors::slateText.name()));
    m_edit->setFont(font);
    m_edit->setValidator(new AmountInputValidator(m_edit));
    m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_edit->setText(text);
    layout->addWidget(prefix);
    layout->addWidget(m_edit, 1);
}

} // namespace tarvo::core
