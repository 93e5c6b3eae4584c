#pragma once

#include "branches/franchise_operations.h"
#include "branches/ui/branch_screen_services.h"

#include <QCoroTask>
#include <QList>
#include <QVariantList>
#include <QWidget>

class QVBoxLayout;

namespace tarvo::core {
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::branches::ui {

// The three workbooks of the franchise summary, as rows.
struct FranchiseWorkbooks {
    QList<QVariantList> summary; // "Sube_Ciro"
    QList<QVariantList> topProducts; // "Top_Urunler"; none: no file
    QList<QVariantList> transfers; // "Transferler"; none: no file
};
// Every branch is one summary row, with its register's state when its figure came from there; the
// network's registers that stand for no branch here follow.
FranchiseWorkbooks franchiseWorkbookRows(const BranchPanelFigures& figures, const BranchService& branches);

// "Franchise Paneli" of the desktop: today's revenue of every branch, today's best sellers of all
// branches and the stock transfers, with a new transfer, the approval of a pending one and the summary
// workbooks.
class FranchisePanel : public QWidget {
    Q_OBJECT
public:
    explicit FranchisePanel(BranchScreenServices services, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isExporting() const { return m_exporting; }
    const BranchPanelFigures& figures() const { return m_figures; }
    core::KitButton* backButton() const { return m_back; }
    core::KitButton* excelButton() const { return m_excel; }
    core::KitButton* transferButton() const { return m_transfer; }
    // The texts of the section lines, top to bottom, and the approve buttons of the transfer lines.
    QStringList sectionTexts() const;
    QList<core::KitButton*> approveButtons() const;

    QCoro::Task<> load();
    QCoro::Task<> exportExcel();
    QCoro::Task<> newTransfer();
    QCoro::Task<> approve(qint64 transferId);

signals:
    void backRequested();

private:
    void redraw();
    void updateButtons();

    BranchScreenServices m_services;
    bool m_loading = true;
    bool m_exporting = false;
    BranchPanelFigures m_figures;
    core::KitButton* m_back = nullptr;
    core::KitButton* m_excel = nullptr;
    core::KitButton* m_transfer = nullptr;
    QWidget* m_excelSpinner = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_body = nullptr;
    QList<core::KitButton*> m_approveButtons;
};

} // namespace tarvo::branches::ui
