#pragma once

#include "accounts/account_table_row.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableWidget;
class QToolButton;

namespace tarvo::core {
class BusySpinner;
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::accounts::ui {

// Which accounts a table lists; it chooses every text of the table.
enum class CariTableVariant { customer, supplier };

// What the parent screen gives the table. The actions that are empty leave their buttons out.
struct PaginatedAccountTableInputs {
    QList<AccountTableRow> rows; // all accounts of the kind, in the parent's order
    bool loading = false; // only a progress circle while true
    bool showAmounts = true; // false: every amount reads "—" and there is no banner
    CariTableVariant kind = CariTableVariant::customer;
    std::function<void(const AccountTableRow&)> onDetail;
    std::function<void(const AccountTableRow&)> onEdit;
    std::function<void(const AccountTableRow&)> onDelete;
    std::function<void()> onAdd;
    QString searchText; // kept by the parent
    std::function<void(const QString&)> onSearchChanged; // the search fields are shown only when given
    QList<int> pageSizes { 10, 25, 50, 100 };
};

// The paged table of customer or supplier accounts with what is still open on them: a bar with the
// add button and the search, the banner of the total still open over all matching rows, the title,
// the page size, the table with its row actions and the pager. It filters, pages and totals what it
// is given and calls the actions; it never changes the rows. Searching is Turkish-case-insensitive,
// field by field (name, phone, tax number).
class PaginatedAccountTable : public QWidget {
    Q_OBJECT
public:
    explicit PaginatedAccountTable(QWidget* parent = nullptr);

    // Takes new inputs: a new search text from the parent replaces the field's text, and a page past
    // the end of the rows falls back to the last page.
    void setInputs(PaginatedAccountTableInputs inputs);
    const PaginatedAccountTableInputs& inputs() const { return m_inputs; }

    QList<AccountTableRow> filteredRows() const;
    int rowsPerPage() const { return m_rowsPerPage; }
    int pageIndex() const { return m_pageIndex; }
    int pageCount() const;
    double totalStillOpen() const { return m_totalOpen; }

    // The parts, for tests and the screens around the table.
    QTableWidget* table() const { return m_table; }
    core::KitLabel* titleLabel() const { return m_title; }
    QLabel* banner() const { return m_banner; }
    core::KitLabel* emptyLabel() const { return m_empty; }
    core::KitLabel* footerLabel() const { return m_footerText; }
    core::KitLabel* pageLabel() const { return m_pageText; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QComboBox* pageSizeBox() const { return m_pageSize; }
    QLineEdit* searchField() const { return m_searchField; }
    QLineEdit* compactSearchField() const { return m_compactSearch; }
    core::KitButton* addButton() const { return m_add; }
    QWidget* footer() const { return m_footer; }
    // The row's action buttons on the current page (null when the action is not given).
    QToolButton* detailButton(int pageRow) const;
    QToolButton* editButton(int pageRow) const;
    QToolButton* deleteButton(int pageRow) const;

    // What a row shows as still open: for customers the remaining amount, else a positive balance;
    // for suppliers the remaining amount, else minus a negative balance.
    static double remainingFigure(const AccountTableRow& row, CariTableVariant kind);

private:
    void refilter();
    void render();
    void followActionSet();
    void prepareRowsWhileLoading();
    void prepareSomeRows();
    void setPage(int index);
    void submitSearch();
    const AccountTableRow& filteredAt(qsizetype index) const { return m_inputs.rows.at(m_filtered.at(index)); }
    const AccountTableRow* rowShownAt(int pageRow) const;
    QWidget* makeRowActions(int pageRow);

    PaginatedAccountTableInputs m_inputs;
    QList<qsizetype> m_filtered; // indexes into m_inputs.rows
    // The search key of each of m_inputs.rows (lower-cased name, phone and tax number joined by a character
    // no search can hold) when some row came without its own; made again only when other rows are given.
    QList<QString> m_rowKeys;
    double m_totalOpen = 0;
    int m_rowsPerPage = 25;
    int m_pageIndex = 0;
    // Which row buttons the page's action cells hold; they are made again when this changes.
    struct ActionSet {
        bool edit = false;
        bool remove = false;
        bool operator==(const ActionSet&) const = default;
    };
    ActionSet m_actionSet;
    bool m_preparing = false; // a slice of row buttons is due in a later turn of the event loop
    std::optional<CariTableVariant> m_textsKind; // the kind the texts and the banner's style were set for

    QStackedWidget* m_states = nullptr;
    core::BusySpinner* m_spinner = nullptr;
    QWidget* m_topBar = nullptr;
    core::KitButton* m_add = nullptr;
    QLineEdit* m_searchField = nullptr;
    core::KitButton* m_searchButton = nullptr;
    QLabel* m_banner = nullptr;
    core::KitLabel* m_title = nullptr;
    QLineEdit* m_compactSearch = nullptr;
    QComboBox* m_pageSize = nullptr;
    QStackedWidget* m_body = nullptr;
    QTableWidget* m_table = nullptr;
    core::KitLabel* m_empty = nullptr;
    QWidget* m_footer = nullptr;
    core::KitLabel* m_footerText = nullptr;
    core::KitLabel* m_pageText = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
};

} // namespace tarvo::accounts::ui
