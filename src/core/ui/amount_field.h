#pragma once

#include <QString>
#include <QValidator>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace tarvo::core {

// Keeps of every edit only its leading amount part (see clipAmountInput): digits with "," and "." as
// typed, group marks included. Read the text with readAmountText or AmountField::read.
class AmountInputValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

// A money field: "₺" before the text, a decimal keypad on touch screens, amounts only, and under it the
// message of a typed text that could not be read.
class AmountField : public QWidget {
    Q_OBJECT
public:
    explicit AmountField(const QString& text, QWidget* parent = nullptr);
    QLineEdit* lineEdit() const { return m_edit; }

    // The typed amount; none when the field is empty or its text is refused, and then the refusal of a
    // typed text shows under the field until the text is edited.
    std::optional<double> read();
    // The message showing under the field; empty when none does.
    QString message() const;

private:
    QLineEdit* m_edit;
    QLabel* m_message;
};

} // namespace tarvo::core
