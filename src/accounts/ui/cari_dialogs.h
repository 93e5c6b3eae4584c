#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QComboBox;
class QLineEdit;

namespace tarvo::core {
class KitButton;
}

namespace tarvo::accounts::ui {

// The add and edit form of a current account: "Cari Türü", "Ad / Ünvan *" and "Telefon". "Kaydet"
// closes it as accepted only while the trimmed name is not empty. The type can be fixed (a
// supplier's mirror keeps its kind).
class CariAccountFormDialog : public QDialog {
    Q_OBJECT
public:
    struct Values {
        QString name;
        QString phone;
        QString type; // "customer" or "supplier"
    };
    CariAccountFormDialog(bool editing, Values start, bool typeFixed, QWidget* parent = nullptr);

    // The trimmed name and phone and the chosen type.
    Values values() const;
    QComboBox* typeBox() const { return m_type; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* phoneField() const { return m_phone; }
    core::KitButton* saveButton() const { return m_save; }
    core::KitButton* cancelButton() const { return m_cancel; }

private:
    QComboBox* m_type;
    QLineEdit* m_name;
    QLineEdit* m_phone;
    core::KitButton* m_save;
    core::KitButton* m_cancel;
};

// "Cari Sil": '"<name>" silinsin mi?' with "İptal" and a red "Sil" (accepts).
class CariDeleteConfirmDialog : public QDialog {
    Q_OBJECT
public:
    CariDeleteConfirmDialog(const QString& accountName, QWidget* parent = nullptr);
    core::KitButton* deleteButton() const { return m_delete; }
    core::KitButton* cancelButton() const { return m_cancel; }
    QString question() const { return m_question; }

private:
    QString m_question;
    core::KitButton* m_delete;
    core::KitButton* m_cancel;
};

// The debt or payment entry: "Tutar (₺) *" that keeps only digits with one decimal mark and at most
// two decimals, and "Açıklama". "Kaydet" always accepts; the caller decides what an amount of 0 means.
class CariMovementDialog : public QDialog {
    Q_OBJECT
public:
    CariMovementDialog(const QString& title, bool debt, QWidget* parent = nullptr);

    QLineEdit* amountField() const { return m_amount; }
    QLineEdit* descriptionField() const { return m_description; }
    core::KitButton* saveButton() const { return m_save; }
    core::KitButton* cancelButton() const { return m_cancel; }
    // The typed amount ("12,5" and "12.5" alike); 0 when there is none.
    double amount() const;
    // The trimmed description; a null text when empty.
    QString description() const;

private:
    QLineEdit* m_amount;
    QLineEdit* m_description;
    core::KitButton* m_save;
    core::KitButton* m_cancel;
};

} // namespace tarvo::accounts::ui
