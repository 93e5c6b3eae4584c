/*
 * Declares the phone page that loads a period's sales, lists them as cards and exports them as a
 * PDF, together with the list model behind the cards. The screen keeps the last report, and its
 * private redraw() turns that state into widgets. Loading and exporting are separate coroutines
 * with their own marks, m_loading and m_pdfWatcher, so one can run while the other does.
 */
#pragma once

#include "core/report_date_range.h"
#include "reports/sales_report.h"
#include "reports/sales_report_pdf.h"
#include "reports/ui/phone_report_page.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QFutureWatcher>
#include <QVariantMap>

#include <optional>

class QListView;
class QProgressBar;
class QStackedWidget;
class QVBoxLayout;

namespace tarvo::core {
class DateRangeBar;
class EmptyStateView;
class ErrorBanner;
class HeaderActionButton;
class KitButton;
class MetricGrid;
} // namespace tarvo::core

namespace tarvo::reports::ui {

// The sales of the period, one card each, newest first.
class SalesReportListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { codeRole = Qt::UserRole + 1, customerRole, whenRole, amountRole, paymentRole, refundedRole };

    using QAbstractListModel::QAbstractListModel;
    // Replaces the rows by a model reset; the order given is the order shown, nothing is sorted
    // here.
    void setRows(QList<SalesReportRow> rows);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<SalesReportRow> m_rows;
};

// "Satış Raporu" of the phone layout: every sale of a period with its payment totals, and the
// period's A4 document through the print dialog ("PDF Paylaş").
class MobileSalesReportScreen : public PhoneReportPage {
    Q_OBJECT
public:
    MobileSalesReportScreen(PhoneReportServices services, QVariantMap user, QWidget* parent = nullptr);
    ~MobileSalesReportScreen() override;

    bool isLoading() const { return m_loading; }
    bool isExporting() const { return m_pdfWatcher != nullptr; }
    const std::optional<QString>& errorText() const { return m_errorText; }
    const SalesReport& report() const { return m_report; }
    core::HeaderActionButton* pdfAction() const { return m_pdfAction; }
    core::ErrorBanner* errorBanner() const { return m_banner; } // null without an error
    // The empty view built last; it stays set after the list takes its place, so it does not tell
    // whether it is showing.
    core::EmptyStateView* emptyView() const { return m_empty; }
    core::MetricGrid* tiles() const { return m_tiles; }
    QListView* listView() const { return m_list; }
    SalesReportListModel* model() const { return m_model; }
    // The progress of a running export and its "İptal"; null while none runs.
    QProgressBar* exportProgress() const { return m_progress; }
    core::KitButton* exportCancelButton() const { return m_cancelExport; }

    void reload() override;
    QCoro::Task<> loadSalesReportScreen();
    QCoro::Task<> exportSalesReportPdf();
    void cancelSalesReportPdf();

signals:
    void exportFinished(); // an export ended: handed over, failed or cancelled

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    void showExportProgress();
    void endExport();
    QCoro::Task<> handOverSalesReportPdf(QString jobName, QFuture<SalesReportPdfResult> rendering);
    void failExport(const QString& error);

    QVariantMap m_user;
    bool m_loading = false;
    // Set by a failed load; cleared when the next load starts or the banner is dismissed.
    std::optional<QString> m_errorText;
    SalesReport m_report;

    core::HeaderActionButton* m_pdfAction = nullptr;
    QVBoxLayout* m_bannerSlot = nullptr;
    core::ErrorBanner* m_banner = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_spinner = nullptr;
    QListView* m_list = nullptr;
    SalesReportListModel* m_model = nullptr;
    core::EmptyStateView* m_empty = nullptr;
    QVBoxLayout* m_emptySlot = nullptr;
    QVBoxLayout* m_tilesSlot = nullptr;
    core::MetricGrid* m_tiles = nullptr;

    // Non-null from the start of an export, even before rendering begins, until endExport();
    // isExporting() rests on it.
    QFutureWatcher<SalesReportPdfResult>* m_pdfWatcher = nullptr;
    // The next two point into this overlay and become null together with it.
    QWidget* m_exportOverlay = nullptr;
    QProgressBar* m_progress = nullptr;
    core::KitButton* m_cancelExport = nullptr;
};

} // namespace tarvo::reports::ui
