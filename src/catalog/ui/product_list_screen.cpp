/*
 * Shows the product list with its filters, figures, selection bar, table and pager, and passes the
 * user's actions to callbacks given by the host. Filter and page live in m_state, ticked products
 * in m_selection, and the model receives a copy for display. Each change updates one of these and
 * then calls refresh, which writes the whole state back into the widgets. The bulk actions are
 * coroutines that ask first, call the host, and hold m_busy while the host works. Since the screen
 * may be destroyed during a wait, they check a guarded pointer before touching members again.
 */
#include "catalog/ui/product_list_screen.h"

#include "catalog/ui/product_list_dialogs.h"
#include "catalog/ui/product_list_model.h"
#include "core/ui/product_thumbnail.h"
#include "catalog/ui/selection_bar.h"
#include "core/kit_colors.h"
#include "core/ui/decorated_box.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace tarvo::catalog::ui {

namespace {

// Compared with the screen's own width in pixels: at 899 the card icons are hidden, at 900 they
// show.
constexpr int kCardIconsFrom = 900;

core::KitButton* pagerButton(const QString& text, QWidget* parent)
{
    auto* button = new core::KitButton(text, core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::hairline), {}, parent);
    // The caption stays whole; the page text beside the buttons wraps instead.
    button->setSizePolicy(QSizePolicy::Minimum, button->sizePolicy().verticalPolicy());
    return button;
}

} // namespace

