/*
 * Builds display blocks from values passed to their constructors: figure cards, table rows, a tile
 * grid and list rows. The account rows share buildAccountRow(), which embeds an
 * AmountSummaryStrip, and the report table's header and rows share addTableCells(). MetricGrid
 * places its tiles itself instead of using a layout; heightForWidth() and resizeEvent() rely on
 * the same tile size functions, so the height it asks for matches the tiles it places. Taps run
 * callbacks handed in by the caller.
 */
#include "core/ui/summary_blocks.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_widgets.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tarvo::core {

namespace {

constexpr int kGridSpacing = 8;
constexpr QMargins kGridMargins { 12, 8, 12, 16 };
// Width over height of a metric tile: 135 wide means 100 high.
constexpr qreal kTileRatio = 1.35;

BoxDecoration translucent(qreal fill, std::optional<qreal> border, qreal radius)
{
    BoxDecoration box;
    box.fill = colors::withOpacity(Qt::white, fill);
    if (border) {
        box.borderColor = colors::withOpacity(Qt::white, *border);
        box.borderWidth = 1;
    }
    box.radius = radius;
    return box;
}

// The share of a report table row: the first column 3 parts, the others 2.
void addTableCells(QHBoxLayout* row, const QList<KitLabel*>& cells)
{
    // Header and rows both use these shares, which keeps the columns in line. Four cells make 3 +
    // 2 + 2 + 2 = 9 parts, so the first takes a third of the width left after spacing.
    for (int i = 0; i < cells.size(); ++i)
        row->addWidget(cells.at(i), i == 0 ? 3 : 2);
}

} // namespace

TodayRevenueCard::TodayRevenueCard(Fields fields, QWidget* parent)
    : DecoratedBox(translucent(0.16, 0.22, fields.compact ? 14 : 16), parent)
{
    const bool compact = fields.compact;
    auto* column = makeColumn(this, 8);
    column->setContentsMargins(compact ? 10 : 14, compact ? 8 : 10, compact ? 10 : 14, compact ? 8 : 10);
    // While loading, the card holds just a spinner in a box of fixed height. m_figures stays
    // empty, so figure() returns an empty string whatever the label.
    if (fields.loading) {
        auto* box = new QWidget(this);
        box->setFixedHeight(compact ? 52 : 44);
        auto* centre = makeColumn(box);
        centre->addWidget(new BusySpinner(20, 2, Qt::white, box), 0, Qt::AlignCenter);
        column->addWidget(box);
        return;
    }

    auto* revenue = new QWidget(this);
    auto* revenueColumn = makeColumn(revenue, 2);
    revenueColumn->addWidget(makeLabel(QStringLiteral("Bugünkü Ciro"), compact ? 10 : 11, 600,
        colors::withOpacity(Qt::white, 0.88), 1, revenue));
    auto* revenueValue = makeLabel(formatLira(fields.revenue), compact ? 17 : 20, 800, Qt::white, 1, revenue);
    revenueValue->setShrinkToFit(true);
    revenueColumn->addWidget(revenueValue);
    m_figures.append({ QStringLiteral("Bugünkü Ciro"), revenueValue });

    // Makes one captioned block and records it in m_figures. The block is a child of the card from
    // the start; the code below only decides where it goes.
    auto figureBlock = [&](const QString& label, const QString& value) {
        auto* block = new DecoratedBox(translucent(0.12, std::nullopt, 10), this);
        auto* blockColumn = makeColumn(block, 2);
        blockColumn->setContentsMargins(compact ? 6 : 8, compact ? 5 : 6, compact ? 6 : 8, compact ? 5 : 6);
        auto* title = makeLabel(label, compact ? 9 : 10, 600, colors::withOpacity(Qt::white, 0.8), 1, block);
        title->setAlignment(Qt::AlignHCenter);
        blockColumn->addWidget(title);
        auto* text = makeLabel(value, compact ? 10 : 11, 800, Qt::white, 2, block);
        text->setShrinkToFit(true);
        text->setAlignment(Qt::AlignHCenter);
        blockColumn->addWidget(text);
        m_figures.append({ label, text });
        return block;
    };
    auto* receipts = figureBlock(QStringLiteral("Fiş"), QString::number(fields.receiptCount));
    auto* cash = figureBlock(QStringLiteral("Nakit"), formatLira(fields.cashTotal));
    auto* card = figureBlock(QStringLiteral("Pos"), formatLira(fields.cardTotal));

    // Wide: one row in which revenue takes the spare width. Compact: revenue and receipts first,
    // then cash and card sharing the second row equally.
    if (!compact) {
        auto* row = makeRow(8);
        row->addWidget(revenue, 1);
        row->addWidget(receipts);
        row->addWidget(cash);
        row->addWidget(card);
        column->addLayout(row);
        return;
    }
    auto* first = makeRow(8);
    first->addWidget(revenue, 1);
    first->addWidget(receipts);
    column->addLayout(first);
    auto* second = makeRow(8);
    second->addWidget(cash, 1);
    second->addWidget(card, 1);
    column->addLayout(second);
}

