#include "catalog/ui/stock_count_screen.h"

#include "catalog/ui/product_list_thumbnail.h"
#include "catalog/ui/stock_count_model.h"
#include "core/kit_colors.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"

#include <QHeaderView>
#include <QPointer>
#include <QTableView>

namespace tarvo::catalog::ui {

StockCountScreen::StockCountScreen(StockCountSheet& sheet, ProductImageFiles images, StockCountActions actions, QWidget* parent)
    : QWidget(parent)
    , m_sheet(sheet)
    , m_actions(std::move(actions))
    , m_thumbnails(std::make_unique<ProductThumbnailCache>(std::move(images)))
{
    setObjectName(QStringLiteral("stockCountScreen"));
    auto* column = core::makeColumn(this, 12);

    core::BoxDecoration barLook;
    barLook.fill = core::colors::primaryBlue;
    barLook.radius = 10;
    auto* bar = new core::DecoratedBox(barLook, this);
    m_bar = bar;
    bar->setObjectName(QStringLiteral("countSelectionBar"));
    bar->setContentsMargins(14, 6, 8, 6);
    auto* barRow = core::makeRow(bar, 8);
    m_barText = core::makeLabel({}, 14, 700, Qt::white, 1, bar);
    barRow->addWidget(m_barText);
    barRow->addStretch(1);
    m_equalizeSelected = new core::KitButton(QStringLiteral("Seçilenleri eşitle"),
        core::KitButtonStyle::filled(Qt::white, core::colors::primaryBlue), core::KitIcon::named(QStringLiteral("check_circle")), bar);
    m_cancel = new core::KitButton(QStringLiteral("İptal"), core::KitButtonStyle::text(Qt::white), {}, bar);
    barRow->addWidget(m_equalizeSelected);
    barRow->addWidget(m_cancel);
    connect(m_equalizeSelected, &QAbstractButton::clicked, this, [this] { equalizeSelected(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { clearSelection(); });
    column->addWidget(bar);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("stockCountTable"));
    m_model = new StockCountModel(m_sheet, m_table);
    m_model->setOnCheck([this](qint64 id) { toggleSelected(id); });
    m_delegate = new StockCountDelegate(*m_thumbnails, m_table);
    m_table->setModel(m_model);
    m_table->setItemDelegate(m_delegate);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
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
    refresh();
}

StockCountScreen::~StockCountScreen() = default;

void StockCountScreen::reload(bool mayCount)
{
    m_mayCount = mayCount;
    if (!m_mayCount) {
        m_selection.clear();
        m_selected.clear();
    }
    // Products that left the sheet leave the selection.
    for (qsizetype i = m_selection.size() - 1; i >= 0; --i) {
        if (m_sheet.rowOf(m_selection[i]) < 0) {
            m_selected.remove(m_selection[i]);
            m_selection.removeAt(i);
        }
    }
    refresh();
}

void StockCountScreen::toggleSelected(qint64 productId)
{
    if (!m_mayCount || m_sheet.rowOf(productId) < 0)
        return;
    if (m_selected.remove(productId))
        m_selection.removeOne(productId);
    else {
        m_selected.insert(productId);
        m_selection.append(productId);
    }
    refresh();
}

void StockCountScreen::toggleSelectAll()
{
    if (!m_mayCount)
        return;
    if (!m_sheet.products().isEmpty() && m_selected.size() == m_sheet.size()) {
        clearSelection();
        return;
    }
    for (const ProductRecord& p : m_sheet.products()) {
        if (!m_selected.contains(p.id)) {
            m_selected.insert(p.id);
            m_selection.append(p.id);
        }
    }
    refresh();
}

void StockCountScreen::clearSelection()
{
    m_selection.clear();
    m_selected.clear();
    refresh();
}

QCoro::Task<> StockCountScreen::equalizeSelected()
{
    if (m_selection.isEmpty() || !m_actions.applySelected || m_busy)
        co_return;
    QPointer<StockCountScreen> self(this);
    m_busy = true;
    refresh();
    auto applying = m_actions.applySelected(m_selection);
    co_await applying;
    if (!self)
        co_return;
    m_busy = false;
    clearSelection();
}

void StockCountScreen::refresh()
{
    m_bar->setVisible(m_mayCount && !m_selection.isEmpty());
    m_barText->setText(QStringLiteral("%1 ürün seçildi").arg(m_selection.size()));
    m_equalizeSelected->setEnabled(!m_busy);
    m_table->setColumnHidden(StockCountModel::checkColumn, !m_mayCount);
    const bool all = !m_sheet.products().isEmpty() && m_selected.size() == m_sheet.size();
    // An open editor keeps what is being typed across the redraw.
    m_model->reload(m_mayCount, m_selected, all);
}

} // namespace tarvo::catalog::ui
