#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QString>
#include <QValidator>

namespace tarvo::core {
class BusySpinner;
class KitButton;
} // namespace tarvo::core

// Pieces shared by the open and close register dialogs. The amount field stands in for the shared
// numeric entry of the UI kit until the kit offers one with a touch keyboard.
namespace tarvo::cashregister::ui {

// Keeps of every edit only its leading amount part (see clipAmountInput).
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

// A filled button that, while busy, shows a small spinner beside its busy caption and cannot be pressed.
class BusyButton {
public:
    BusyButton(core::KitButton* button, QString caption, QString busyCaption);
    core::KitButton* button() const { return m_button; }
    void setBusy(bool busy);

private:
    core::KitButton* m_button;
    QString m_caption;
    QString m_busyCaption;
    QWidget* m_busyContent;
};

// A vertical scroll area as tall as its contents, up to a limit.
class FittingScrollArea : public QScrollArea {
    Q_OBJECT
public:
    FittingScrollArea(int maxHeight, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int m_maxHeight;
};

QLabel* iconLabel(const QString& kitIconName, const QColor& color, int size, QWidget* parent = nullptr);
QLabel* textLabel(const QString& text, int pixelSize, int weight, const QColor& color, QWidget* parent = nullptr);
// The red error line under a form; hidden while empty.
QLabel* errorLabel(QWidget* parent = nullptr);
void showError(QLabel* label, const QString& text);
// The window's height a dialog must fit in.
int availableHeightFor(const QWidget* parent);

} // namespace tarvo::cashregister::ui