QString TodayRevenueCard::figure(const QString& label) const
{
    // Compares the exact caption and returns the value label's text, not the raw number.
    for (const auto& [name, value] : m_figures) {
        if (name == label)
            return value->text();
    }
    return {};
}

HomeMenuTile::HomeMenuTile(const QString& title, const KitIcon& icon, std::function<void()> onTap, bool locked,
    QWidget* parent)
    : DecoratedBox({}, parent)
{
    BoxDecoration box;
    box.fill = Qt::white;
    box.radius = 20;
    box.shadows = { { colors::withOpacity(Qt::black, 0.26), 6, { 0, 3 } } };
    setDecoration(box);
    // The callback is set on a locked tile too; locked only changes the colours, so the caller
    // decides what a tap on such a tile does.
    setOnTap(std::move(onTap));
    auto* column = makeColumn(this, 10);
    column->setContentsMargins(8, 12, 8, 12);
    column->addStretch(1);
    m_icon = new KitIconView(icon, 30, locked ? colors::mutedIcon : colors::darkInk, this);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_title = makeLabel(title, 11.5, 700, locked ? colors::greyBlueText : QColor(0x37, 0x47, 0x4F), 6, this);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setLineHeight(1.2);
    column->addWidget(m_title);
    column->addStretch(1);
}

AmountSummaryStrip::AmountSummaryStrip(const QList<AmountSummaryItem>& items, bool emphasiseLast, QWidget* parent)
    : QWidget(parent)
    , m_items(items)
{
    auto* row = makeRow(this, 8);
    for (int i = 0; i < items.size(); ++i) {
        auto* column = makeColumn(4);
        auto* label = makeLabel(items.at(i).label, 12, 600, colors::greyBlueText, 1, this);
        label->setAlignment(Qt::AlignHCenter);
        column->addWidget(label);
        const bool emphasised = emphasiseLast && i == items.size() - 1;
        auto* amount = makeLabel(items.at(i).amount, 14, 800, emphasised ? colors::success : colors::darkInk, 1, this);
        amount->setAlignment(Qt::AlignHCenter);
        amount->setShrinkToFit(true);
        column->addWidget(amount);
        m_amounts.append(amount);
        row->addLayout(column, 1);
    }
}

QString AmountSummaryStrip::amountFor(const QString& label) const
{
    // Reads the stored items, so the result does not depend on how the amount is drawn. The first
    // of equal labels wins.
    for (const AmountSummaryItem& item : m_items) {
        if (item.label == label)
            return item.amount;
    }
    return {};
}

ReportTableHeader::ReportTableHeader(const QStringList& titles, QWidget* parent)
    : DecoratedBox(cardDecoration(), parent)
{
    auto* row = makeRow(this, 6);
    // Same margins and spacing as GroupReportRow; a change in one alone would shift the columns
    // against each other.
    row->setContentsMargins(14, 12, 14, 12);
    QList<KitLabel*> cells;
    for (const QString& title : titles)
        cells.append(makeLabel(title, 12, 800, colors::darkInk, 2, this));
    addTableCells(row, cells);
}

GroupReportRow::GroupReportRow(const QString& name, double quantity, double revenue, double profit, QWidget* parent)
    : DecoratedBox(cardDecoration(), parent)
{
    auto* row = makeRow(this, 6);
    row->setContentsMargins(14, 12, 14, 12);
    // This order is also what cellTexts() returns: name, quantity, revenue, profit.
    // QString::number() writes a decimal point whatever the locale, so a quantity of 3 reads 3.00.
    m_cells = {
        makeLabel(name, 14, 600, colors::darkInk, 4, this),
        makeLabel(QString::number(quantity, 'f', 2), 14, 400, colors::darkInk, 1, this),
        makeLabel(formatLira(revenue), 14, 400, colors::darkInk, 1, this),
        makeLabel(formatLira(profit), 14, 700, colors::success, 1, this),
    };
    for (int i = 1; i < m_cells.size(); ++i)
        m_cells.at(i)->setShrinkToFit(true);
    addTableCells(row, m_cells);
}

QStringList GroupReportRow::cellTexts() const
{
    QStringList texts;
    for (const KitLabel* cell : m_cells)
        texts.append(cell->text());
    return texts;
}

