#pragma once

#include "accounts/ui/supplier_screen_services.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QVariantMap>

#include <functional>
#include <optional>

class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tarvo::core {
class DecoratedBox;
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::accounts::ui {

// What the list decided the user may do in the detail; every write asks the session again.
struct SupplierDetailRights {
    bool pay = false; // firmalar / odeme_yapabilir
    bool purchase = false; // firmalar / alis_faturasi_olusturabilir
    bool edit = false; // firmalar / tedarikci_duzenleyebilir
};

// One supplier: contact data, the current debt, the movements newest first, and by right the goods
// receipt ("Mal Ekle"), edit, delete, payment and the account statement. onChanged (the list's
// reload) runs after every change made here.
class SupplierDetailDialog : public QDialog {
    Q_OBJECT
public:
    SupplierDetailDialog(SupplierScreenServices services, qint64 supplierId, SupplierDetailRights rights,
        std::function<void()> onChanged, QWidget* parent = nullptr);

    qint64 supplierId() const { return m_supplierId; }
    bool isLoading() const { return m_loading; }
    const std::optional<QVariantMap>& supplier() const { return m_supplier; }
    const QList<QVariantMap>& movements() const { return m_movements; }
    double balance() const;
    // "Mal Ekle" closed the dialog: the opener shows the purchase invoices with the form open.
    bool goodsReceiptRequested() const { return m_goodsReceipt; }

    core::KitLabel* titleLabel() const { return m_title; }
    core::KitLabel* balanceLabel() const { return m_balance; }
    core::KitLabel* notFoundLabel() const { return m_notFound; }
    core::KitLabel* emptyLabel() const { return m_empty; }
    QList<core::KitLabel*> contactLines() const;
    QToolButton* statementButton() const { return m_statement; }
    core::KitButton* goodsButton() const { return m_goods; }
    core::KitButton* editButton() const { return m_edit; }
    core::KitButton* deleteButton() const { return m_delete; }
    core::KitButton* payButton() const { return m_pay; }
    core::KitButton* closeButton() const { return m_close; }
    // The movement rows as shown, newest first.
    QList<QWidget*> movementRows() const;

    QCoro::Task<> loadSupplierDetail();
    QCoro::Task<> paySupplierFromDetail();
    QCoro::Task<> editSupplierFromDetail();
    QCoro::Task<> deleteSupplierFromDetail();
    QCoro::Task<> printSupplierStatement();
    void requestGoodsReceipt();

signals:
    void reloaded();
    void actionFinished(); // a payment, edit or delete ran to its end, done or not
    void statementFinished();

private:
    void render();
    void appendMovementRows();
    QWidget* movementRow(const QVariantMap& movement, QWidget* parent);

    SupplierScreenServices m_services;
    qint64 m_supplierId;
    SupplierDetailRights m_rights;
    std::function<void()> m_onChanged;
    bool m_loading = true;
    bool m_goodsReceipt = false;
    std::optional<QVariantMap> m_supplier;
    QList<QVariantMap> m_movements;
    int m_shownRows = 0;

    QStackedWidget* m_states = nullptr;
    QWidget* m_titleRow = nullptr;
    core::KitLabel* m_title = nullptr;
    QToolButton* m_statement = nullptr;
    QVBoxLayout* m_contacts = nullptr;
    core::DecoratedBox* m_debtBox = nullptr;
    core::KitLabel* m_balance = nullptr;
    QStackedWidget* m_listStates = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    core::KitLabel* m_empty = nullptr;
    core::KitLabel* m_notFound = nullptr;
    QWidget* m_buttonRow = nullptr;
    core::KitButton* m_goods = nullptr;
    core::KitButton* m_edit = nullptr;
    core::KitButton* m_delete = nullptr;
    core::KitButton* m_pay = nullptr;
    core::KitButton* m_close = nullptr;
};

} // namespace tarvo::accounts::ui
