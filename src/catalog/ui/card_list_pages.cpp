/*
 * Stacks a spinner, an optional empty view and a scrolling card column, and showState picks one.
 * Loading wins over the rest; without an empty page, an empty list shows the bare column.
 */
#include "catalog/ui/card_list_pages.h"

#include "core/ui/busy_spinner.h"
#include "core/ui/kit_widgets.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace tarvo::catalog::ui {

CardListPages::CardListPages(QWidget* parent)
    : QStackedWidget(parent)
{
    m_spinnerPage = centredSpinner(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listPage = new QWidget(scroll);
    m_listLayout = core::makeColumn(m_listPage, 12);
    // This stretch stays the last item and keeps the cards at the top, which is why addCard
    // inserts at count - 1.
    m_listLayout->addStretch(1);
    scroll->setWidget(m_listPage);
    m_scroll = scroll;
    addWidget(m_spinnerPage);
    addWidget(m_scroll);
}

void CardListPages::setEmptyPage(QWidget* page)
{
    delete m_emptyPage;
    m_emptyPage = page;
    insertWidget(indexOf(m_scroll), page);
}

void CardListPages::addCard(QWidget* card)
{
    m_listLayout->insertWidget(m_listLayout->count() - 1, card);
}

void CardListPages::showState(bool loading, bool hasCards)
{
    if (loading)
        setCurrentWidget(m_spinnerPage);
    else if (!hasCards && m_emptyPage)
        setCurrentWidget(m_emptyPage);
    else
        setCurrentWidget(m_scroll);
}

} // namespace tarvo::catalog::ui
