#pragma once

#include "accounts/account_table_row.h"
#include "accounts/cari_records.h"
#include "accounts/ui/cari_account_detail_dialog.h"
#include "accounts/ui/cari_screen_services.h"
#include "auth/permissions.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace tarvo::core {
class KitButton;
class KitLabel;
class StatTile;
} // namespace tarvo::core

namespace tarvo::accounts::ui {

class AccountCard;
class PaginatedAccountTable;

// The "Cari Hesaplar" section: the totals of what is owed either way over all accounts, a search,
// and three tabs: every account as a card ("Tümü"), and the paged customer and supplier tables.
// Accounts are added, edited and deleted here and opened in their detail. What the signed-in user
// may see and do follows the "musteriler" rights; every write asks the session again.
class CurrentAccountsScreen : public QWidget {
    Q_OBJECT
public:
    CurrentAccountsScreen(CariScreenServices services, QVariantMap user, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const QList<CariAccount>& accounts() const { return m_accounts; }
    // The accounts of the "Tümü" tab that pass the search.
    QList<CariAccount> filteredAccounts() const;

    QTabBar* tabBar() const { return m_tabs; }
    QLineEdit* searchField() const { return m_search; }
    core::StatTile* creditTile() const { return m_creditTile; }
    core::StatTile* debtTile() const { return m_debtTile; }
    core::KitButton* newAccountButton() const { return m_new; } // null without the edit right
    PaginatedAccountTable* customerTable() const { return m_customerTable; }
    PaginatedAccountTable* supplierTable() const { return m_supplierTable; }
    QList<AccountCard*> cards() const;
    core::KitLabel* noAccountLabel() const { return m_noAccount; }
    // The detail shown now, if any.
    CariAccountDetailDialog* openDetail() const { return m_detail; }

    // The handlers behind the controls.
    QCoro::Task<> loadCariLists();
    QCoro::Task<> openCariDetail(CariAccount account);
    QCoro::Task<> editCariAccount(std::optional<CariAccount> account);
    QCoro::Task<> confirmDeleteCari(CariAccount account);
    // The table rows' actions: the account is read first and nothing happens when it is gone.
    QCoro::Task<> openRowDetail(qint64 accountId);
    QCoro::Task<> editRow(qint64 accountId);
    QCoro::Task<> deleteRow(qint64 accountId);

signals:
    void loaded(); // a load has applied its lists
    void actionFinished(); // an add, edit or delete ran to its end

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> prepare();
    void render();
    void renderCards();
    void appendCards();
    void takeShownCards(); // out of the list, hidden, kept
    void placeNewButton();
    bool allows(const QString& key) const;

    CariScreenServices m_services;
    QVariantMap m_user;
    auth::PermissionSet m_rights;
    bool m_loading = true;
    QString m_query;
    QList<CariAccount> m_accounts;
    QList<QString> m_accountKeys; // lower-cased "name phone" of each account, for the search
    QList<AccountTableRow> m_customerRows;
    QList<AccountTableRow> m_supplierRows;
    QList<QString> m_customerKeys; // lower-cased "name phone tax number" of each row
    QList<QString> m_supplierKeys;
    QList<qsizetype> m_cardIndexes; // accounts passing the search
    int m_shownCards = 0;
    // Cards made for the accounts of this load, by account index: a new search shows them again
    // instead of making them anew. Hidden ones are dropped when there are many.
    QHash<qsizetype, AccountCard*> m_madeCards;

    QTabBar* m_tabs = nullptr;
    QLineEdit* m_search = nullptr;
    core::StatTile* m_creditTile = nullptr;
    core::StatTile* m_debtTile = nullptr;
    core::KitButton* m_new = nullptr;
    QStackedWidget* m_body = nullptr;
    QScrollArea* m_cardScroll = nullptr;
    QWidget* m_cardList = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    QStackedWidget* m_allStates = nullptr;
    core::KitLabel* m_noAccount = nullptr;
    PaginatedAccountTable* m_customerTable = nullptr;
    PaginatedAccountTable* m_supplierTable = nullptr;
    QPointer<CariAccountDetailDialog> m_detail;
};

// Reloads the screen's lists when it is still there.
QCoro::Task<> reloadListsOf(QPointer<CurrentAccountsScreen> screen);

} // namespace tarvo::accounts::ui
