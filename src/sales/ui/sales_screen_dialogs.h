#pragma once

#include <QCoroTask>
#include <QDialog>

#include <optional>

class QLineEdit;
class QLabel;

namespace tarvo::core {
class KitButton;
}

namespace tarvo::sales::ui {

// "Miktar Değiştir": one digits-only field ("Adet"), focused and filled with the line's quantity.
// "Uygula" and Enter give the field's text trimmed (possibly empty); "İptal" gives nothing.
class QuantityDialog : public QDialog {
    Q_OBJECT
public:
    QuantityDialog(const QString& productName, const QString& initialText, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    core::KitButton* applyButton() const { return m_apply; }
    core::KitButton* cancelButton() const { return m_cancel; }
    const std::optional<QString>& enteredText() const { return m_result; }

    static QCoro::Task<std::optional<QString>> ask(QWidget* parent, QString productName, QString initialText);

private:
    QLineEdit* m_field;
    core::KitButton* m_apply;
    core::KitButton* m_cancel;
    std::optional<QString> m_result;
};

// "Yeni Ürün Bulundu": what the lookup found, asked before it is stored. True "Kaydet & Ekle", false
// "İptal", nothing when the dialog was closed otherwise.
class FoundProductDialog : public QDialog {
    Q_OBJECT
public:
    FoundProductDialog(const QString& name, const QString& sourceLabel, double price, QWidget* parent = nullptr);

    QLabel* textLabel() const { return m_text; }
    core::KitButton* saveButton() const { return m_save; }
    core::KitButton* cancelButton() const { return m_cancel; }
    const std::optional<bool>& answer() const { return m_answer; }

    static QCoro::Task<std::optional<bool>> ask(QWidget* parent, QString name, QString sourceLabel, double price);

private:
    QLabel* m_text;
    core::KitButton* m_save;
    core::KitButton* m_cancel;
    std::optional<bool> m_answer;
};

// "Satış Fiyatı Girin": a decimal price for a found product. "Sepete Ekle" and Enter accept a number of
// 0 or more ("," or "." as decimal point) and otherwise keep the dialog open; "İptal" gives nothing.
class SalePriceDialog : public QDialog {
    Q_OBJECT
public:
    SalePriceDialog(const QString& productName, std::optional<double> initialPrice, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    core::KitButton* addButton() const { return m_add; }
    core::KitButton* cancelButton() const { return m_cancel; }
    const std::optional<double>& price() const { return m_price; }

    static QCoro::Task<std::optional<double>> ask(QWidget* parent, QString productName, std::optional<double> initialPrice);

private:
    void submit();

    QLineEdit* m_field;
    core::KitButton* m_add;
    core::KitButton* m_cancel;
    std::optional<double> m_price;
};

} // namespace tarvo::sales::ui
