#pragma once

#include "core/ui/bottom_sheet_dialog.h"

#include <QCoroTask>
#include <QStackedWidget>
#include <QWidget>

#include <functional>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace tarvo::core {

// A page of a phone module that ends with a result (true: something changed).
class MobileStackPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void closePage(bool result) { emit pageClosed(result); }

signals:
    void pageClosed(bool result);
};

// The page stack of one phone module: its first page at the bottom, pushed pages over it until they
// close.
class MobilePageStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit MobilePageStack(MobileStackPage* first, QWidget* parent = nullptr);

    // Shows the page over the others and gives its result once it closed (false when it went away
    // first); the page is deleted afterwards.
    QCoro::Task<bool> push(MobileStackPage* page);
    // The stack that holds the widget, if any.
    static MobilePageStack* of(QWidget* widget);
};

// Pushes the page onto the stack that holds from; without one the page shows in a window of its own.
QCoro::Task<bool> pushMobilePage(QWidget* from, MobileStackPage* page);

// A phone page's vertical scroll area that shows the ground below it (the page's colour, a sheet's
// white) and never scrolls sideways.
QScrollArea* clearScrollArea(QWidget* parent);
// Puts the content in and keeps it clear: QScrollArea::setWidget turns the content's fill on.
void setClearScrollContent(QScrollArea* area, QWidget* content);

// A scrolling card column on the page's ground whose pull down from the top reloads it.
QScrollArea* mobileCardList(QWidget* parent, std::function<void()> reload);
QVBoxLayout* mobileCardColumn(QScrollArea* list);
// Takes every card out of the column; each is marked "leaving" at once and deleted later.
void clearMobileCards(QScrollArea* list);
QWidget* mobileCardHost(QScrollArea* list); // the widget the cards sit in
// The cards the list shows: the host's direct children (of that object name, when one is given) not
// on their way out.
template <typename Card = QWidget>
QList<Card*> shownMobileCards(QScrollArea* list, const QString& objectName = QString())
{
    QList<Card*> shown;
    for (Card* card : mobileCardHost(list)->findChildren<Card*>(objectName, Qt::FindDirectChildrenOnly)) {
        if (!card->property("leaving").toBool())
            shown.append(card);
    }
    return shown;
}

// The phone search sheet: one field that starts empty and hands every change on at once; the
// search stays in force when the sheet closes.
class MobileSearchSheet : public BottomSheetDialog {
    Q_OBJECT
public:
    MobileSearchSheet(const QString& hint, std::function<void(const QString&)> onChanged, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }

private:
    QLineEdit* m_field;
};

} // namespace tarvo::core