// The tiles sit in no layout; resizeEvent() places them. At least one column is enforced because
// the column count is a divisor below.
MetricGrid::MetricGrid(const QList<MetricTile>& tiles, int columns, QWidget* parent)
    : QWidget(parent)
    , m_columns(qMax(1, columns))
{
    // Not Fixed: a fixed policy would cap the height at the size hint's, taken at another width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const MetricTile& tile : tiles) {
        auto* card = new DecoratedBox(cardDecoration(), this);
        auto* column = makeColumn(card, 6);
        column->setContentsMargins(8, 10, 8, 10);
        column->addStretch(1);
        auto* label = makeLabel(tile.label, 12, 600, colors::greyBlueText, 2, card);
        label->setAlignment(Qt::AlignHCenter);
        // Four tiles on a narrow phone: a long word ("Ödemeleri") is written smaller, not cut.
        label->setShrinkLongWords(9);
        column->addWidget(label);
        auto* value = makeLabel(tile.value, 13, 800, colors::darkInk, 1, card);
        value->setAlignment(Qt::AlignHCenter);
        // A large amount in a narrow tile is written smaller rather than cut.
        value->setShrinkToFit(true);
        column->addWidget(value);
        column->addStretch(1);
        m_tiles.append(card);
    }
}

// Rounds up: 5 tiles in 2 columns give (5 + 2 - 1) / 2 = 3 rows, and no tiles give 0.
int MetricGrid::rowCount() const { return int((m_tiles.size() + m_columns - 1) / m_columns); }

// Fills row by row: index 3 in 2 columns is row 1, column 1, both counted from 0.
QPair<int, int> MetricGrid::cellOf(int index) const { return { index / m_columns, index % m_columns }; }

qreal MetricGrid::tileWidth(int width) const
{
    // For a width of 360 and 2 columns: 360 - 12 - 12 - 8 = 328, so 164 a tile. A width too small
    // for the margins yields 0, not a negative tile.
    const int inner = width - kGridMargins.left() - kGridMargins.right() - (m_columns - 1) * kGridSpacing;
    return qMax<qreal>(0, qreal(inner) / m_columns);
}

qreal MetricGrid::tileHeight(int width) const
{
    // The tiles keep their shape unless a label of two lines and its value would not fit: then they
    // grow to the tallest tile's content rather than cut it.
    const qreal tileW = tileWidth(width);
    // One height serves the whole grid, so a single long label raises the tiles of other rows too.
    qreal height = tileW / kTileRatio;
    for (const QWidget* tile : m_tiles) {
        const QLayout* layout = tile->layout();
        const int content = layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(int(tileW))
                                                                  : tile->sizeHint().height();
        height = qMax<qreal>(height, content);
    }
    return height;
}

int MetricGrid::heightForWidth(int width) const
{
    const int rows = rowCount();
    const qreal tileHeight = this->tileHeight(width);
    // Four tiles in 2 columns at 360: 164 / 1.35 is about 121.5, two rows and a gap make 250.96,
    // rounded up to 251, and the margins 8 + 16 bring it to 275 if no content needs more. An empty
    // grid is just its margins, 24.
    const qreal grid = rows ? rows * tileHeight + (rows - 1) * kGridSpacing : 0;
    return int(std::ceil(grid)) + kGridMargins.top() + kGridMargins.bottom();
}

QSize MetricGrid::sizeHint() const
{
    const int width = 360;
    return { width, heightForWidth(width) };
}

void MetricGrid::resizeEvent(QResizeEvent* event)
{
    const qreal tileW = tileWidth(width());
    const qreal tileH = tileHeight(width());
    for (int i = 0; i < m_tiles.size(); ++i) {
        const auto [row, column] = cellOf(i);
        // Computed from the unrounded tile size and rounded only in toRect(), so errors do not add
        // up over the columns. At 360 with 2 columns the second tile starts at 12 + 172 = 184 and
        // ends at 348, 12 from the edge.
        const qreal x = kGridMargins.left() + column * (tileW + kGridSpacing);
        const qreal y = kGridMargins.top() + row * (tileH + kGridSpacing);
        m_tiles.at(i)->setGeometry(QRectF(x, y, tileW, tileH).toRect());
    }
    QWidget::resizeEvent(event);
}

