#pragma once

#include "accounts/receipt_detail.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QString>

class QStackedWidget;

namespace tarvo::core {
class KitLabel;
}

namespace tarvo::accounts::ui {

// The lines of one sale receipt ("Fiş #") or purchase invoice ("Alış Faturası #"): time, payment
// type, each product line with quantity, unit price and line total, and the total. It reads its data
// once when created (loadReceiptDetail) and only shows it; "Kapat" closes it.
class ReceiptDetailDialog : public QDialog {
    Q_OBJECT
public:
    ReceiptDetailDialog(reports::ReceiptCodeRef ref, ReceiptDetailSources sources, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const ReceiptDetail& detail() const { return m_detail; }
    QString titleText() const;
    core::KitLabel* emptyLabel() const { return m_empty; }
    core::KitLabel* dateLabel() const { return m_date; } // null when no time is known
    core::KitLabel* paymentLabel() const { return m_payment; } // null without a payment type
    core::KitLabel* totalLabel() const { return m_total; } // null without a total
    // Per shown line: the title, the "2 adet × 10.00 ₺" subtitle and the line total.
    struct LineTexts {
        QString title, subtitle, total;
    };
    QList<LineTexts> lineTexts() const { return m_lineTexts; }

signals:
    void loaded();

private:
    QCoro::Task<> load();
    void render();

    reports::ReceiptCodeRef m_ref;
    ReceiptDetailSources m_sources;
    bool m_loading = true;
    ReceiptDetail m_detail;
    QList<LineTexts> m_lineTexts;
    QStackedWidget* m_states = nullptr;
    QWidget* m_content = nullptr;
    core::KitLabel* m_empty = nullptr;
    core::KitLabel* m_date = nullptr;
    core::KitLabel* m_payment = nullptr;
    core::KitLabel* m_total = nullptr;
};

// When the text names a receipt ("Fiş #15", "Alış #3"), shows its detail over the screen and is done
// when the detail is closed (or goes with the screen); otherwise does nothing. Other subsystems' screens
// reach this through a hook bound in src/app/ui.
QCoro::Task<> openReceiptFromCode(QWidget* screen, QString text, ReceiptDetailSources sources);

} // namespace tarvo::accounts::ui
