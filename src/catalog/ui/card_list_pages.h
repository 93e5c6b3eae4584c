#pragma once

#include "core/ui/busy_spinner.h"

#include <QStackedWidget>

class QVBoxLayout;

namespace tarvo::catalog::ui {

using core::centredSpinner;

// A tab's three faces: the spinner while it loads, its empty view, and a scrolling column of cards.
class CardListPages : public QStackedWidget {
public:
    explicit CardListPages(QWidget* parent = nullptr);

    // The view shown when there are no cards; the pages take it over.
    void setEmptyPage(QWidget* page);
    // The parent for new cards.
    QWidget* listPage() const { return m_listPage; }
    // Places a card below the ones already there.
    void addCard(QWidget* card);
    void showState(bool loading, bool hasCards);
    bool showsEmptyView() const { return m_emptyPage && currentWidget() == m_emptyPage; }

private:
    QWidget* m_spinnerPage = nullptr;
    QWidget* m_emptyPage = nullptr;
    QWidget* m_scroll = nullptr;
    QWidget* m_listPage = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
};

} // namespace tarvo::catalog::ui
