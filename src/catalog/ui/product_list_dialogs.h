#pragma once

#include <QCoroTask>
#include <QDialog>

#include <optional>

class QLineEdit;

namespace tarvo::core {
class KitButton;
}

namespace tarvo::catalog::ui {

// A question with "İptal" and a red confirming button; accepted only through that button.
class ProductConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ProductConfirmDialog(const QString& title, const QString& text, const QString& confirmLabel, QWidget* parent = nullptr);
    core::KitButton* cancelButton() const { return m_cancel; }
    core::KitButton* confirmButton() const { return m_confirm; }

private:
    core::KitButton* m_cancel;
    core::KitButton* m_confirm;
};

// "Toplu stok güncelle (n ürün)": one whole number for every selected product.
class BulkStockDialog : public QDialog {
    Q_OBJECT
public:
    BulkStockDialog(qsizetype selectedCount, QWidget* parent = nullptr);
    QLineEdit* stockField() const { return m_field; }
    core::KitButton* cancelButton() const { return m_cancel; }
    core::KitButton* applyButton() const { return m_apply; }
    // The typed number on "Uygula"; none when cancelled or left empty.
    std::optional<qint64> answer() const { return m_answer; }

private:
    QLineEdit* m_field;
    core::KitButton* m_cancel;
    core::KitButton* m_apply;
    std::optional<qint64> m_answer;
};

// True only through the confirming button; false as well when the parent goes first.
QCoro::Task<bool> confirmProductQuestion(QWidget* parent, QString title, QString text);
// "Ürünü Sil" for one product.
QCoro::Task<bool> confirmProductDelete(QWidget* parent, QString productName);
QCoro::Task<std::optional<qint64>> askBulkStock(QWidget* parent, qsizetype selectedCount);

} // namespace tarvo::catalog::ui