// The thumbnail cache must exist before buildLayout, which hands it to the delegate, and refresh
// must come last because it writes to widgets made there.
ProductListScreen::ProductListScreen(ProductImageFiles images, ProductListActions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_thumbnails(std::make_unique<ProductThumbnailCache>(std::move(images)))
{
    setObjectName(QStringLiteral("productListScreen"));
    buildLayout();
    refresh();
}

ProductListScreen::~ProductListScreen() = default;

// Runs once, from the constructor, and creates the widgets that refresh later uses without null
// checks. Widgets get a parent, so Qt deletes them with the screen.
void ProductListScreen::buildLayout()
{
    auto* column = core::makeColumn(this, 12);

    // The quick filters, the critical stock badge and the group box wrap onto as many rows as the
    // width needs; none of them hides behind a sideways scroll.
    auto* filters = new QWidget(this);
    filters->setObjectName(QStringLiteral("productFilters"));
    auto* flow = new core::FlowLayout(filters, 8, 8);
    for (QuickFilter filter : quickFilters()) {
        // The filter is captured by value, as the loop variable is gone by the time a chip is
        // clicked.
        auto* chip = new core::PeriodChip(quickFilterLabel(filter), filter == QuickFilter::all, [this, filter] { chooseQuickFilter(filter); }, filters);
        m_chips.insert(filter, chip);
        flow->addWidget(chip);
    }

    core::BoxDecoration badgeLook;
    badgeLook.fill = core::colors::withOpacity(core::colors::warning, 0.08);
    badgeLook.radius = 8;
    badgeLook.borderColor = core::colors::withOpacity(core::colors::warning, 0.25);
    badgeLook.borderWidth = 1;
    m_badge = new core::DecoratedBox(badgeLook, filters);
    m_badge->setObjectName(QStringLiteral("criticalStockBadge"));
    auto* badgeRow = core::makeRow(m_badge, 6);
    m_badge->setContentsMargins(10, 6, 10, 6);
    badgeRow->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("warning")), 16, core::colors::warning, m_badge));
    m_badgeText = core::makeLabel({}, 12, 700, core::colors::warning, 1, m_badge);
    badgeRow->addWidget(m_badgeText);
    flow->addWidget(m_badge);
    m_categoryBox = new QComboBox(filters);
    m_categoryBox->setObjectName(QStringLiteral("productCategoryBox"));
    m_categoryBox->setFixedWidth(220);
    m_categoryBox->setPlaceholderText(QStringLiteral("Ürün Grubu: TÜMÜ"));
    // QComboBox emits activated only for a choice by the user, so the index set by fillCategories
    // does not come back here. Entry 0 is the one for all categories and becomes nullopt.
    connect(m_categoryBox, &QComboBox::activated, this, [this](int index) {
        const QString chosen = m_categoryBox->itemText(index);
        chooseCategory(index <= 0 ? std::nullopt : std::optional<QString>(chosen));
    });
    flow->addWidget(m_categoryBox);
    column->addWidget(filters);

    auto* cards = core::makeRow(12);
    // The order of the titles is fixed by refresh, which fills the cards by index: listed count,
    // total count, cost, sales. The tints below follow the same order.
    const QStringList titles { QStringLiteral("Toplam Listelenen Ürün Sayısı"), QStringLiteral("Stoğunuzdaki Toplam Ürün Sayısı"),
        QStringLiteral("Listelenen Ürünlerin Toplam Maliyeti"), QStringLiteral("Listelenen Ürünlerin Toplam Satış Tutarı") };
    const QList<QColor> tints { core::colors::darkInk, core::colors::darkInk, core::colors::primaryBlue, core::colors::primaryBlue };
    for (int i = 0; i < titles.size(); ++i) {
        auto* card = new core::KpiCard(core::KpiCard::Fields { titles[i], {}, core::KitIcon::named(QStringLiteral("inventory")),
                                           tints[i], std::nullopt, true },
            this);
        // On a narrow screen the titles take a third line rather than end in "…".
        card->titleLabel()->setMaxLines(3);
        m_cards.append(card);
        cards->addWidget(card, 1);
    }
    column->addLayout(cards);

    const SelectionBar bar = makeSelectionBar(QStringLiteral("productSelectionBar"), this);
    m_selectionBar = bar.box;
    m_selectionText = bar.text;
    m_bulkStock = new core::KitButton(QStringLiteral("Stok güncelle"), core::KitButtonStyle::filled(Qt::white, core::colors::primaryBlue), {}, bar.box);
    m_bulkDelete = new core::KitButton(QStringLiteral("Sil"), core::KitButtonStyle::filled(core::colors::error), {}, bar.box);
    bar.row->addWidget(m_bulkStock);
    bar.row->addWidget(m_bulkDelete);
    m_cancelSelection = addCancelButton(bar);
    // The returned task is dropped on purpose of the signal's signature: a QCoro task starts at
    // once and runs on without its handle.
    connect(m_bulkStock, &QAbstractButton::clicked, this, [this] { askBulkStockUpdate(); });
    connect(m_bulkDelete, &QAbstractButton::clicked, this, [this] { confirmBulkDelete(); });
    connect(m_cancelSelection, &QAbstractButton::clicked, this, [this] { clearSelection(); });
    column->addWidget(bar.box);

    m_body = new QStackedWidget(this);
    m_table = new QTableView(m_body);
    m_table->setObjectName(QStringLiteral("productTable"));
    m_model = new ProductListModel(m_table);
    // The checked flag can be ignored because the model's ticks were copied from m_selection at
    // the last refresh, so toggling the id leads to the same state.
    m_model->setOnCheck([this](qint64 id, bool) { toggleSelected(id); });
    m_delegate = new ProductListDelegate(*m_thumbnails, m_table);
    m_table->setModel(m_model);
    m_table->setItemDelegate(m_delegate);
    // The view's own selection is off; the ticked products are tracked by id in m_selection, which
    // also spans pages.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    // No editor ever opens. Check boxes and action icons still work, because the view passes mouse
    // events to the delegate's editorEvent.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(true);
    m_table->verticalHeader()->hide();
    // Matches the height that the delegate's sizeHint gives for the name and action cells.
    m_table->verticalHeader()->setDefaultSectionSize(52);
    m_table->horizontalHeader()->setSectionResizeMode(ProductListModel::nameColumn, QHeaderView::Stretch);
    // The short columns take what their texts need, so the row's actions stay in view on a narrow
    // screen instead of behind a sideways scroll; the name gets the rest.
    for (const int column : { int(ProductListModel::numberColumn), int(ProductListModel::vatColumn), int(ProductListModel::stockColumn),
             int(ProductListModel::buyPriceColumn), int(ProductListModel::priceColumn) })
        m_table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionsClickable(true);
    m_table->setColumnWidth(ProductListModel::checkColumn, 36);
    // Exactly what the delegate needs for four icons: 4 * (28 + 4) + 12.
    m_table->setColumnWidth(ProductListModel::actionsColumn, 140);
    // Only the head of the check column reacts; there is no sorting by the other heads.
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == ProductListModel::checkColumn)
            toggleSelectAll();
    });
    // This signal also comes for clicks in the check and action columns, which onCellClicked
    // leaves alone.
    connect(m_table, &QTableView::clicked, this, &ProductListScreen::onCellClicked);
    connect(m_delegate, &ProductListDelegate::actionClicked, this, &ProductListScreen::onAction);
    m_body->addWidget(m_table);
    m_empty = new core::InfoPlaceholder(core::KitIcon::named(QStringLiteral("search")), QStringLiteral("Filtreye uygun ürün bulunamadı"), std::nullopt, m_body);
    m_empty->setObjectName(QStringLiteral("productListEmpty"));
    // Small margins, so that the list's room on a short screen holds the placeholder whole.
    m_empty->layout()->setContentsMargins(16, 12, 16, 12);
    m_body->addWidget(m_empty);
    column->addWidget(m_body, 1);

    m_pager = new QWidget(this);
    m_pager->setObjectName(QStringLiteral("productPager"));
    auto* pagerRow = core::makeRow(m_pager, 8);
    m_first = pagerButton(QStringLiteral("İlk"), m_pager);
    m_previous = pagerButton(QStringLiteral("Önceki 100"), m_pager);
    m_pagerText = new QLabel(m_pager);
    m_pagerText->setTextFormat(Qt::PlainText);
    // Where the row is short of room the range and the page go on two lines, and the buttons keep their captions whole.
    m_pagerText->setWordWrap(true);
    m_pagerText->setAlignment(Qt::AlignCenter);
    m_next = pagerButton(QStringLiteral("Sonraki 100"), m_pager);
    m_last = pagerButton(QStringLiteral("Son"), m_pager);
    pagerRow->addWidget(m_first);
    pagerRow->addWidget(m_previous);
    pagerRow->addWidget(m_pagerText, 1);
    pagerRow->addWidget(m_next);
    pagerRow->addWidget(m_last);
    // The targets are not checked here: goToPage raises a negative index to 0, and refresh pulls
    // back one beyond the last page.
    connect(m_first, &QAbstractButton::clicked, this, [this] { goToPage(0); });
    connect(m_previous, &QAbstractButton::clicked, this, [this] { goToPage(page().pageIndex - 1); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { goToPage(page().pageIndex + 1); });
    connect(m_last, &QAbstractButton::clicked, this, [this] { goToPage(page().pageCount - 1); });
    column->addWidget(m_pager);
}

