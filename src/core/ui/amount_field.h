#pragma once

#include <QFrame>
#include <QString>
#include <QValidator>

class QLineEdit;

namespace tarvo::core {

// Keeps of every edit only its leading amount part (see clipAmountInput): "," or "." as the decimal mark,
// at most two decimals. Read the text with readDecimalText or parseAmountInput.
class AmountInputValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

// A money field: "₺" before the text, a decimal keypad on touch screens, amounts only.
class AmountField : public QFrame {
    Q_OBJECT
public:
    explicit AmountField(const QString& text, QWidget* parent = nullptr);
    QLineEdit* lineEdit() const { return m_edit; }

private:
    QLineEdit* m_edit;
};

} // namespace tarvo::core
