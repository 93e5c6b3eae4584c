#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

#include <optional>

class QLineEdit;

namespace tarvo::core {

class PosPreferences;
class TouchKeyboard;
class KitButton;

// The number entry dialog of the sales screen (service charge, unit price, discounts). It gives back
// the entered text, or nothing when cancelled. The field is typed into with the keypad; while the
// on-screen keyboard preference is off the keypad is gone, so the field takes typed digits, "," and
// "." itself; then Enter (unless the focus is on "İptal") and "Tamam" close it with the text.
// "İptal" and Escape close it with nothing.
class NumericEntryDialog : public QDialog {
    Q_OBJECT
public:
    NumericEntryDialog(PosPreferences& preferences, const QString& title, const QString& label,
        const QString& initialText, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    TouchKeyboard* keyboard() const { return m_keyboard; }
    KitButton* cancelButton() const { return m_cancel; }
    KitButton* confirmButton() const { return m_confirm; } // shown only while the keypad is off
    const std::optional<QString>& enteredText() const { return m_result; }

    // Opens the dialog over parent and waits without blocking for the text or nothing.
    static QCoro::Task<std::optional<QString>> ask(QWidget* parent, PosPreferences& preferences, QString title,
        QString label, QString initialText);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void followPreference();
    void finishWith(std::optional<QString> text);

    QPointer<PosPreferences> m_preferences;
    QLineEdit* m_field;
    TouchKeyboard* m_keyboard;
    KitButton* m_cancel;
    KitButton* m_confirm;
    std::optional<QString> m_result;
};

// The same as NumericEntryDialog::ask.
QCoro::Task<std::optional<QString>> askNumericEntry(QWidget* parent, PosPreferences& preferences, QString title,
    QString label, QString initialText);

} // namespace tarvo::core
