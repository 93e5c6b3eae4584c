#pragma once

#include "core/report_date_range.h"
#include "core/ui/bottom_sheet_dialog.h"
#include "register/accounting_entry_kind.h"
#include "register/accounting_store.h"
#include "reports/branch_scope.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace tarvo::platform {
class Clock;
}

namespace tarvo::core {
class AmountSummaryStrip;
class DateRangeBar;
class EmptyStateView;
class HeaderActionButton;
class KitButton;
class MobilePageScaffold;
} // namespace tarvo::core

namespace tarvo::cashregister {
class AccountingOperations;
class AccountingService;
} // namespace tarvo::cashregister

namespace tarvo::cashregister::ui {

// Picks a new start or end of a report range over the screen; nothing when the picker was cancelled.
using ReportRangePick = std::function<QCoro::Task<std::optional<core::ReportDateRange>>(
    QWidget* screen, core::ReportDateRange range)>;

// What the income and expense pages work with. The pointers must outlive every page made with them.
struct IncomeExpenseScreenServices {
    AccountingService* accounting = nullptr;
    AccountingOperations* operations = nullptr;
    const platform::Clock* clock = nullptr;
    reports::ReportBranchSources branchSources;
    // The session-bound test of one right; empty: never granted.
    std::function<bool(const QVariantMap& user, const QString& module, const QString& key)> hasPermission;
    ReportRangePick pickStart;
    ReportRangePick pickEnd;
};

// The sums of the page: cash (KASA), card (BANKA) and their total; other methods count in neither.
struct IncomeExpenseSums {
    double cash = 0;
    double card = 0;
    double total() const { return cash + card; }
};
IncomeExpenseSums incomeExpenseSums(const QList<AccountingEntryLine>& rows);

// The journal rows of the page, one line each.
class IncomeExpenseListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { titleRole = Qt::UserRole + 1, methodRole, timeRole, amountRole };

    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<AccountingEntryLine> rows);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<AccountingEntryLine> m_rows;
};

// The add sheet of the page: title, amount and payment type. "Kaydet" writes through the
// operations and closes the sheet only after a stored row; on a failure the sheet stays as typed.
class IncomeExpenseSheet : public core::BottomSheetDialog {
    Q_OBJECT
public:
    IncomeExpenseSheet(AccountingEntryKind kind, AccountingOperations& operations, QWidget* parent = nullptr);

    QLineEdit* titleEdit() const { return m_title; }
    QLineEdit* amountEdit() const { return m_amount; }
    QComboBox* methodBox() const { return m_method; }
    core::KitButton* saveButton() const { return m_save; }
    QLabel* errorLine() const { return m_error; }
    bool isSaving() const { return m_saving; }

    QCoro::Task<> saveIncomeExpenseEntry();

signals:
    void saveFinished(); // a save came back while the sheet was open

private:
    AccountingEntryKind m_kind;
    AccountingOperations* m_operations;
    bool m_saving = false;
    QLineEdit* m_title;
    QLineEdit* m_amount;
    QComboBox* m_method;
    core::KitButton* m_save;
    QLabel* m_error;
};

// "Gelirler" / "Giderler" of the phone layout: the entries of one kind over a date range, their
// cash, card and total sums, and an add sheet for users who may add.
class IncomeExpenseScreen : public QWidget {
    Q_OBJECT
public:
    IncomeExpenseScreen(IncomeExpenseScreenServices services, QVariantMap user, AccountingEntryKind kind,
        QWidget* parent = nullptr);
    ~IncomeExpenseScreen() override;

    bool isLoading() const { return m_loading; }
    bool mayAdd() const { return m_mayAdd; }
    const core::ReportDateRange& range() const { return m_range; }
    const QList<AccountingEntryLine>& rows() const { return m_rows; }
    IncomeExpenseSums sums() const { return m_sums; }

    core::MobilePageScaffold* scaffold() const { return m_scaffold; }
    core::DateRangeBar* dateBar() const { return m_dateBar; }
    core::AmountSummaryStrip* summary() const { return m_summary; }
    core::HeaderActionButton* addAction() const { return m_addAction; } // null unless the user may add
    QListView* listView() const { return m_list; }
    IncomeExpenseListModel* model() const { return m_model; }
    core::EmptyStateView* emptyView() const { return m_empty; }

    QCoro::Task<> reloadIncomeExpenseList();
    QCoro::Task<> showAddIncomeExpenseSheet();
    QCoro::Task<> pickRangeStart();
    QCoro::Task<> pickRangeEnd();

signals:
    void loaded();

private:
    void render();
    void rebuildSummary();
    void rebuildEmptyView();

    IncomeExpenseScreenServices m_services;
    QVariantMap m_user;
    AccountingEntryKind m_kind;
    bool m_mayAdd = false;
    bool m_loading = false;
    core::ReportDateRange m_range;
    QList<AccountingEntryLine> m_rows;
    IncomeExpenseSums m_sums;
    quint64 m_loadGeneration = 0;

    core::MobilePageScaffold* m_scaffold = nullptr;
    core::DateRangeBar* m_dateBar = nullptr;
    QWidget* m_summaryCard = nullptr;
    core::AmountSummaryStrip* m_summary = nullptr;
    core::HeaderActionButton* m_addAction = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_spinnerPage = nullptr;
    QListView* m_list = nullptr;
    IncomeExpenseListModel* m_model = nullptr;
    QWidget* m_emptyPage = nullptr;
    core::EmptyStateView* m_empty = nullptr;
};

} // namespace tarvo::cashregister::ui
