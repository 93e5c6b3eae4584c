#pragma once

#include "core/ui/decorated_box.h"
#include "core/ui/screen_hooks.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

class QPlainTextEdit;

namespace tarvo::core {
class BusySpinner;
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::catalog {
class DataTransferService;
class ImportProgress;
struct DataExportResult;
struct DataImportResult;
} // namespace tarvo::catalog

namespace tarvo::catalog::ui {

// The first ten warnings of an import, one a line.
class ImportWarningsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kShownWarnings = 10;

    explicit ImportWarningsDialog(const QStringList& warnings, QWidget* parent = nullptr);
    QPlainTextEdit* textView() const { return m_text; }
    core::KitButton* closeButton() const { return m_close; }

private:
    QPlainTextEdit* m_text;
    core::KitButton* m_close;
};

// The settings page's card for spreadsheet transfers: the two column layouts, and the import and
// export buttons of products and current accounts. One transfer runs at a time; while an import runs
// the card counts its rows and offers to cancel it. The work itself belongs to the service, so
// closing the card neither stops nor half-writes an import; a closed card shows nothing.
class DataTransferCard : public core::DecoratedBox {
    Q_OBJECT
public:
    explicit DataTransferCard(DataTransferService& service, QWidget* parent = nullptr);
    ~DataTransferCard() override;

    bool isBusy() const { return m_busy; }
    // The busy row's text; empty while idle.
    QString busyText() const;

    QCoro::Task<> importProducts();
    QCoro::Task<> importCariAccounts();
    QCoro::Task<> exportProducts();
    QCoro::Task<> exportCariAccounts();

    core::KitButton* importProductsButton() const { return m_importProducts; }
    core::KitButton* importCariButton() const { return m_importCari; }
    core::KitButton* exportProductsButton() const { return m_exportProducts; }
    core::KitButton* exportCariButton() const { return m_exportCari; }
    core::KitButton* cancelButton() const { return m_cancel; }
    QWidget* busyRow() const { return m_busyRow; }

private:
    QCoro::Task<> runExportAction(QString label, bool products);
    QCoro::Task<> runImportAction(QString label, bool products);
    void showExportResult(const DataExportResult& result, bool products);
    void showImportResult(const DataImportResult& result);
    void setBusy(bool busy, const QString& label = {});
    void refreshBusyRow();
    void message(const QString& text, const QColor& color);

    DataTransferService& m_service;
    bool m_busy = false;
    std::optional<QString> m_busyLabel;
    std::shared_ptr<ImportProgress> m_progress; // the running import's, while one runs
    QTimer m_progressTimer;

    QWidget* m_busyRow = nullptr;
    core::BusySpinner* m_spinner = nullptr;
    core::KitLabel* m_busyLabelView = nullptr;
    core::KitButton* m_cancel = nullptr;
    core::KitButton* m_importProducts = nullptr;
    core::KitButton* m_importCari = nullptr;
    core::KitButton* m_exportProducts = nullptr;
    core::KitButton* m_exportCari = nullptr;
    core::ScreenHooks m_hooks { this };
};

} // namespace tarvo::catalog::ui
