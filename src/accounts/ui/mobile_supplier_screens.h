#pragma once

#include "accounts/account_table_row.h"
#include "core/ui/mobile_page_stack.h"
#include "accounts/ui/supplier_dialogs.h"
#include "accounts/ui/supplier_screen_services.h"

#include <QCoroTask>
#include <QList>
#include <QVariantMap>

#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;

namespace tarvo::core {
class AmountSummaryStrip;
class EmptyStateView;
class HeaderActionButton;
class KitButton;
class KitLabel;
class MobilePageScaffold;
} // namespace tarvo::core

namespace tarvo::accounts::ui {

// The phone supplier form: "Firma adı *", contact, phone, address; "Kaydet" closes it with the values
// only when the trimmed name is not empty, anything else gives nothing.
class SupplierFormSheet : public core::BottomSheetDialog {
    Q_OBJECT
public:
    explicit SupplierFormSheet(const QString& title = QStringLiteral("Yeni Tedarikçi"),
        const std::optional<QVariantMap>& supplier = std::nullopt, QWidget* parent = nullptr);
    SupplierFormValues values() const;

    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* contactEdit() const { return m_contact; }
    QLineEdit* phoneEdit() const { return m_phone; }
    QPlainTextEdit* addressEdit() const { return m_address; }
    core::KitButton* saveButton() const { return m_save; }

private:
    QLineEdit* m_name;
    QLineEdit* m_contact;
    QLineEdit* m_phone;
    QPlainTextEdit* m_address;
    core::KitButton* m_save;
};

// "Tedarikçiye Ödeme": the debt, the amount (any text, "," read as ".") and a note. "Öde" closes it
// only for an amount above 0 and not above the debt (a kuruş fraction over allowed).
class SupplierPaymentSheet : public core::BottomSheetDialog {
    Q_OBJECT
public:
    SupplierPaymentSheet(double debt, QWidget* parent = nullptr);
    double amount() const;
    QString note() const;
    QLineEdit* amountEdit() const { return m_amount; }
    core::KitButton* payButton() const { return m_pay; }

private:
    double m_debt;
    QLineEdit* m_amount;
    QLineEdit* m_note;
    core::KitButton* m_pay;
};

// "Firmalar": the supplier current accounts by name, a live name search, what is owed, and adding.
class MobileSuppliersScreen : public core::MobileStackPage {
    Q_OBJECT
public:
    MobileSuppliersScreen(SupplierScreenServices services, QVariantMap user, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const QList<AccountTableRow>& rows() const { return m_rows; }
    QList<AccountTableRow> shownRows() const;
    void setSearchText(const QString& text);
    core::MobilePageScaffold* scaffold() const { return m_scaffold; }
    core::KitLabel* totalFigure() const { return m_total; } // null without liste_gorebilir
    core::HeaderActionButton* addAction() const { return m_addAction; } // null without the add right
    core::HeaderActionButton* searchAction() const { return m_searchAction; }
    core::HeaderActionButton* movementsAction() const { return m_movementsAction; }
    QList<QWidget*> cards() const;
    core::EmptyStateView* emptyView() const { return m_emptyView; }

    QCoro::Task<> reloadMobileSuppliers();
    QCoro::Task<> addMobileSupplier();
    QCoro::Task<> openSupplierRow(AccountTableRow row);
    QCoro::Task<> openSearchSheet();
    QCoro::Task<> openAllMovements();

signals:
    void loaded();
    void actionFinished();

private:
    bool allows(const QString& key) const;
    void render();

    SupplierScreenServices m_services;
    QVariantMap m_user;
    bool m_loading = true;
    QString m_search;
    QList<AccountTableRow> m_rows;
    QList<QString> m_keys;

    core::MobilePageScaffold* m_scaffold = nullptr;
    core::KitLabel* m_total = nullptr;
    core::HeaderActionButton* m_addAction = nullptr;
    core::HeaderActionButton* m_searchAction = nullptr;
    core::HeaderActionButton* m_movementsAction = nullptr;
    QStackedWidget* m_states = nullptr;
    QScrollArea* m_list = nullptr;
    QWidget* m_emptyPage = nullptr;
    core::EmptyStateView* m_emptyView = nullptr;
};

// One supplier on the phone: the debt, the movements, payment, purchase invoice, statement, edit and
// delete. Opened from a list row it works on the supplier behind the row's mirror account; opened
// with a supplier id it works on that supplier.
class MobileSupplierDetailScreen : public core::MobileStackPage {
    Q_OBJECT
public:
    // From a list row: only a supplier's mirror account (id from 1000000 on) leads to a supplier.
    MobileSupplierDetailScreen(SupplierScreenServices services, QVariantMap user, AccountTableRow row, QWidget* parent = nullptr);
    // From a caller that knows the supplier (a supplier id, or its mirror id).
    MobileSupplierDetailScreen(SupplierScreenServices services, QVariantMap user, qint64 accountId, QWidget* parent = nullptr);

