#pragma once

#include "sales/split_bill.h"

#include <QCoroTask>
#include <QDialog>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace tarvo::core {
class KitButton;
class PosPreferences;
} // namespace tarvo::core

namespace tarvo::sales::ui {

// Splits the cart person by person: the cashier picks the units this person pays, takes the payment
// and the dialog moves on to the next person until nothing is left. Accepted when no line is left;
// "Kapat" leaves the unpaid lines in the cart.
class SplitBillDialog : public QDialog {
    Q_OBJECT
public:
    SplitBillDialog(SplitBillServices services, core::PosPreferences* preferences, QWidget* parent = nullptr);

    int personNumber() const { return m_person; }
    bool isBusy() const { return m_busy; }
    QString errorText() const { return m_error; }
    const QList<SplitBillLine>& lines() const { return m_lines; }
    QString hintText() const;
    QString selectedAmountText() const;

    core::KitButton* cashButton() const { return m_cash; }
    core::KitButton* cardButton() const { return m_card; }
    core::KitButton* partsButton() const { return m_parts; }
    core::KitButton* closeButton() const { return m_close; }

    // The units this person takes of the line at index (0..its quantity).
    void setChosen(qsizetype index, qint64 chosen);
    QCoro::Task<> payShareWithTender(QString method);
    QCoro::Task<> payShareInParts();

    // Escape and the window's close button act as "Kapat"; ignored while a share is being paid.
    void reject() override;

private:
    void reloadSplitLines();
    void rebuildRows();
    void refresh();
    void setBusy(bool busy);
    // After a recorded share: the next person, or the end when no line is left.
    void afterShare(bool paid);
    // The share's payment, then the next person; a failure stays on the dialog after its prefix.
    QCoro::Task<> payShareThenMoveOn(SplitShare share, SharePayment payment, QString failurePrefix);

    SplitBillServices m_services;
    core::PosPreferences* m_preferences;
    QList<SplitBillLine> m_lines;
    int m_person = 1;
    bool m_busy = false;
    QString m_error;

    QLabel* m_errorBox = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_empty = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_selected = nullptr;
    QLabel* m_charged = nullptr;
    core::KitButton* m_cash = nullptr;
    core::KitButton* m_card = nullptr;
    core::KitButton* m_parts = nullptr;
    core::KitButton* m_close = nullptr;
};

// True when the dialog closed because every line was paid.
QCoro::Task<bool> showSplitBillDialog(QWidget* parent, SplitBillServices services, core::PosPreferences* preferences);

} // namespace tarvo::sales::ui