// Both m_products and the state share the same list, so the copy must be taken before the pointer
// is moved on. The filter is not reset, and the selection survives because it holds ids, not
// positions.
void ProductListScreen::setProducts(std::shared_ptr<const QList<ProductRecord>> products, QList<int> shown, qsizetype totalCount)
{
    m_products = products;
    m_state.setProducts(std::move(products), std::move(shown));
    // Kept apart from the shown positions, as the second card reports the host's total and not the
    // filtered count.
    m_totalCount = totalCount;
    refresh();
}

// Builds the row actions in the order in which their icons stand from left to right. With both
// rights and both optional callbacks the list is recipe, modifiers, edit, delete. Recipe and
// modifiers appear only if the host supplied a callback.
void ProductListScreen::setRights(bool canEdit, bool canDelete)
{
    m_canEdit = canEdit;
    m_canDelete = canDelete;
    QStringList actions;
    if (m_canEdit) {
        if (m_actions.recipe)
            actions.append(QStringLiteral("recipe"));
        if (m_actions.modifiers)
            actions.append(QStringLiteral("modifiers"));
        actions.append(QStringLiteral("edit"));
    }
    if (m_canDelete)
        actions.append(QStringLiteral("delete"));
    m_model->setActions(actions);
    refresh();
}

// Keeps the given width free at the right end of the pager and makes the pager at least as high as
// the given room. An unchanged size returns early and spares a new layout pass.
void ProductListScreen::setFooterRoom(QSize room)
{
    if (room == m_footerRoom)
        return;
    m_footerRoom = room;
    m_pager->layout()->setContentsMargins(0, 0, room.width(), 0);
    m_pager->setMinimumHeight(room.height());
}

