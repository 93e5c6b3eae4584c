#pragma once

#include "register/accounting_entry_kind.h"
#include "register/accounting_store.h"
#include "register/period_store.h"

#include <QCoroTask>
#include <QDialog>
#include <QString>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace tarvo::core {
class AmountField;
class KitButton;
}

namespace tarvo::cashregister::ui {

// "Kasa: Tam", "Kasa: Fazla 5.00 ₺" or "Kasa: Eksi 10.00 ₺" of a counted-minus-expected difference.
QString dayEndDifferenceLine(const QString& label, double difference);
// A counted amount as typed: "," or "." as the decimal mark; what does not read (empty, a lone
// separator) counts 0.
double countedAmount(const QString& text);

// What the entry dialog hands back: a title that is not blank and an amount above 0.
struct AccountingEntryInput {
    QString title;
    QString category;
    double amount = 0;
    QString paymentMethod;
};

// "Gelir Ekle" / "Gider Ekle": title, category, amount and payment method of a manual entry. "Kaydet"
// ends it only with a usable title and amount; anything else leaves it open as it is, a typed amount
// that does not read with its message under the field.
class AccountingEntryDialog : public QDialog {
    Q_OBJECT
public:
    AccountingEntryDialog(AccountingEntryKind kind, QWidget* parent = nullptr);

    QLineEdit* titleEdit() const { return m_title; }
    QComboBox* categoryBox() const { return m_category; }
    QLineEdit* amountEdit() const { return m_amount; }
    core::AmountField* amountField() const { return m_amountField; }
    QComboBox* methodBox() const { return m_method; }
    core::KitButton* saveButton() const { return m_save; }
    core::KitButton* cancelButton() const { return m_cancel; }

    // The entry as now typed; none while the title is blank or the amount is not above 0.
    std::optional<AccountingEntryInput> input() const;

private:
    QLineEdit* m_title;
    QComboBox* m_category;
    core::AmountField* m_amountField;
    QLineEdit* m_amount;
    QComboBox* m_method;
    core::KitButton* m_save;
    core::KitButton* m_cancel;
};

// "Gün Sonu (Z Raporu)": the system's cash and bank figures, the two counts, the live difference
// lines and a note. "Günü Kapat ve Kaydet" ends it only when both counts hold text that reads as an
// amount; a count that does not read says why under its field.
class DayEndDialog : public QDialog {
    Q_OBJECT
public:
    DayEndDialog(const CashBankPosition& position, QWidget* parent = nullptr);

    QLineEdit* cashEdit() const { return m_cash; }
    QLineEdit* cardEdit() const { return m_card; }
    core::AmountField* cashField() const { return m_cashField; }
    core::AmountField* cardField() const { return m_cardField; }
    QPlainTextEdit* noteEdit() const { return m_note; }
    QWidget* differenceBox() const { return m_lines; }
    QLabel* cashLine() const { return m_cashLine; }
    QLabel* bankLine() const { return m_bankLine; }
    QLabel* totalLine() const { return m_totalLine; }
    core::KitButton* closeButton() const { return m_close; }
    core::KitButton* cancelButton() const { return m_cancel; }

    // The figures of the close as now typed: expected from the position, counted from the fields.
    DayEndFigures figures() const;

private:
    void refreshLines();

    CashBankPosition m_position;
    core::AmountField* m_cashField;
    core::AmountField* m_cardField;
    QLineEdit* m_cash;
    QLineEdit* m_card;
    QPlainTextEdit* m_note;
    QWidget* m_lines;
    QLabel* m_cashLine;
    QLabel* m_bankLine;
    QLabel* m_totalLine;
    core::KitButton* m_close;
    core::KitButton* m_cancel;
};

// The entry dialog over the screen; its entry when saved, none when cancelled or gone.
QCoro::Task<std::optional<AccountingEntryInput>> askAccountingEntry(QWidget* screen, AccountingEntryKind kind);
// The day-end dialog over the screen; the figures when "Günü Kapat ve Kaydet" ended it.
QCoro::Task<std::optional<DayEndFigures>> askDayEnd(QWidget* screen, CashBankPosition position);
// "Kaydı Sil" with the title in straight quotes; true only through the red "Sil".
QCoro::Task<bool> confirmAccountingEntryDelete(QWidget* screen, QString title);

} // namespace tarvo::cashregister::ui
