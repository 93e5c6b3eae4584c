#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QStackedLayout;

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::core {
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::devices {

class ReceiptPrinterService;

// What the receipt header card works with. Pointers must outlive the card.
struct ReceiptHeaderServices {
    data::DatabaseService* database = nullptr; // where the company row is written
    std::function<QFuture<std::optional<QVariantMap>>()> readCompanyInfo;
    ReceiptPrinterService* printer = nullptr;
    // Whether the signed-in user may change the business details now; asked before every save and print.
    std::function<QCoro::Task<bool>()> checkRight;
};

// The preview of the header as printed: the trimmed values, "İşletme Adı" for an empty name.
struct ReceiptHeaderPreview {
    QString businessName;
    QString address;
    QString phone;
    QString taxNo;

    static ReceiptHeaderPreview of(const QString& name, const QString& address, const QString& phone, const QString& taxNo);
    // The preview's lines top to bottom: the name, then the address, "Tel: …" and "VKN: …" when set.
    QStringList lines() const;
};

// "Fiş Başlığı": edits the business name, address, phone and tax number of the company row that every
// receipt and Z report prints at its top, previews them, saves them, and prints a sample of the typed
// values, saved or not.
class ReceiptHeaderCard : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptHeaderCard(ReceiptHeaderServices services, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    bool printing() const { return m_printing; }
    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* addressField() const { return m_address; }
    QLineEdit* phoneField() const { return m_phone; }
    QLineEdit* taxNoField() const { return m_taxNo; }
    core::KitLabel* nameError() const { return m_nameError; }
    core::KitButton* saveButton() const { return m_save; }
    core::KitButton* printButton() const { return m_print; }
    QStringList previewLines() const;

    QCoro::Task<> saveReceiptHeader();
    QCoro::Task<> printReceiptHeaderSample();

private:
    QCoro::Task<> loadReceiptHeaderFields();
    bool checkForm();
    void rebuildPreview();
    void syncButtons();
    QCoro::Task<bool> allowed();

    ReceiptHeaderServices m_services;
    bool m_loading = true;
    bool m_saving = false;
    bool m_printing = false;
    QStackedLayout* m_stack = nullptr;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_address = nullptr;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_taxNo = nullptr;
    core::KitLabel* m_nameError = nullptr;
    QWidget* m_previewBox = nullptr;
    QList<core::KitLabel*> m_previewLabels;
    core::KitButton* m_save = nullptr;
    core::KitButton* m_print = nullptr;
};

} // namespace tarvo::devices