// A new filter starts on the first page and drops the selection, so a bulk action cannot reach
// products ticked under the earlier filter and now out of sight.
void ProductListScreen::chooseQuickFilter(QuickFilter filter)
{
    m_state.setQuickFilter(filter);
    m_state.setPageIndex(0);
    m_selection.clear();
    refresh();
}

// Takes nullopt for all categories, and resets page and selection just as a quick filter does.
void ProductListScreen::chooseCategory(std::optional<QString> category)
{
    m_state.setCategory(std::move(category));
    m_state.setPageIndex(0);
    m_selection.clear();
    refresh();
}

void ProductListScreen::goToPage(int pageIndex)
{
    // The last-page button asks for -1 when the page count is 0, and that becomes page 0.
    m_state.setPageIndex(std::max(0, pageIndex));
    refresh();
}

void ProductListScreen::toggleSelected(qint64 productId)
{
    m_selection.toggle(productId);
    refresh();
}

// Works on the whole filtered list, not only the page on screen. The first loop decides and the
// second applies: with two of three products ticked it adds the third, and the next call removes
// all three.
void ProductListScreen::toggleSelectAll()
{
    if (!m_products)
        return;
    const ProductListPage& page = m_state.page();
    // An empty filtered list does not count as fully selected, and the second loop then has
    // nothing to do.
    bool all = !page.filtered.isEmpty();
    for (int position : page.filtered)
        all = all && m_selection.contains((*m_products)[position].id);
    for (int position : page.filtered) {
        const qint64 id = (*m_products)[position].id;
        if (all)
            m_selection.remove(id);
        else
            m_selection.add(id);
    }
    refresh();
}

void ProductListScreen::clearSelection()
{
    m_selection.clear();
    refresh();
}

// Brings every widget in line with the state and is safe to repeat, as it only reads the selection
// and at most corrects the page index. The page must be settled before anything is shown, and the
// model filled before the barcode column is measured.
void ProductListScreen::refresh()
{
    const QList<ProductRecord>& products = m_state.products();
    // A list that shrank below the stored page pulls the page back.
    if (m_state.storedPageIndex() != m_state.page().pageIndex)
        m_state.setPageIndex(m_state.page().pageIndex);
    // Read after the correction above, so that the figures, rows and pager text below describe the
    // same page.
    const ProductListPage& page = m_state.page();

    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it)
        it.value()->setSelected(it.key() == m_state.quickFilter());
    m_badge->setVisible(page.criticalCount > 0);
    m_badgeText->setText(QStringLiteral("%1 kritik stok").arg(page.criticalCount));
    fillCategories();

    // The indexes follow the order of the titles in buildLayout.
    m_cards[0]->valueLabel()->setText(QStringLiteral("%1 adet").arg(page.totals.listed));
    m_cards[1]->valueLabel()->setText(QStringLiteral("%1 adet").arg(m_totalCount));
    m_cards[2]->valueLabel()->setText(productListMoney(page.totals.totalCost));
    m_cards[3]->valueLabel()->setText(productListMoney(page.totals.totalSales));

    m_selectionBar->setVisible(!m_selection.isEmpty());
    m_selectionText->setText(selectionCountText(m_selection.size()));
    // A missing right hides a button, while running work only disables it.
    m_bulkStock->setVisible(m_canEdit);
    m_bulkDelete->setVisible(m_canDelete);
    m_bulkStock->setEnabled(!m_busy);
    m_bulkDelete->setEnabled(!m_busy);

    bool allSelected = !page.filtered.isEmpty();
    // Fewer ticks than filtered products cannot cover them, so the scan is skipped: 2 ticks
    // against 50 products settle it at once. A larger selection may still contain other ids, hence
    // the test of each product.
    if (allSelected && m_selection.size() >= page.filtered.size()) {
        for (int position : page.filtered)
            allSelected = allSelected && m_selection.contains(products[position].id);
    } else {
        allSelected = false;
    }
    // The page is a slice of the filtered positions. With firstRow 100 and rowCount 100 it holds
    // entries 100 to 199, and the numbers shown start at 101.
    m_model->setPage(m_products, page.filtered.mid(page.firstRow, page.rowCount), page.firstRow + 1, m_selection.set(), allSelected);
    fitBarcodeColumn();
    m_body->setCurrentWidget(page.filtered.isEmpty() ? m_empty : static_cast<QWidget*>(m_table));

    m_pager->setVisible(!page.filtered.isEmpty());
    m_pagerText->setText(productListPagerText(page));
    // With three pages, index 2 is the last. A page count of 0 also gives true, which disables
    // both forward buttons.
    const bool last = page.pageIndex >= page.pageCount - 1;
    m_first->setEnabled(page.pageIndex > 0);
    m_previous->setEnabled(page.pageIndex > 0);
    m_next->setEnabled(!last);
    m_last->setEnabled(!last);
}

void ProductListScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Narrow, the figure cards leave out their icons and give the titles the room.
    const bool roomy = event->size().width() >= kCardIconsFrom;
    for (core::KpiCard* card : std::as_const(m_cards))
        card->iconBox()->setVisible(roomy);
    // The width left for barcodes depends on the table's viewport, so it is worked out again after
    // a resize.
    fitBarcodeColumn();
}

void ProductListScreen::setRowGap(int gap)
{
    // Setting the spacing invalidates the layout, so an unchanged gap is left alone.
    if (layout()->spacing() != gap)
        layout()->setSpacing(gap);
}

// The barcode column is as wide as the longest code of the page (at least a full EAN-13), so two
// products never look alike; only a table squeezed below its minimum takes width from it, and the
// code is then shortened in the middle.
void ProductListScreen::fitBarcodeColumn()
{
    const QFontMetrics metrics(m_table->font());
    // Room for the cell's margins and the grid line.
    const int padding = 2 * m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 20;
    // Starts from the wider of a 13-digit code and the column's title, so the column keeps a
    // sensible width even on an empty page.
    int needed = std::max(metrics.horizontalAdvance(QStringLiteral("8690000000000")),
        m_table->horizontalHeader()->fontMetrics().horizontalAdvance(m_model->headerData(
            ProductListModel::barcodeColumn, Qt::Horizontal, Qt::DisplayRole).toString()));
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QString code = m_model->index(row, ProductListModel::barcodeColumn).data().toString();
        needed = std::max(needed, metrics.horizontalAdvance(code));
    }
    needed += padding;
    // The name column is left out because it stretches over whatever remains, and the barcode
    // column because its width is being computed.
    int others = 0;
    for (int column = 0; column < ProductListModel::columnCount_; ++column) {
        if (column != ProductListModel::barcodeColumn && column != ProductListModel::nameColumn)
            others += m_table->columnWidth(column);
    }
    constexpr int kNameMinimum = 160;
    // With a viewport of 1000 and 560 for the other columns, 1000 - 560 - 160 = 280 is left for
    // the barcode.
    const int room = m_table->viewport()->width() - others - kNameMinimum;
    // A need of 150 fits into a room of 280 and is used as it is. If the room falls to 80, the
    // width of a shortened code plus padding wins, and the name column gives way below its 160.
    const int width = std::max(std::min(needed, room), metrics.horizontalAdvance(QStringLiteral("869000…0000")) + padding);
    // Skips the call when nothing changes, which spares the header a needless resize on each
    // refresh.
    if (m_table->columnWidth(ProductListModel::barcodeColumn) != width)
        m_table->setColumnWidth(ProductListModel::barcodeColumn, width);
}

void ProductListScreen::fillCategories()
{
    // The entries are rebuilt only when the categories differ from those already in the box, since
    // refresh comes here after every tick and page change.
    if (m_state.page().categories != m_shownCategories) {
        m_shownCategories = m_state.page().categories;
        // Clearing and filling move the current index, and the blocker keeps those steps from
        // being signalled as changes.
        const QSignalBlocker blocker(m_categoryBox);
        m_categoryBox->clear();
        // Must stay the first entry, because the box's handler reads index 0 as no category.
        m_categoryBox->addItem(kAllCategoriesEntry);
        m_categoryBox->addItems(m_shownCategories);
    }
    const QSignalBlocker blocker(m_categoryBox);
    // Without a category the index is -1, so the box shows its placeholder text instead of the
    // first entry.
    m_categoryBox->setCurrentIndex(m_state.category() ? m_categoryBox->findText(*m_state.category()) : -1);
}

