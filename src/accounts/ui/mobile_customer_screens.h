#pragma once

#include "accounts/account_table_row.h"
#include "accounts/customer_records.h"
#include "accounts/ui/customer_screen_services.h"
#include "accounts/ui/customers_screen.h"
#include "core/ui/bottom_sheet_dialog.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tarvo::core {
class AmountSummaryStrip;
class CustomerListRow;
class EmptyStateView;
class HeaderActionButton;
class KitButton;
class KitLabel;
class MobilePageScaffold;
} // namespace tarvo::core

namespace tarvo::accounts::ui {

// The phone rights of the customer pages: hasPermission of the signed-in user, or an administrator.
CustomerRights mobileCustomerRights(const CustomerScreenServices& services, const QVariantMap& user);

// The sum the phone list shows over the rows that match the query.
double mobileCustomerListTotal(const QList<AccountTableRow>& rows, const QString& query);

// "Yeni Müşteri": the phone's new-customer sheet. "Kaydet" closes it only with acceptable fields.
class NewCustomerSheet : public core::BottomSheetDialog {
    Q_OBJECT
public:
    explicit NewCustomerSheet(QWidget* parent = nullptr);

    const std::optional<CustomerFormInput>& input() const { return m_input; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* phoneField() const { return m_phone; }
    QPlainTextEdit* addressField() const { return m_address; }
    QPlainTextEdit* noteField() const { return m_note; }
    QCheckBox* corporateSwitch() const { return m_corporate; }
    core::KitLabel* taxNumberLabel() const { return m_taxNumberLabel; }
    QLineEdit* taxNumberField() const { return m_taxNumber; }
    QLineEdit* taxOfficeField() const { return m_taxOffice; }
    core::KitLabel* errorLabel() const { return m_error; }
    core::KitButton* saveButton() const { return m_save; }
    core::KitButton* cancelButton() const { return m_cancel; }

    void save();

private:
    std::optional<CustomerFormInput> m_input;
    QLineEdit* m_name;
    QLineEdit* m_phone;
    QPlainTextEdit* m_address;
    QPlainTextEdit* m_note;
    QCheckBox* m_corporate;
    core::KitLabel* m_taxNumberLabel;
    QLineEdit* m_taxNumber;
    QWidget* m_officeBlock;
    QLineEdit* m_taxOffice;
    core::KitLabel* m_error;
    core::KitButton* m_save;
    core::KitButton* m_cancel;
};

// The page of one customer on the phone: totals, the details with their save, the debt and
// collection entry, the movements, the statement and the delete. Saved details and movements are
// sent on to the main register without waiting. It ends with finished(true) after a delete and
// finished(false) when left by its back arrow.
class MobileCustomerDetailScreen : public QWidget {
    Q_OBJECT
public:
    MobileCustomerDetailScreen(CustomerScreenServices services, QVariantMap user, qint64 customerId, AccountTableRow row,
        QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    const std::optional<QVariantMap>& customer() const { return m_customer; }
    const QList<QVariantMap>& movements() const { return m_movements; }
    QString entryType() const { return m_entryType; }
    const CustomerRights& rights() const { return m_rights; }
    CustomerMovementTotals totals() const;

    core::MobilePageScaffold* scaffold() const { return m_scaffold; }
    core::HeaderActionButton* statementButton() const { return m_statement; } // null without the see-debts right
    core::HeaderActionButton* deleteButton() const { return m_delete; } // null without the edit right
    core::KitLabel* headerFigure() const { return m_figure; }
    core::AmountSummaryStrip* summary() const { return m_summary; }
    core::KitLabel* missingLabel() const { return m_missing; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* phoneField() const { return m_phone; }
    QPlainTextEdit* addressField() const { return m_address; }
    QCheckBox* corporateSwitch() const { return m_corporate; } // null without the edit right
    QLineEdit* taxNumberField() const { return m_taxNumber; }
    QLineEdit* taxOfficeField() const { return m_taxOffice; }
    QPlainTextEdit* noteField() const { return m_note; }
    core::KitButton* saveInfoButton() const { return m_saveInfo; } // null without the edit right
    QWidget* entryCard() const { return m_entryCard; } // null without the entry
    QComboBox* entryTypeBox() const { return m_entryBox; }
    QLineEdit* amountField() const { return m_amount; }
    QLineEdit* descriptionField() const { return m_description; }
    core::KitButton* entryButton() const { return m_entry; }
    QList<QWidget*> movementCards() const;
    core::KitLabel* noMovementLabel() const { return m_noMovement; }

    void setEntryType(const QString& type);
    QCoro::Task<> loadCustomerDetail();
    QCoro::Task<> enterMobileCustomerMovement();
    QCoro::Task<> saveMobileCustomerInfo();
    QCoro::Task<> deleteMobileCustomer();
    QCoro::Task<> printMobileCustomerStatement();

signals:
    void loaded();
    void actionFinished();
    void finished(bool deleted);

private:
    void render();
    void renderMovements();
    void applyCorporate();
    void refreshButtons();

    CustomerScreenServices m_services;
    QVariantMap m_user;
    qint64 m_customerId;
    AccountTableRow m_row;
    CustomerRights m_rights;
    bool m_loading = true;
    bool m_busy = false;
    bool m_isCorporate = false;
    QString m_entryType = QStringLiteral("BORC");
    std::optional<QVariantMap> m_customer;
    QList<QVariantMap> m_movements;

    core::MobilePageScaffold* m_scaffold = nullptr;
    core::HeaderActionButton* m_statement = nullptr;
    core::HeaderActionButton* m_delete = nullptr;
    core::KitLabel* m_figure = nullptr;
    QStackedWidget* m_states = nullptr;
    core::KitLabel* m_missing = nullptr;
    core::AmountSummaryStrip* m_summary = nullptr;
    QVBoxLayout* m_summarySlot = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_phone = nullptr;
    QPlainTextEdit* m_address = nullptr;
    QCheckBox* m_corporate = nullptr;
    core::KitLabel* m_taxNumberLabel = nullptr;
    QLineEdit* m_taxNumber = nullptr;
    QWidget* m_officeBlock = nullptr;
    QLineEdit* m_taxOffice = nullptr;
    QPlainTextEdit* m_note = nullptr;
    core::KitButton* m_saveInfo = nullptr;
    QWidget* m_entryCard = nullptr;
    QComboBox* m_entryBox = nullptr;
    QLineEdit* m_amount = nullptr;
    QLineEdit* m_description = nullptr;
    core::KitButton* m_entry = nullptr;
    QWidget* m_movementList = nullptr;
    QVBoxLayout* m_movementLayout = nullptr;
    core::KitLabel* m_noMovement = nullptr;
};

// The phone customer list: search, the customers with what is still open on them, the add sheet and
// the customer page.
class MobileCustomersScreen : public QWidget {
    Q_OBJECT
public:
    MobileCustomersScreen(CustomerScreenServices services, QVariantMap user, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const QList<AccountTableRow>& rows() const { return m_rows; }
    const QString& searchText() const { return m_search; }
    QList<AccountTableRow> matchingRows() const;
    const CustomerRights& rights() const { return m_rights; }

    core::MobilePageScaffold* scaffold() const { return m_scaffold; }
    core::KitLabel* headerFigure() const { return m_figure; } // null without the see-debts right
    core::HeaderActionButton* searchButton() const { return m_searchButton; }
    core::HeaderActionButton* addButton() const { return m_add; } // null without the add right
    // The empty state shown now: "Arama sonucu bulunamadı." while a search is set, else the invitation.
    core::EmptyStateView* emptyView() const;
    QList<core::CustomerListRow*> listRows() const;
    MobileCustomerDetailScreen* openDetail() const;

    void setSearchText(const QString& text);
    QCoro::Task<> loadCustomerAccountSummaries();
    QCoro::Task<> openMobileCustomerDetail(AccountTableRow row);
    QCoro::Task<> addMobileCustomer();
    QCoro::Task<> showCustomerSearchSheet();

signals:
    void loaded();
    void actionFinished();
    void detailClosed(bool deleted);

private:
    void render();
    void appendRows();

    CustomerScreenServices m_services;
    QVariantMap m_user;
    CustomerRights m_rights;
    bool m_loading = true;
    quint64 m_loadGeneration = 0;
    QString m_search;
    QList<AccountTableRow> m_rows;
    QList<qsizetype> m_matching;
    int m_shownRows = 0;

    QStackedWidget* m_navigation = nullptr;
    core::MobilePageScaffold* m_scaffold = nullptr;
    core::KitLabel* m_figure = nullptr;
    core::HeaderActionButton* m_searchButton = nullptr;
    core::HeaderActionButton* m_add = nullptr;
    QStackedWidget* m_states = nullptr;
    core::EmptyStateView* m_noCustomer = nullptr;
    core::EmptyStateView* m_noMatch = nullptr;
    QScrollArea* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QPointer<MobileCustomerDetailScreen> m_detail;
};

} // namespace tarvo::accounts::ui
