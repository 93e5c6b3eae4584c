#pragma once

#include "auth/permissions.h"
#include "cloud/active_branch.h"
#include "cloud/branch_scope_selector.h"
#include "register/accounting_entry_kind.h"
#include "register/period_store.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QTableView;

namespace tarvo::core {
class BranchSummarySource;
class KitButton;
class SummaryCard;
} // namespace tarvo::core

namespace tarvo::cashregister {
class AccountingOperations;
class AccountingService;
} // namespace tarvo::cashregister

namespace tarvo::cashregister::ui {

class AccountingEntriesModel;
class DayEndHistoryModel;

using AccountingBranch = cloud::BranchRecord;
using BranchSelectorFields = cloud::BranchScopeSelectorFields;

// What the accounting screen works with. The pointers must outlive every screen made with them.
struct AccountingScreenServices {
    AccountingService* accounting = nullptr;
    AccountingOperations* operations = nullptr;
    cloud::ActiveBranchResolver activeBranch; // 0: none
    std::function<QCoro::Task<QList<AccountingBranch>>()> listBranches; // the main branch first
    // Whether a record is the signed-in user's: only then does a branch manager's own branch bind
    // the screen.
    auth::StaffSessionCheck isStaffSessionValidFor;
    // Tells when the branch list or the active branch changed; may be null.
    core::BranchSummarySource* branchChanges = nullptr;
    // Builds the branch chips; when empty no selector is shown.
    std::function<QWidget*(BranchSelectorFields fields, QWidget* parent)> makeBranchSelector;
};

// "dd.MM.yyyy HH:mm" of a journal time; "—" for none, the text itself when it is no time.
QString formatEntryDateTime(const QVariant& createdAt);

// "Muhasebe / Kasa": the cash and bank position since the last day-end, the day-end close, manual
// income and expense entries, today's journal rows and the history of day-ends, for the chosen
// branch or all branches. Buttons follow the user's rights; every write asks them again.
class AccountingScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideFrom = 700;

    AccountingScreen(AccountingScreenServices services, QVariantMap user, QWidget* parent = nullptr);
    ~AccountingScreen() override;

    // Also while the lists of the page are still being made.
    bool isLoading() const { return m_loading || !m_entriesModel; }
    const CashBankPosition& position() const { return m_position; }
    const QList<QVariantMap>& todayEntries() const { return m_entries; }
    const QList<QVariantMap>& dayEndHistory() const { return m_history; }
    bool hasActivity() const { return m_activity; }
    bool allBranches() const { return m_allBranches; }
    std::optional<qint64> selectedBranchId() const { return m_selectedBranch; }
    // The branch every load and the day-end use: none with all branches.
    std::optional<qint64> scopeBranch() const;

    core::SummaryCard* cashCard() const { return m_cashCard; }
    core::SummaryCard* bankCard() const { return m_bankCard; }
    bool cardsSideBySide() const;
    QLabel* positionError() const { return m_positionError; }
    core::KitButton* refreshButton() const { return m_refresh; }
    // The day-end button as now shown: the blue one while there is activity, else the grey one;
    // null without the right.
    core::KitButton* dayEndButton() const { return m_activity ? m_dayEndOpen : m_dayEndDone; }
    core::KitButton* incomeButton() const { return m_income; } // null without the right
    core::KitButton* expenseButton() const { return m_expense; }
    QWidget* branchSelector() const { return m_selector; } // null when none is shown
    QTableView* entriesTable() const { return m_entriesTable; }
    QTableView* historyTable() const { return m_historyTable; }
    QWidget* entriesEmpty() const { return m_entriesEmpty; }
    QWidget* historyEmpty() const { return m_historyEmpty; }
    // Whether the row of today's entries offers "Sil" (a click on its icon asks to delete it).
    bool offersDelete(int row) const;

    QCoro::Task<> initAccountingBranchFilter();
    QCoro::Task<> loadAccountingOverview();
    QCoro::Task<> showAccountingEntryDialog(AccountingEntryKind kind);
    QCoro::Task<> confirmDeleteAccountingEntry(QVariantMap row);
    QCoro::Task<> closeDayEnd();
    // A choice of the branch selector.
    void changeBranchScope(bool allBranches, std::optional<qint64> branchId);

signals:
    void loaded();
    void actionFinished(); // an entry, delete or day-end came back while the screen was open

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> followBranchChange();
    void buildLists();
    void render();
    void renderEntries();
    void renderHistory();
    void placePageScrollBar();
    void placeCards();
    void rebuildSelector();
    bool may(const QString& key) const;

    AccountingScreenServices m_services;
    QVariantMap m_user;
    auth::PermissionSet m_permissions;

    bool m_loading = true;
    CashBankPosition m_position;
    QList<QVariantMap> m_entries;
    QList<QVariantMap> m_history;
    bool m_activity = true;
    bool m_allBranches = true;
    std::optional<qint64> m_selectedBranch;
    QList<AccountingBranch> m_branches;
    quint64 m_loadGeneration = 0;
    quint64 m_branchGeneration = 0;

    QStackedWidget* m_pages = nullptr;
    QWidget* m_spinnerCover = nullptr; // over the page while it loads
    QWidget* m_selectorSlot = nullptr;
    QWidget* m_selector = nullptr;
    QWidget* m_cards = nullptr;
    QBoxLayout* m_cardsLayout = nullptr;
    core::SummaryCard* m_cashCard = nullptr;
    core::SummaryCard* m_bankCard = nullptr;
    QLabel* m_positionError = nullptr;
    core::KitButton* m_refresh = nullptr;
    core::KitButton* m_dayEndOpen = nullptr;
    core::KitButton* m_dayEndDone = nullptr;
    core::KitButton* m_income = nullptr;
    core::KitButton* m_expense = nullptr;
    QWidget* m_entriesStack = nullptr;
    QWidget* m_entriesEmpty = nullptr;
    QTableView* m_entriesTable = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr; // the scrolled page
    QBoxLayout* m_contentColumn = nullptr;
    AccountingEntriesModel* m_entriesModel = nullptr; // null until the lists are made
    QWidget* m_historyStack = nullptr;
    QWidget* m_historyEmpty = nullptr;
    QTableView* m_historyTable = nullptr;
    DayEndHistoryModel* m_historyModel = nullptr;
};

} // namespace tarvo::cashregister::ui
