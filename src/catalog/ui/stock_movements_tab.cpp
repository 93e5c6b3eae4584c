/*
 * Shows stock journal rows as a list of day cards. The tab hands the rows and the current time to
 * groupStockMovementsByDay, builds a card for each day it gets back and lets CardListPages pick
 * the loading, empty or list state. A card reads its day only while it is built, so new data
 * always means new cards. Opening or closing a card just shows or hides its body.
 */
#include "catalog/ui/stock_movements_tab.h"

#include "catalog/ui/card_list_pages.h"
#include "core/kit_colors.h"
#include "core/ui/decorated_box.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/kit_widgets.h"

namespace tarvo::catalog::ui {

StockMovementDayCard::StockMovementDayCard(const StockMovementDay& day, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("movementDayCard"));
    core::BoxDecoration look = core::cardDecoration();
    look.radius = 12;
    auto* frame = new core::DecoratedBox(look, this);
    auto* outer = core::makeColumn(this);
    outer->addWidget(frame);
    auto* column = core::makeColumn(frame);

    m_header = new core::DecoratedBox(core::BoxDecoration { Qt::transparent, 12, std::nullopt, 0, {} }, frame);
    m_header->setContentsMargins(14, 10, 14, 10);
    auto* headerRow = core::makeRow(m_header, 12);
    // A radius of 18 on a 36 by 36 box is half its side, which turns the box into a circle.
    core::BoxDecoration circle;
    circle.fill = core::colors::lightBlue;
    circle.radius = 18;
    auto* count = new core::DecoratedBox(circle, m_header);
    count->setFixedSize(36, 36);
    auto* countColumn = core::makeColumn(count);
    auto* countText = core::makeLabel(QString::number(day.rows.size()), 14, 700, core::colors::primaryBlue, 1, count);
    countText->setAlignment(Qt::AlignCenter);
    countColumn->addWidget(countText, 0, Qt::AlignCenter);
    headerRow->addWidget(count);
    auto* texts = core::makeColumn(2);
    m_title = core::makeLabel(day.title, 15, 700, core::colors::headingInk, 1, m_header);
    m_subtitle = core::makeLabel(QStringLiteral("%1 işlem").arg(day.rows.size()), 12, 400, core::colors::slateText, 1, m_header);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    headerRow->addLayout(texts, 1);
    headerRow->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("chevron_down")), 20, core::colors::slateText, m_header));
    // The tap sits on the header alone, so a tap on the lines below does not close the card.
    m_header->setOnTap([this] { setExpanded(!isExpanded()); });
    column->addWidget(m_header);

    m_body = new QWidget(frame);
    auto* lines = core::makeColumn(m_body, 0);
    m_body->setContentsMargins(14, 0, 14, 10);
    for (const StockMovementRow& row : day.rows) {
        // A change of 0 falls on the outgoing side: like -4 it gets the down chevron and the error
        // colour, while +12 gets the up chevron and the success colour.
        const bool in = row.changeAmount > 0;
        Line line { row.productName.isNull() ? QStringLiteral("—") : row.productName,
            movementTimeText(row.createdAt) + QStringLiteral(" · ") + stockMovementTypeLabel(row.movementType),
            movementChangeText(row.changeAmount), in ? core::colors::success : core::colors::error };
        // The same texts fill the labels below, so lines() can report the content without
        // searching the widgets.
        m_lines.append(line);
        auto* lineRow = new QWidget(m_body);
        lineRow->setObjectName(QStringLiteral("movementLine"));
        auto* rowLayout = core::makeRow(lineRow, 12);
        lineRow->setContentsMargins(0, 6, 0, 6);
        rowLayout->addWidget(new core::KitIconView(
            core::KitIcon::named(in ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down")), 20, line.color, lineRow));
        auto* lineTexts = core::makeColumn(2);
        lineTexts->addWidget(core::makeLabel(line.title, 14, 600, core::colors::headingInk, 1, lineRow));
        lineTexts->addWidget(core::makeLabel(line.subtitle, 12, 400, core::colors::slateText, 1, lineRow));
        rowLayout->addLayout(lineTexts, 1);
        rowLayout->addWidget(core::makeLabel(line.change, 15, 800, line.color, 1, lineRow));
        lines->addWidget(lineRow);
    }
    column->addWidget(m_body);
    m_body->setVisible(false);
}

QString StockMovementDayCard::title() const { return m_title->text(); }
QString StockMovementDayCard::subtitle() const { return m_subtitle->text(); }
// isHidden reads the body's own flag. isVisible would also be false for an open card whose tab is
// not on screen, and the next tap would then fail to close it.
bool StockMovementDayCard::isExpanded() const { return !m_body->isHidden(); }
void StockMovementDayCard::setExpanded(bool expanded) { m_body->setVisible(expanded); }

StockMovementsTab::StockMovementsTab(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("stockMovementsTab"));
    auto* column = core::makeColumn(this);
    m_pages = new CardListPages(this);
    column->addWidget(m_pages);
    m_pages->setEmptyPage(new core::InfoPlaceholder(core::KitIcon::named(QStringLiteral("chevron_up")), QStringLiteral("Henüz stok hareketi yok"), std::nullopt, m_pages));
    showPage();
}

void StockMovementsTab::setLoading(bool loading)
{
    m_loading = loading;
    showPage();
}

// Replaces all cards, so pointers taken earlier from dayCards() dangle after this call. It leaves
// m_loading alone: the caller ends the loading state with setLoading(false).
void StockMovementsTab::setMovements(const QList<StockMovementRow>& rows, const QDateTime& now)
{
    // Deleting a child widget also takes it out of its parent and layout, so only the pointer list
    // needs clearing afterwards.
    for (StockMovementDayCard* card : std::as_const(m_cards))
        delete card;
    m_cards.clear();
    const QList<StockMovementDay> days = groupStockMovementsByDay(rows, now);
    for (const StockMovementDay& day : days) {
        auto* card = new StockMovementDayCard(day, m_pages->listPage());
        m_pages->addCard(card);
        m_cards.append(card);
    }
    showPage();
}

bool StockMovementsTab::showsEmptyView() const { return m_pages->showsEmptyView(); }

// Derives the page from both the flag and the cards, so it must run after a change to either.
void StockMovementsTab::showPage() { m_pages->showState(m_loading, !m_cards.isEmpty()); }

} // namespace tarvo::catalog::ui
