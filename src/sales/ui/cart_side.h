#pragma once

#include "sales/cart.h"
#include "sales/ui/cart_line_rows.h"
#include "sales/ui/sales_screen_actions.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QResizeEvent;
class QStackedWidget;
class QVBoxLayout;

namespace tarvo::core {
class FlowLayout;
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::sales {
class SalesScreenState;
}

namespace tarvo::sales::ui {

class CartLineTileDelegate;

// One of the eight cart pages: the rows of its cart, or the empty-cart notice.
class CartPage : public QWidget {
    Q_OBJECT
public:
    CartPage(int index, CartLineTileDelegate* delegate, QWidget* parent = nullptr);

    int index() const { return m_index; }
    // Draws the rows; selected is the cart's selected line while this is the active cart.
    void setRows(QList<CartDisplayRow> rows, const std::optional<QString>& selected, bool active);
    CartLineModel* model() const { return m_model; }
    QListView* view() const { return m_view; }
    bool showsEmptyNotice() const;
    QString emptyHint() const; // the line under "Sepetiniz boş"

private:
    int m_index;
    QStackedWidget* m_stack;
    core::KitLabel* m_emptyHint;
    QListView* m_view;
    CartLineModel* m_model;
};

// The right (or lower) side of the sales screen: the active cart's header with the collection summary,
// the tabs of the eight carts, the adjustment buttons, the cart pages, the transaction details and the
// payment block. It draws the screen state and changes it only through the state's operations.
class CartSide : public QWidget {
    Q_OBJECT
public:
    CartSide(SalesScreenState& state, const SalesScreenActions& actions, QWidget* parent = nullptr);

    // Redraws from the state; rows are rebuilt only for carts that changed.
    void refresh();
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    // Brings the active cart's page and tab in view.
    void showActiveCart(int index);

    CartPage* page(int index) const { return m_pages.at(std::size_t(index)); }
    QStackedWidget* pages() const { return m_pageStack; }
    QAbstractButton* tab(int index) const;
    QLineEdit* paidField() const { return m_paidField; }
    QLineEdit* saleNoteField() const { return m_noteField; }
    QLineEdit* phoneField() const { return m_phoneField; }
    QWidget* adjustmentsBar() const { return m_adjustments; }
    QWidget* paymentBlock() const { return m_paymentBlock; }

    // The side takes the height the screen gives it.
    bool hasHeightForWidth() const override { return false; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildTabStrip();
    QWidget* buildAdjustments();
    QWidget* buildDetails();
    QWidget* buildCheckout();
    void refreshHeader();
    void refreshTabs();
    void refreshAdjustments();
    void refreshPages();
    void refreshDetails();
    void refreshCheckout();
    void placeSummary();
    // Every row action on another cart's page first makes that cart the active one.
    void onRowAction(int page, const QString& key, const std::function<void(const QString&)>& action);

    SalesScreenState& m_state;
    const SalesScreenActions& m_actions;
    bool m_compact = false;

    // Header and summary.
    QFrame* m_header = nullptr;
    QHBoxLayout* m_headerRow = nullptr;
    QVBoxLayout* m_headerColumn = nullptr;
    core::KitLabel* m_title = nullptr;
    core::KitLabel* m_itemCount = nullptr;
    QFrame* m_summary = nullptr;
    core::KitLabel* m_due = nullptr;
    QLineEdit* m_paidField = nullptr;
    core::KitLabel* m_remaining = nullptr;
    core::KitLabel* m_change = nullptr;

    // Tabs and pages.
    QScrollArea* m_tabScroll = nullptr;
    QList<QAbstractButton*> m_tabs;
    QStackedWidget* m_pageStack = nullptr;
    std::array<CartPage*, 8> m_pages {};
    struct DrawnPage {
        Cart cart;
        const void* catalogue = nullptr;
        qsizetype catalogueSize = -1;
        qsizetype campaignCount = -1;
        bool active = false;
        bool drawn = false;
    };
    std::array<DrawnPage, 8> m_drawn;

    // Adjustments.
    QWidget* m_adjustments = nullptr;
    core::KitButton* m_basketDiscount = nullptr;
    core::KitButton* m_lineDiscount = nullptr;
    core::KitButton* m_changePrice = nullptr;
    core::KitButton* m_serviceCharge = nullptr;

    // Details.
    core::KitLabel* m_detailsSubtitle = nullptr;
    QWidget* m_detailIndicators = nullptr;
    QLabel* m_noteIndicator = nullptr;
    QLabel* m_phoneIndicator = nullptr;
    QLabel* m_customerIndicator = nullptr;
    QLabel* m_expandArrow = nullptr;
    QWidget* m_detailsBody = nullptr;
    QLineEdit* m_dateBox = nullptr;
    QLineEdit* m_staffBox = nullptr;
    QLineEdit* m_noteField = nullptr;
    QLineEdit* m_phoneField = nullptr;
    QWidget* m_customerBox = nullptr;
    QComboBox* m_customerCombo = nullptr;
    QList<QVariantMap> m_drawnCustomers;
    QCheckBox* m_autoPrint = nullptr;
    core::KitLabel* m_serviceAmount = nullptr;

    // Checkout.
    core::KitLabel* m_campaignLine = nullptr;
    core::KitLabel* m_basketLine = nullptr;
    core::KitLabel* m_serviceLine = nullptr;
    QWidget* m_paymentBlock = nullptr;
    QGraphicsOpacityEffect* m_paymentDim = nullptr;
    core::KitLabel* m_noShift = nullptr;
    core::KitButton* m_cash = nullptr;
    core::KitButton* m_card = nullptr;
    core::KitButton* m_split = nullptr;
    core::KitButton* m_splitBill = nullptr;
    core::KitButton* m_onAccount = nullptr;
};

} // namespace tarvo::sales::ui