// A click on a barcode copies it and stops there. A blank barcode falls through and opens the
// product for editing, as the number and name columns do.
void ProductListScreen::onCellClicked(const QModelIndex& index)
{
    // The model may have been reset with a shorter page since the click began.
    if (!index.isValid() || index.row() >= m_model->rowCount())
        return;
    // The record is copied, not referenced, because the edit callback may lead to a new product
    // list while the record is still in use.
    const ProductRecord product = m_model->productAt(index.row());
    if (index.column() == ProductListModel::barcodeColumn && !product.barcode.trimmed().isEmpty()) {
        QApplication::clipboard()->setText(product.barcode);
        if (isVisible())
            core::showColoredSnackBar(this, QStringLiteral("Barkod kopyalandı: ") + product.barcode, core::colors::darkInk);
        return;
    }
    const int column = index.column();
    if (m_canEdit && m_actions.edit
        && (column == ProductListModel::numberColumn || column == ProductListModel::barcodeColumn
            || column == ProductListModel::nameColumn))
        m_actions.edit(product);
}

// The signal carries a bare row number, so it is checked against the current page. An action
// without a callback is ignored. Rights are not tested here; setRights decides which icons a row
// offers.
void ProductListScreen::onAction(int row, const QString& action)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A copy again, as a callback may replace the list the record comes from.
    const ProductRecord product = m_model->productAt(row);
    if (action == QLatin1String("recipe") && m_actions.recipe)
        m_actions.recipe(product);
    else if (action == QLatin1String("modifiers") && m_actions.modifiers)
        m_actions.modifiers(product);
    else if (action == QLatin1String("edit") && m_actions.edit)
        m_actions.edit(product);
    else if (action == QLatin1String("delete") && m_actions.remove)
        m_actions.remove(product);
}

// Asks, deletes through the host and then clears the selection. It does nothing with an empty
// selection, without a callback or while another bulk action is running.
QCoro::Task<> ProductListScreen::confirmBulkDelete()
{
    if (m_selection.isEmpty() || !m_actions.bulkDelete || m_busy)
        co_return;
    // The screen can be destroyed during either wait; the pointer then turns null, and no member
    // may be used after that.
    QPointer<ProductListScreen> self(this);
    // The ids are fixed before the question, so the number the user confirms is the number handed
    // to the host even if the selection changes meanwhile.
    const QList<qint64> ids = m_selection.ids();
    auto asking = confirmProductQuestion(this, QStringLiteral("Toplu sil"),
        QStringLiteral("%1 ürünü silmek istediğinize emin misiniz?").arg(ids.size()));
    const bool confirmed = co_await asking;
    if (!confirmed || !self)
        co_return;
    // Set only after the answer, so a declined question leaves no trace. The refresh that follows
    // disables both bulk buttons.
    m_busy = true;
    refresh();
    auto deleting = m_actions.bulkDelete(ids);
    co_await deleting;
    if (!self)
        co_return;
    // Must be reset before clearSelection, whose refresh reads the flag to enable the buttons
    // again.
    m_busy = false;
    clearSelection();
}

// Follows the same steps as confirmBulkDelete, with a number in place of a yes.
QCoro::Task<> ProductListScreen::askBulkStockUpdate()
{
    if (m_selection.isEmpty() || !m_actions.bulkStock || m_busy)
        co_return;
    QPointer<ProductListScreen> self(this);
    const QList<qint64> ids = m_selection.ids();
    auto asking = askBulkStock(this, ids.size());
    const std::optional<qint64> quantity = co_await asking;
    // Tests whether there is an answer, not its value, so a stock of 0 is carried out. Cancelling
    // and applying an empty field both end here.
    if (!quantity || !self)
        co_return;
    m_busy = true;
    refresh();
    // The ids and the quantity live in the coroutine's frame and stay valid until the host's task
    // has finished.
    auto updating = m_actions.bulkStock(ids, *quantity);
    co_await updating;
    // The host's work may outlast the screen, so the check is repeated after the second wait.
    if (!self)
        co_return;
    m_busy = false;
    clearSelection();
}

} // namespace tarvo::catalog::ui
