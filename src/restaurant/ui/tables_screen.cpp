/*
 * Shows the restaurant's tables as a grid of coloured tiles and leads a tap to the payment or the
 * approval of an order. load() reads the tables and two lists of overviews, buildTableTiles()
 * joins them by table id, and redraw() chooses between spinner, empty page and grid. tapTable()
 * opens the checkout or the order review, and a settled or decided order leads back to load(). The
 * reads are coroutines that can overlap or outlive the screen, so m_generation and QPointer guards
 * decide whether a result may still be used. m_builtColumns links loading and drawing: 0 means the
 * grid must be rebuilt.
 */
#include "restaurant/ui/tables_screen.h"

#include "cloud/ui/data_flow_reload.h"
#include "cloud/ui/sync_indicator.h"
#include "core/money_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"
#include "core/ui/pull_to_refresh.h"
#include "core/ui/tap_area.h"
#include "platform/log.h"
#include "restaurant/qr_menu_settings.h"
#include "restaurant/table_order_service.h"
#include "restaurant/ui/table_checkout_screen.h"
#include "restaurant/ui/waiter_assignment_screen.h"
#include "core/ui/kit_widgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo::restaurant::ui {

namespace {

// The free state leaves the switch and takes the green below, as would a value outside the enum.
QColor stateColour(TableState state)
{
    switch (state) {
    case TableState::waitingForApproval:
        return kApprovalPurple;
    case TableState::waitingForPayment:
        return kPaymentOrange;
    case TableState::free:
        break;
    }
    return kFreeGreen;
}

// Word wrap makes a label's height depend on its width, which is what fitTileHeights() measures.
// Plain text keeps table names from being read as markup.
QLabel* tileLabel(const QString& text, const QString& style, QWidget* parent, const QString& name = {})
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    label->setWordWrap(true);
    core::keepTextRoom(label); // the dots of Ö and İ rise above the ascent
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

} // namespace

// A table can hold both an active and a pending overview. Approval wins for the colour and the
// status text, while buildTile() and tapTable() look at the active one first.
TableState TableTile::state() const
{
    if (pending)
        return TableState::waitingForApproval;
    if (active)
        return TableState::waitingForPayment;
    return TableState::free;
}

QString TableTile::statusText() const
{
    switch (state()) {
    case TableState::waitingForApproval:
        return QStringLiteral("Garson onayı bekliyor");
    case TableState::waitingForPayment:
        return QStringLiteral("Ödeme bekliyor");
    case TableState::free:
        break;
    }
    return QStringLiteral("Boş");
}

// Gives one tile for each table, in the order of the tables. The first matching overview is taken
// from each list, and from the full list only one that awaits approval. An overview whose table is
// not in the list gets no tile.
QList<TableTile> buildTableTiles(
    const QList<RestaurantTable>& tables, const QList<TableOverview>& active, const QList<TableOverview>& full)
{
    QList<TableTile> tiles;
    for (const RestaurantTable& table : tables) {
        TableTile tile;
        tile.table = table;
        for (const TableOverview& overview : active) {
            if (overview.tableId == table.id) {
                tile.active = overview;
                break;
            }
        }
        for (const TableOverview& overview : full) {
            if (overview.tableId == table.id && overview.awaitingApproval) {
                tile.pending = overview;
                break;
            }
        }
        tiles.append(tile);
    }
    return tiles;
}

// The limits are exclusive: a width of 700 still gives 2 columns and 701 gives 3, while 1100 gives
// 3 and 1101 gives 4.
int tableGridColumns(int width)
{
    if (width > 1100)
        return 4;
    if (width > 700)
        return 3;
    return 2;
}

