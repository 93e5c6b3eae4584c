/*
 * Runs the stock count table together with its selection bar. Ticks and the right to count live in
 * m_selection and m_mayCount; a change to either is followed by refresh, which pushes the state to
 * the bar, the check column and the model. Clicks come back through callbacks and signals, while
 * the equalising itself is done by the actions given to the constructor.
 */
#include "catalog/ui/stock_count_screen.h"

#include "core/ui/product_thumbnail.h"
#include "catalog/ui/selection_bar.h"
#include "catalog/ui/stock_count_model.h"
#include "core/kit_colors.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"

#include <QHeaderView>
#include <QPointer>
#include <QTableView>

namespace tarvo::catalog::ui {

// The sheet is kept by reference, here and in the model, so it must outlive the screen.
StockCountScreen::StockCountScreen(StockCountSheet& sheet, ProductImageFiles images, StockCountActions actions, QWidget* parent)
    : QWidget(parent)
    , m_sheet(sheet)
    , m_actions(std::move(actions))
    , m_thumbnails(std::make_unique<ProductThumbnailCache>(std::move(images)))
{
    setObjectName(QStringLiteral("stockCountScreen"));
    auto* column = core::makeColumn(this, 12);

    const SelectionBar bar = makeSelectionBar(QStringLiteral("countSelectionBar"), this);
    m_bar = bar.box;
    m_barText = bar.text;
    m_equalizeSelected = new core::KitButton(QStringLiteral("Seçilenleri eşitle"),
        core::KitButtonStyle::filled(Qt::white, core::colors::primaryBlue), core::KitIcon::named(QStringLiteral("check_circle")), bar.box);
    bar.row->addWidget(m_equalizeSelected);
    m_cancel = addCancelButton(bar);
    connect(m_equalizeSelected, &QAbstractButton::clicked, this, [this] { equalizeSelected(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { clearSelection(); });
    column->addWidget(bar.box);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("stockCountTable"));
    m_model = new StockCountModel(m_sheet, m_table);
    m_model->setOnCheck([this](qint64 id) { toggleSelected(id); });
    m_delegate = new StockCountDelegate(*m_thumbnails, m_table);
    m_table->setModel(m_model);
    m_table->setItemDelegate(m_delegate);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts with the first click or key press. Only the counted column is flagged
    // editable, so the other cells are unaffected.
    m_table->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_table->setWordWrap(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(52);
    m_table->setColumnWidth(StockCountModel::checkColumn, 36);
    m_table->setColumnWidth(StockCountModel::imageColumn, 56);
    m_table->setColumnWidth(StockCountModel::countedColumn, 90);
    m_table->setColumnWidth(StockCountModel::actionColumn, 100);
    m_table->horizontalHeader()->setSectionResizeMode(StockCountModel::nameColumn, QHeaderView::Stretch);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == StockCountModel::checkColumn)
            toggleSelectAll();
    });
    connect(m_delegate, &StockCountDelegate::equalizeClicked, this, [this](qint64 id) {
        if (m_mayCount && m_actions.applyOne)
            m_actions.applyOne(id);
    });
    column->addWidget(m_table, 1);
    // Has to come last, because refresh uses the bar, the table and the model.
    refresh();
}

// Defined here because deleting the thumbnail cache needs its full type, which the header only
// declares.
StockCountScreen::~StockCountScreen() = default;

void StockCountScreen::reload(bool mayCount)
{
    m_mayCount = mayCount;
    if (!m_mayCount)
        m_selection.clear();
    // Products that left the sheet leave the selection.
    m_selection.keepOnly([this](qint64 id) { return m_sheet.rowOf(id) >= 0; });
    refresh();
}

void StockCountScreen::toggleSelected(qint64 productId)
{
    if (!m_mayCount || m_sheet.rowOf(productId) < 0)
        return;
    m_selection.toggle(productId);
    refresh();
}

void StockCountScreen::toggleSelectAll()
{
    if (!m_mayCount)
        return;
    // Equal sizes mean that all rows are ticked, because toggleSelected admits only ids found in
    // the sheet and reload drops the others. With 5 of 5 ticked the click clears; with 2 of 5 it
    // ticks them all.
    if (!m_sheet.products().isEmpty() && m_selection.size() == m_sheet.size()) {
        clearSelection();
        return;
    }
    for (const ProductRecord& p : m_sheet.products())
        m_selection.add(p.id);
    refresh();
}

void StockCountScreen::clearSelection()
{
    m_selection.clear();
    refresh();
}

QCoro::Task<> StockCountScreen::equalizeSelected()
{
    if (m_selection.isEmpty() || !m_actions.applySelected || m_busy)
        co_return;
    // The screen can be destroyed while the host is still applying; the pointer then turns null
    // and no member is touched.
    QPointer<StockCountScreen> self(this);
    // Blocks a second run, and the refresh below disables the button until the host is done.
    m_busy = true;
    refresh();
    auto applying = m_actions.applySelected(m_selection.ids());
    co_await applying;
    if (!self)
        co_return;
    // Must be reset before clearSelection, whose refresh enables the button again from this flag.
    m_busy = false;
    clearSelection();
}

void StockCountScreen::refresh()
{
    m_bar->setVisible(m_mayCount && !m_selection.isEmpty());
    m_barText->setText(selectionCountText(m_selection.size()));
    m_equalizeSelected->setEnabled(!m_busy);
    m_table->setColumnHidden(StockCountModel::checkColumn, !m_mayCount);
    // An empty sheet has 0 of 0 ticked, which would pass as equal, so it is excluded to keep the
    // header mark off.
    const bool all = !m_sheet.products().isEmpty() && m_selection.size() == m_sheet.size();
    // An open editor keeps what is being typed across the redraw.
    m_model->reload(m_mayCount, m_selection.set(), all);
}

} // namespace tarvo::catalog::ui