SettingsListTile::SettingsListTile(Fields fields, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(fields.onTap))
{
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    auto* row = makeRow(this, 16);
    row->setContentsMargins(16, 16, 16, 16);
    row->addWidget(new KitIconView(fields.icon, 22, fields.iconColor.value_or(colors::mint), this), 0, Qt::AlignVCenter);
    auto* texts = makeColumn(2);
    texts->addWidget(makeLabel(fields.title, 16, 500, fields.titleColor.value_or(QColor(0xF5, 0xF7, 0xFA)), 0, this));
    if (fields.subtitle)
        texts->addWidget(makeLabel(*fields.subtitle, 12, 400, QColor(0x8B, 0x95, 0xA8), 0, this));
    row->addLayout(texts, 1);
    // The tile takes over the trailing widget, which replaces the chevron even when the tile is
    // tappable.
    if (fields.trailing) {
        fields.trailing->setParent(this);
        row->addWidget(fields.trailing, 0, Qt::AlignVCenter);
    } else if (m_onTap) {
        m_chevron = new KitIconView(KitIcon::named(QStringLiteral("chevron_right")), 22, QColor(0x5C, 0x66, 0x78), this);
        row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    }
}

void SettingsListTile::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press makes Qt send the matching release here; an ignored press would go on to
    // the parent and the tap would be lost.
    if (m_onTap && event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void SettingsListTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Counts as a tap only when released inside the tile, so sliding off cancels it.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // A copy, since the action may delete this tile and m_onTap with it; nothing of the tile
        // is touched after the call.
        const auto action = m_onTap;
        action();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

namespace {

// The card both account rows share: the name, then the amounts when the user may see them.
AmountSummaryStrip* buildAccountRow(DecoratedBox* card, const QString& name, bool showAmounts,
    const QList<AmountSummaryItem>& items)
{
    auto* column = makeColumn(card);
    column->setContentsMargins(16, 16, 16, 14);
    auto* title = makeLabel(name, 16, 800, colors::darkInk, 2, card);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    // Null tells the caller that the card carries no amounts, so m_amounts may be null in both
    // kinds of row.
    if (!showAmounts)
        return nullptr;
    column->addSpacing(14);
    auto* strip = new AmountSummaryStrip(items, true, card);
    column->addWidget(strip);
    return strip;
}

} // namespace

double CustomerListRow::openAmount(const accounts::AccountTableRow& row)
{
    // Values up to 0.009, negative ones included, count as no open amount, so rounding remains
    // below 0.01 do not show. Remaining goes first: remaining 0 and balance 12.5 give 12.5;
    // remaining 0.004 and balance 0 give 0.
    if (row.remaining > 0.009)
        return row.remaining;
    if (row.balance > 0.009)
        return row.balance;
    return 0;
}

CustomerListRow::CustomerListRow(const accounts::AccountTableRow& row, bool showAmounts, std::function<void()> onTap,
    QWidget* parent)
    : DecoratedBox(cardDecoration(), parent)
{
    setOnTap(std::move(onTap));
    m_amounts = buildAccountRow(this, row.name, showAmounts,
        { { QStringLiteral("Borç"), formatLira(row.remaining) }, { QStringLiteral("Ödeme"), formatLira(0) },
            { QStringLiteral("Kalan"), formatLira(openAmount(row)) } });
}

SupplierListRow::SupplierListRow(const accounts::AccountTableRow& row, bool showAmounts, std::function<void()> onTap,
    QWidget* parent)
    : DecoratedBox(cardDecoration(), parent)
{
    setOnTap(std::move(onTap));
    // Unlike the customer row, the last and emphasised amount comes from
    // accounts::remainingBalance(), not from openAmount().
    m_amounts = buildAccountRow(this, row.name, showAmounts,
        { { QStringLiteral("Alım"), formatLira(row.remaining) }, { QStringLiteral("Ödeme"), formatLira(0) },
            { QStringLiteral("Borç"), formatLira(accounts::remainingBalance(row)) } });
}

NoticeCard::NoticeCard(const Notice& notice, std::function<void()> onTap, QWidget* parent)
    : DecoratedBox(cardDecoration(), parent)
    , m_title(notice.title)
{
    // Read before the move below, after which onTap can no longer be relied on; the chevron at the
    // end depends on it.
    const bool tappable = bool(onTap);
    setOnTap(std::move(onTap));
    auto* row = makeRow(this, 12);
    row->setContentsMargins(14, 14, 14, 14);
    row->addWidget(makeIconBox(notice.icon, 22, notice.color, colors::withOpacity(notice.color, 0.12), 12, 9, this), 0,
        Qt::AlignTop);
    auto* texts = makeColumn(4);
    texts->addWidget(makeLabel(notice.title, 15, 800, colors::darkInk, 0, this));
    auto* message = makeLabel(notice.message, 13, 400, colors::greyBlueText, 0, this);
    message->setLineHeight(1.35);
    texts->addWidget(message);
    row->addLayout(texts, 1);
    if (tappable) {
        m_chevron = new KitIconView(KitIcon::named(QStringLiteral("chevron_right")), 22, colors::mutedIcon, this);
        row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    }
}

} // namespace tarvo::core