    std::optional<qint64> supplierId() const { return m_supplierId; }
    qint64 mirrorId() const { return m_mirrorId; }
    bool isLoading() const { return m_loading; }
    bool isPaying() const { return m_paying; }
    const std::optional<QVariantMap>& supplier() const { return m_supplier; }
    double balance() const;
    core::MobilePageScaffold* scaffold() const { return m_scaffold; }
    core::KitLabel* debtFigure() const { return m_debt; }
    core::KitLabel* notFoundLabel() const { return m_notFound; }
    core::AmountSummaryStrip* summary() const { return m_summary; }
    core::KitButton* payButton() const { return m_payButton; }
    core::KitButton* purchaseButton() const { return m_purchaseButton; }
    core::HeaderActionButton* editAction() const { return m_editAction; }
    core::HeaderActionButton* deleteAction() const { return m_deleteAction; }
    QList<QWidget*> movementCards() const;

    QCoro::Task<> loadMobileSupplierDetail();
    QCoro::Task<> payMobileSupplier();
    QCoro::Task<> openPurchaseEntry();
    QCoro::Task<> editMobileSupplier();
    QCoro::Task<> deleteMobileSupplier();
    QCoro::Task<> printMobileSupplierStatement();

signals:
    void loaded();
    void actionFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    bool allows(const QString& key) const;
    void render();
    void fitTitle();

    SupplierScreenServices m_services;
    QVariantMap m_user;
    std::optional<qint64> m_supplierId;
    qint64 m_mirrorId = 0;
    QString m_rowName;
    qreal m_titleSize = 0; // the title's own text size, before a long name steps it down
    bool m_loading = true;
    bool m_paying = false;
    std::optional<QVariantMap> m_supplier;
    QList<QVariantMap> m_movements;

    core::MobilePageScaffold* m_scaffold = nullptr;
    core::KitLabel* m_debt = nullptr;
    core::HeaderActionButton* m_editAction = nullptr;
    core::HeaderActionButton* m_deleteAction = nullptr;
    QStackedWidget* m_states = nullptr;
    core::KitLabel* m_notFound = nullptr;
    QScrollArea* m_list = nullptr;
    core::AmountSummaryStrip* m_summary = nullptr;
    core::KitButton* m_payButton = nullptr;
    core::KitButton* m_purchaseButton = nullptr;
};

// "Firma Hareketleri": the newest 300 movements of all suppliers, searchable by firm or note.
class MobileSupplierMovementsScreen : public core::MobileStackPage {
    Q_OBJECT
public:
    static constexpr int kRowLimit = 300;

    explicit MobileSupplierMovementsScreen(SupplierScreenServices services, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const QList<QVariantMap>& rows() const { return m_rows; }
    QList<QVariantMap> shownRows() const;
    void setSearchText(const QString& text);
    core::MobilePageScaffold* scaffold() const { return m_scaffold; }
    core::KitLabel* countFigure() const { return m_count; }
    QList<QWidget*> cards() const;
    core::EmptyStateView* emptyView() const { return m_emptyView; }

    QCoro::Task<> reloadMobileSupplierMovements();
    QCoro::Task<> openSearchSheet();

signals:
    void loaded();

private:
    void render();

    SupplierScreenServices m_services;
    bool m_loading = false;
    QString m_search;
    QList<QVariantMap> m_rows;
    QList<QString> m_keys;
    core::MobilePageScaffold* m_scaffold = nullptr;
    core::KitLabel* m_count = nullptr;
    QStackedWidget* m_states = nullptr;
    QScrollArea* m_list = nullptr;
    core::EmptyStateView* m_emptyView = nullptr;
};

// The phone modules "companies" and "supplier_movements", each in a page stack of its own.
QWidget* makeMobileSuppliersModule(SupplierScreenServices services, const QVariantMap& user, QWidget* parent = nullptr);
QWidget* makeMobileSupplierMovementsModule(SupplierScreenServices services, QWidget* parent = nullptr);

} // namespace tarvo::accounts::ui
