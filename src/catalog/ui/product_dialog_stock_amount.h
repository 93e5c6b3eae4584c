#pragma once

#include <QCoroTask>
#include <QDialog>

#include <optional>

class QLineEdit;
class QPushButton;

namespace tarvo::catalog {

// The small "Miktar" question of the product form's stock buttons.
class ProductStockAmountDialog : public QDialog {
    Q_OBJECT
public:
    ProductStockAmountDialog(const QString& title, QWidget* parent = nullptr);

    QLineEdit* amountField() const { return m_amount; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The whole number typed when "Uygula" closed it; none otherwise.
    std::optional<qint64> amount() const { return m_result; }

    static QCoro::Task<std::optional<qint64>> ask(QWidget* parent, QString title);

private:
    QLineEdit* m_amount;
    QPushButton* m_apply;
    QPushButton* m_cancel;
    std::optional<qint64> m_result;
};

} // namespace tarvo::catalog
