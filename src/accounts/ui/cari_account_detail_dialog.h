#pragma once

#include "accounts/cari_records.h"
#include "accounts/ui/cari_screen_services.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tarvo::core {
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::accounts::ui {

// What the signed-in user may do in the detail; the buttons of the rest are left out, and every
// write asks the session again.
struct CariDetailRights {
    bool showAmounts = false; // musteriler / borc_gorebilir: balances, amounts and the statement
    bool customerDebt = false; // musteriler / musteri_duzenleyebilir
    bool customerPayment = false; // musteriler / tahsilat_yapabilir
    bool supplierPayment = false; // firmalar / odeme_yapabilir, on a supplier's mirror
    bool supplierPurchase = false; // firmalar / alis_faturasi_olusturabilir, on a supplier's mirror
};

// A supplier's mirror account: in the mirror range and of the supplier kind.
bool isSupplierMirror(const CariAccount& account);

// One current account: its balance and side, the debt and payment entries, the movements newest
// first (a movement naming a receipt opens it) and the statement. Movements on a supplier's mirror
// go through the supplier's own ledger while the supplier exists, so the two never drift apart.
class CariAccountDetailDialog : public QDialog {
    Q_OBJECT
public:
    // onChanged runs after every movement that reached the service (the list behind reloads).
    CariAccountDetailDialog(CariScreenServices services, CariAccount account, CariDetailRights rights,
        std::function<QCoro::Task<>()> onChanged, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const CariAccount& shownAccount() const { return m_account; }
    const QList<CariMovement>& movements() const { return m_movements; }

    core::KitLabel* kindLabel() const { return m_kind; }
    core::KitLabel* balanceLabel() const { return m_balance; }
    core::KitLabel* sideLabel() const { return m_side; }
    core::KitButton* debtButton() const { return m_debt; }
    core::KitButton* paymentButton() const { return m_payment; }
    QToolButton* statementButton() const { return m_statement; } // null without showAmounts
    core::KitLabel* emptyLabel() const { return m_empty; }
    // The movement rows as shown, newest first.
    QList<QWidget*> movementRows() const;

    // The steps behind the controls; each checks that the dialog is still open after every wait.
    QCoro::Task<> reloadCariDetail();
    QCoro::Task<> enterCariMovement(bool debt);
    QCoro::Task<> printStatementFromDetail();

signals:
    void reloaded();
    void movementFinished(); // an entry ran to its end (recorded, refused or failed)
    void statementFinished();

private:
    void render();
    QWidget* movementRow(const CariMovement& movement, QWidget* parent);

    CariScreenServices m_services;
    CariAccount m_account;
    bool m_accountRead = false;
    CariDetailRights m_rights;
    std::function<QCoro::Task<>()> m_onChanged;
    bool m_loading = true;
    QList<CariMovement> m_movements;

    QStackedWidget* m_states = nullptr;
    core::KitLabel* m_title = nullptr;
    QToolButton* m_statement = nullptr;
    core::KitLabel* m_kind = nullptr;
    core::KitLabel* m_balance = nullptr;
    core::KitLabel* m_side = nullptr;
    core::KitButton* m_debt = nullptr;
    core::KitButton* m_payment = nullptr;
    QStackedWidget* m_listStates = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    core::KitLabel* m_empty = nullptr;
    int m_shownRows = 0;
};

} // namespace tarvo::accounts::ui