TablesScreen::TablesScreen(RestaurantScreenServices services, QVariantMap user, bool asPage, QWidget* parent)
    : RestaurantPage(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
{
    setObjectName(QStringLiteral("tablesScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    TitleBar bar = makeTitleBar(QStringLiteral("Masalar"), asPage, this);
    // The bar may come without a back button, so the pointer is checked before it is connected.
    if (bar.back)
        connect(bar.back, &QToolButton::clicked, this, [this] { finish(false); });
    QToolButton* assignments = makeTitleAction(bar, QStringLiteral("person"), QStringLiteral("Garson atamaları"), QStringLiteral("tablesAssignments"));
    connect(assignments, &QToolButton::clicked, this, [this] {
        // The pointer is passed as a parameter and not captured: parameters are copied into the
        // coroutine frame, while captures would die with this temporary lambda at the first
        // suspension. The tables are loaded again whatever the assignment page returns.
        [](QPointer<TablesScreen> self) -> QCoro::Task<> {
            auto opening = openRestaurantPage(self, new WaiterAssignmentScreen(self->m_services));
            co_await opening;
            if (self)
                self->load();
        }(this);
    });
    QToolButton* kitchen = makeTitleAction(bar, QStringLiteral("kitchen"), QStringLiteral("Mutfak"), QStringLiteral("tablesKitchen"));
    connect(kitchen, &QToolButton::clicked, this, [this] {
        if (m_services.makeKitchenDisplay)
            openRestaurantPage(this, m_services.makeKitchenDisplay());
    });
    m_refresh = makeTitleAction(bar, QStringLiteral("refresh"), QStringLiteral("Yenile"), QStringLiteral("tablesRefresh"));
    connect(m_refresh, &QToolButton::clicked, this, [this] { load(); });
    column->addWidget(bar.bar);
    // Both are dereferenced below, so the strip is added only when both are set.
    if (m_services.syncSettings && m_services.syncState)
        column->addWidget(cloud::ui::makeSyncIndicatorStrip(
            *m_services.syncSettings, *m_services.syncState, QMargins(16, 12, 16, 0), this, m_services.openParkedEvents));

    m_body = new QStackedWidget(this);
    m_loadingPage = new QWidget(m_body);
    auto* loadingColumn = new QVBoxLayout(m_loadingPage);
    loadingColumn->addStretch();
    loadingColumn->addWidget(new core::BusySpinner(36, 3.5, kAccentBlue, m_loadingPage), 0, Qt::AlignHCenter);
    loadingColumn->addStretch();
    m_body->addWidget(m_loadingPage);
    m_emptyPage = new core::InfoPlaceholder(core::KitIcon::named(QStringLiteral("table")), QStringLiteral("Henüz masa tanımlanmamış"),
        QStringLiteral("Restoran → QR Menü bölümünden masa ekleyin ve menüyü yayınlayın."), m_body);
    m_emptyPage->setObjectName(QStringLiteral("tablesEmpty"));
    m_body->addWidget(m_emptyPage);
    m_gridPage = new QScrollArea(m_body);
    m_gridPage->setObjectName(QStringLiteral("tablesGrid"));
    m_gridPage->setWidgetResizable(true);
    m_gridPage->setFrameShape(QFrame::NoFrame);
    m_grid = new QWidget(m_gridPage);
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(16, 16, 16, 16);
    m_gridLayout->setSpacing(12);
    m_gridPage->setWidget(m_grid);
    new core::PullToRefresh(m_gridPage, [this] { load(); });
    m_body->addWidget(m_gridPage);
    column->addWidget(m_body, 1);

    // The feed may apply a burst of orders, each ending with a notification: one load follows them.
    auto* reload = new cloud::ui::DataFlowReload(this, [this] { load(); });
    connect(m_services.tableOrders, &TableOrderService::changed, reload, &cloud::ui::DataFlowReload::request);
    redraw();
    load();
}

// Several loads can run at once, from the refresh button, a pull, a change of orders or a return
// from another page. Each takes a new number, and after its last read only the newest goes on. If
// load 1 ends after load 2 has started, it returns without touching the tiles or m_loading, and
// load 2 ends the loading state itself.
QCoro::Task<> TablesScreen::load()
{
    QPointer self(this);
    const int generation = ++m_generation;
    m_loading = true;
    // Disables the refresh button. Tiles from an earlier load stay visible; the spinner page
    // appears only while there are none.
    redraw();
    auto readingTables = m_services.qrMenu->loadTables();
    const std::optional<QList<RestaurantTable>> tables = co_await readingTables;
    if (!self)
        co_return;
    auto readingActive = m_services.tableOrders->listActiveTableOverviews();
    const std::optional<QList<TableOverview>> active = co_await readingActive;
    if (!self)
        co_return;
    auto readingFull = m_services.tableOrders->listOpenTableOverviews();
    const std::optional<QList<TableOverview>> full = co_await readingFull;
    if (!self || generation != m_generation)
        co_return;
    // A failed read keeps the tiles as they were; it was logged where it failed.
    if (tables && active && full) {
        // All three lists are replaced together, so the tiles are never built from a mix of old
        // and new reads.
        m_tables = *tables;
        m_active = *active;
        m_full = *full;
        m_tiles = buildTableTiles(m_tables, m_active, m_full);
        // redraw() rebuilds the grid only when this is 0; without the reset the old widgets would
        // stay although m_tiles is new.
        m_builtColumns = 0;
    }
    m_loading = false;
    redraw();
}

void TablesScreen::resizeEvent(QResizeEvent* event)
{
    RestaurantPage::resizeEvent(event);
    // Rebuilding is needed only when the width crosses a column limit; otherwise new heights are
    // enough. During a load the grid is not rebuilt here, since a successful load does that
    // itself.
    if (!m_loading && tableGridColumns(width()) != m_builtColumns)
        rebuildGrid();
    else
        fitTileHeights();
}

void TablesScreen::redraw()
{
    m_refresh->setEnabled(!m_loading);
    if (m_loading && m_tiles.isEmpty()) {
        m_body->setCurrentWidget(m_loadingPage);
        return;
    }
    if (m_tiles.isEmpty()) {
        m_body->setCurrentWidget(m_emptyPage);
        return;
    }
    m_body->setCurrentWidget(m_gridPage);
    if (m_builtColumns == 0)
        rebuildGrid();
}

void TablesScreen::rebuildGrid()
{
    core::clearLayout(m_gridLayout);
    const int columns = tableGridColumns(width());
    m_builtColumns = columns;
    // fitTileHeights() dereferences each pointer in this list, so it must be emptied together with
    // the layout and hold just the new tiles.
    m_tileWidgets.clear();
    for (int i = 0; i < m_tiles.size(); ++i) {
        QWidget* tile = buildTile(m_tiles[i]);
        m_tileWidgets.append(tile);
        // Fills row by row: with 3 columns the tile at index 5 goes to row 1, column 2.
        m_gridLayout->addWidget(tile, i / columns, i % columns);
    }
    for (int c = 0; c < columns; ++c)
        m_gridLayout->setColumnStretch(c, 1);
    // The row after the last tiles takes the spare height, so the tiles stay at the top. For 7
    // tiles in 3 columns (7 + 2) / 3 is 3, the first row after rows 0 to 2.
    m_gridLayout->setRowStretch(int((m_tiles.size() + columns - 1) / columns), 1);
    fitTileHeights();
}

void TablesScreen::fitTileHeights()
{
    // m_builtColumns is 0 between a load and the rebuild, and it is a divisor below.
    const int columns = std::max(1, m_builtColumns);
    // 32 is the left and right margin of the grid and 12 its spacing, both set in the constructor;
    // change them together. A viewport of 1000 with 3 columns gives (1000 - 32 - 24) / 3 = 314,
    // and so a height of 299 before the texts are measured.
    const int tileWidth = std::max(120, (m_gridPage->viewport()->width() - 32 - 12 * (columns - 1)) / columns);
    // 1.05 times as wide as high, unless the wrapped texts of a tile need more on a narrow window;
    // all of the same height.
    int height = int(tileWidth / 1.05);
    // Relies on each tile having a layout, which buildTile() sets. The first loop finds the
    // greatest height and the second applies it to all.
    for (QWidget* tile : std::as_const(m_tileWidgets))
        height = std::max(height, tile->layout()->totalHeightForWidth(tileWidth));
    for (QWidget* tile : std::as_const(m_tileWidgets))
        tile->setFixedHeight(height);
}

QWidget* TablesScreen::buildTile(const TableTile& tile)
{
    // A tile answers a tap while it holds an order; a free one does not.
    auto* frame = new core::TapArea;
    frame->setObjectName(QStringLiteral("tableTile-") + tile.table.id);
    const QColor colour = stateColour(tile.state());
    const bool raised = tile.state() != TableState::free;
    // The selector names this one frame, so its border does not spread to the labels inside.
    frame->setStyleSheet(QStringLiteral("#%1 { background: white; border: %2px solid %3; border-radius: 12px; }")
                             .arg(frame->objectName(), raised ? QStringLiteral("2") : QStringLiteral("1"),
                                 raised ? colour.name() : QStringLiteral("#E2E8F0")));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(frame);
    icon->setPixmap(core::KitIcon::named(QStringLiteral("table")).pixmap(26, colour));
    head->addWidget(icon);
    head->addWidget(tileLabel(tile.table.name, QStringLiteral("font-size: 17px; font-weight: 700; color: #1A2332; border: none;"),
                        frame, QStringLiteral("tileName")),
        1);
    column->addLayout(head);
    column->addWidget(tileLabel(tile.statusText(),
        QStringLiteral("font-size: 14px; font-weight: 700; border: none; color: %1;").arg(colour.name()), frame,
        QStringLiteral("tileStatus")));
    column->addStretch();
    // The active order comes first: a table that also has a pending one shows the active lines and
    // amount, and the hint to take payment. A free tile has neither and gets no tap handler.
    const std::optional<TableOverview>& shown = tile.active ? tile.active : tile.pending;
    if (shown) {
        const bool approving = !tile.active;
        column->addWidget(tileLabel(QStringLiteral("%1 kalem").arg(shown->lineCount()),
            QStringLiteral("font-size: 13px; color: #475569; border: none;"), frame, QStringLiteral("tileLines")));
        column->addWidget(tileLabel(core::formatLiraPlain(shown->total),
            QStringLiteral("font-size: %1px; font-weight: 800; border: none; color: %2;")
                .arg(approving ? 20 : 22)
                .arg(approving ? kApprovalPurple.name() : kAccentBlue.name()),
            frame, QStringLiteral("tileAmount")));
        column->addWidget(tileLabel(approving ? QStringLiteral("Onaylamak için dokunun") : QStringLiteral("Ödeme almak için dokunun"),
            QStringLiteral("font-size: 12px; color: #78909C; border: none;"), frame, QStringLiteral("tileHint")));
        // The tap carries the id and not the tile, because m_tiles may have been replaced by the
        // time of the tap; tapTable() searches again.
        const QString id = tile.table.id;
        frame->setOnTap([this, id] { tapTable(id); });
    }
    return frame;
}

QCoro::Task<> TablesScreen::tapTable(QString tableId)
{
    QPointer self(this);
    const TableTile* tile = nullptr;
    for (const TableTile& candidate : m_tiles) {
        if (candidate.table.id == tableId)
            tile = &candidate;
    }
    if (!tile)
        co_return;
    // A copy, because a load during the waits below can replace m_tiles and leave the pointer
    // dangling.
    const TableTile chosen = *tile;
    if (chosen.active) {
        // Looked up again: the table may have been paid or closed since the tiles were drawn.
        auto reading = m_services.tableOrders->listActiveTableOverviews();
        const std::optional<QList<TableOverview>> active = co_await reading;
        if (!self)
            co_return;
        std::optional<TableOverview> current;
        for (const TableOverview& overview : active.value_or(QList<TableOverview>())) {
            if (overview.tableId == tableId) {
                current = overview;
                break;
            }
        }
        if (!current) {
            showPageMessage(this, chosen.table.name + QStringLiteral(" için açık sipariş yok."), kPaymentOrange);
            co_return;
        }
        // The checkout gets the overview just read, not the one in the tile, so it starts from the
        // current lines and total.
        auto opening = openCheckout(*current);
        co_await opening;
        co_return;
    }
    // The check for an empty list also protects first() below, which needs at least one order.
    if (!chosen.pending || chosen.pending->orders.isEmpty() || !m_services.openOrderReview)
        co_return;
    // The first order is the fallback; the first one with status submitted replaces it. With the
    // submitted order in second place, the review opens the second.
    QVariantMap order = chosen.pending->orders.first();
    for (const QVariantMap& candidate : chosen.pending->orders) {
        if (candidate.value(QStringLiteral("status")).toString() == TableOrderStatus::submitted) {
            order = candidate;
            break;
        }
    }
    auto reviewing = m_services.openOrderReview(this, m_user, order);
    const bool decided = co_await reviewing;
    // Leaving the review without a decision changes nothing here, so the tiles are not read again.
    if (self && decided)
        load();
}

// Waits until the checkout page closes. This screen may be gone by then, so self is checked before
// loading.
QCoro::Task<> TablesScreen::openCheckout(TableOverview overview)
{
    QPointer self(this);
    auto opening = openRestaurantPage(this, new TableCheckoutScreen(m_services, m_user, std::move(overview)));
    const bool settled = co_await opening;
    if (self && settled)
        load();
}

} // namespace tarvo::restaurant::ui
