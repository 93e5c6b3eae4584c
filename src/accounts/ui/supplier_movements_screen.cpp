/*
 * Loads supplier movements and shows them in a table that cannot be edited, swapping between a
 * spinner, the table and a text for an empty list. The constructor builds these three pages, draws
 * the loading state and starts the first load; the refresh button starts the same load again.
 * reloadSupplierMovements() stores the awaited rows and the loading flag, and render() turns those
 * two members into the visible page. A change to either member therefore needs a render() call
 * after it.
 */
#include "accounts/ui/supplier_movements_screen.h"

#include "accounts/purchase_entry.h"
#include "accounts/supplier_service.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/theme_data.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"

#include <QCoroFuture>
#include <QHeaderView>
#include <QPointer>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo::accounts::ui {

namespace {

// Red goes to the amount of a purchase and green to the amount of any other movement. The green is
// also the ink of the non-purchase badge, so changing it alters two columns.
const QColor kMovementRed(0xD3, 0x2F, 0x2F);
const QColor kMovementGreen(0x38, 0x8E, 0x3C);
const QColor kBadgeOrangeInk(0xE6, 0x51, 0x00);
const QColor kBadgeOrangeFill(0xFF, 0xF3, 0xE0);
const QColor kBadgeGreenFill(0xE8, 0xF5, 0xE9);

} // namespace

SupplierMovementsScreen::SupplierMovementsScreen(SupplierScreenServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    auto* column = core::makeColumn(this, 12);
    column->setContentsMargins(16, 16, 16, 16);
    auto* header = core::makeRow(10);
    header->addWidget(core::makeLabel(QStringLiteral("Tüm Tedarikçi Hareketleri"), 18, 800, core::colors::headingInk, 1, this), 1);
    m_refresh = new QToolButton(this);
    m_refresh->setIcon(core::KitIcon::named(QStringLiteral("refresh")).icon(20, core::colors::primaryBlue));
    m_refresh->setIconSize(QSize(20, 20));
    m_refresh->setAutoRaise(true);
    m_refresh->setToolTip(QStringLiteral("Yenile"));
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { reloadSupplierMovements(); });
    header->addWidget(m_refresh);
    column->addLayout(header);

    // The order of addWidget calls is a contract with render(): spinner is page 0, the table card
    // page 1 and the empty text page 2. A page inserted between them would shift the numbers used
    // there.
    m_states = new QStackedWidget(this);
    m_states->addWidget(core::centredSpinner(m_states));
    auto* card = new core::DecoratedBox(core::cardDecoration(), m_states);
    card->setContentsMargins(8, 8, 8, 8);
    m_table = new QTableWidget(0, 5, card);
    m_table->setHorizontalHeaderLabels(
        { QStringLiteral("Tarih"), QStringLiteral("Tedarikçi"), QStringLiteral("Tür"), QStringLiteral("Tutar"), QStringLiteral("Not") });
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
    m_table->setColumnWidth(0, 140);
    m_table->setColumnWidth(1, 200);
    m_table->setColumnWidth(2, 130);
    m_table->setColumnWidth(3, 130);
    core::makeColumn(card)->addWidget(m_table);
    m_states->addWidget(card);
    m_empty = core::makeLabel(QStringLiteral("Henüz hareket kaydı yok"), 15, 500, core::colors::slateText, 1, m_states);
    m_empty->setAlignment(Qt::AlignCenter);
    m_states->addWidget(m_empty);
    column->addWidget(m_states, 1);
    // m_loading is still true here, so this call selects the spinner and does not touch the table.
    render();
    // The task is not awaited. It runs up to its first suspension inside the constructor and
    // continues from the event loop, so callers learn of the end through loaded().
    reloadSupplierMovements();
}

QCoro::Task<> SupplierMovementsScreen::reloadSupplierMovements()
{
    // The screen can be destroyed while the query runs. The guarded pointer is null then, and the
    // coroutine returns before it touches a member.
    QPointer<SupplierMovementsScreen> self(this);
    m_loading = true;
    render();
    auto listing = m_services.cari.suppliers->listAllSupplierTransactions(kRowLimit);
    QList<QVariantMap> rows = co_await listing;
    if (!self)
        co_return;
    // Rows and flag are both set before render() because it reads both; loaded() comes last so
    // that listeners find the table already filled.
    m_rows = std::move(rows);
    m_loading = false;
    render();
    emit loaded();
}

void SupplierMovementsScreen::render()
{
    if (m_loading) {
        m_states->setCurrentIndex(0);
        return;
    }
    // Old contents go before the row count changes, so going from 10 rows to 3 leaves no cell of
    // the earlier list behind.
    m_table->clearContents();
    m_table->setRowCount(int(m_rows.size()));
    QFont bold = m_table->font();
    for (int r = 0; r < m_rows.size(); ++r) {
        const QVariantMap& row = m_rows.at(r);
        const QVariant type = row.value(QStringLiteral("type"));
        // This one test picks the badge colours, the sign and the amount colour, which keeps them
        // in step: a purchase of 50 gets an orange badge and a red figure with "+", any other type
        // a green badge and a green figure with "-".
        const bool purchase = isSupplierPurchaseType(type);
        m_table->setItem(r, 0, new QTableWidgetItem(supplierMovementTime(row.value(QStringLiteral("created_at")))));
        const QVariant supplier = row.value(QStringLiteral("supplier_name"));
        auto* name = new QTableWidgetItem(supplier.isNull() ? QString() : supplier.toString());
        bold.setWeight(QFont::DemiBold);
        name->setFont(bold);
        m_table->setItem(r, 1, name);
        auto* badgeCell = new QWidget(m_table);
        auto* badgeLine = core::makeRow(badgeCell);
        badgeLine->setContentsMargins(4, 2, 4, 2);
        auto* badge = new core::DecoratedBox({ purchase ? kBadgeOrangeFill : kBadgeGreenFill, 8, {}, 0, {} }, badgeCell);
        badge->setContentsMargins(8, 2, 8, 2);
        auto* badgeText = core::makeLabel(supplierMovementKind(type), 12, 600, purchase ? kBadgeOrangeInk : kMovementGreen, 1, badge);
        badgeText->setObjectName(QStringLiteral("supplierMovementKind"));
        core::makeRow(badge)->addWidget(badgeText);
        badgeLine->addWidget(badge);
        badgeLine->addStretch(1);
        m_table->setCellWidget(r, 2, badgeCell);
        // The badge is a cell widget, which the item API does not return. This item without text
        // sits under it and carries the same kind in Qt::UserRole for code that reads the table
        // through its items.
        auto* kindItem = new QTableWidgetItem;
        kindItem->setData(Qt::UserRole, supplierMovementKind(type));
        m_table->setItem(r, 2, kindItem);
        const double amount = core::parseDoubleLoose(row.value(QStringLiteral("amount")));
        auto* figure = new QTableWidgetItem((purchase ? QStringLiteral("+") : QStringLiteral("-")) + core::formatLiraPlain(amount));
        bold.setWeight(QFont::Bold);
        figure->setFont(bold);
        figure->setForeground(purchase ? kMovementRed : kMovementGreen);
        m_table->setItem(r, 3, figure);
        const QVariant note = row.value(QStringLiteral("note"));
        // A null note becomes a dash, while a null supplier name above becomes an empty cell.
        m_table->setItem(r, 4, new QTableWidgetItem(note.isNull() ? QStringLiteral("—") : note.toString()));
    }
    m_states->setCurrentIndex(m_rows.isEmpty() ? 2 : 1);
}

} // namespace tarvo::accounts::ui
