#pragma once

#include "accounts/ui/purchase_invoice_form.h"
#include "accounts/ui/supplier_screen_services.h"
#include "auth/permissions.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;
class QTableWidget;
class QToolButton;

namespace tarvo::core {
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::accounts::ui {

// The label of an invoice in titles and questions: its number, else "#" and its id.
QString purchaseInvoiceLabel(const QVariantMap& invoice);
// "dd.MM.yyyy" of the invoice's date (its created_at without one); "—" when blank, the text itself
// when it is no date.
QString purchaseInvoiceDayText(const QVariantMap& invoice, const QString& format = QStringLiteral("dd.MM.yyyy"));

// "Fatura Detayı — <label>": the lines of one invoice.
class PurchaseDetailDialog : public QDialog {
    Q_OBJECT
public:
    PurchaseDetailDialog(const QVariantMap& invoice, const QList<QVariantMap>& lines, QWidget* parent = nullptr);
    QTableWidget* table() const { return m_table; } // null without lines
    core::KitLabel* emptyLabel() const { return m_empty; }

private:
    QTableWidget* m_table = nullptr;
    core::KitLabel* m_empty = nullptr;
};

// "Alış Faturaları": every purchase invoice newest first, its lines, its deletion (stock back and, on
// account, the supplier's debt) and the goods receipt form. Opened from a supplier it starts with
// that supplier's form open; onBack then gives it a title bar with a way back.
class PurchaseInvoiceListScreen : public QWidget {
    Q_OBJECT
public:
    PurchaseInvoiceListScreen(SupplierScreenServices services, QVariantMap user, std::optional<qint64> supplierId,
        bool openFormOnStart, std::function<void()> onBack = {}, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const QList<QVariantMap>& rows() const { return m_rows; }
    QTableWidget* table() const { return m_table; }
    core::KitButton* newInvoiceButton() const { return m_new; } // null without the create right
    QToolButton* refreshButton() const { return m_refresh; }
    core::KitLabel* emptyLabel() const { return m_empty; }
    PurchaseInvoiceForm* openForm() const { return m_form; }
    // The "Detay" and (with the create right) "Sil" buttons of a table row.
    QToolButton* detailButton(int row) const;
    QToolButton* deleteButton(int row) const;

    QCoro::Task<> reloadPurchaseInvoices();
    QCoro::Task<> showPurchaseInvoiceDetail(QVariantMap invoice);
    QCoro::Task<> confirmDeletePurchaseInvoice(QVariantMap invoice);
    QCoro::Task<> openPurchaseInvoiceForm(std::optional<qint64> supplierId);

signals:
    void loaded();
    void actionFinished();
    void formClosed(bool saved);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    bool mayCreate() const;

    SupplierScreenServices m_services;
    QVariantMap m_user;
    auth::PermissionSet m_rights;
    std::optional<qint64> m_supplierId;
    bool m_openFormOnStart;
    bool m_loading = true;
    QList<QVariantMap> m_rows;

    QStackedWidget* m_states = nullptr;
    QStackedWidget* m_cardStates = nullptr;
    QTableWidget* m_table = nullptr;
    core::KitButton* m_new = nullptr;
    QToolButton* m_refresh = nullptr;
    core::KitLabel* m_empty = nullptr;
    QPointer<PurchaseInvoiceForm> m_form;
};

// The purchase invoices as a page over the parent's window, opened from a supplier's "Mal Ekle" with
// that supplier's goods receipt form already open; done when the page is closed.
QCoro::Task<> openPurchasePageForSupplier(QWidget* parent, SupplierScreenServices services, QVariantMap user, qint64 supplierId);

} // namespace tarvo::accounts::ui
