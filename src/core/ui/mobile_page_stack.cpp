/*
 * Runs the pages of a phone module as coroutines: push() shows a page, waits until it reports a
 * result or is destroyed, then removes it and brings back the page that was shown before.
 * pushMobilePage() finds the stack by walking up from a widget, or builds a window with a stack of
 * its own. The remaining functions make scroll areas without a fill and the card lists in them,
 * and the search sheet passes its text on as it changes. The card functions depend on the column
 * that mobileCardList() sets up, with a stretch as its last item.
 */
#include "core/ui/mobile_page_stack.h"

#include "core/kit_colors.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/pull_to_refresh.h"

#include <QCoroFuture>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace tarvo::core {

MobilePageStack::MobilePageStack(MobileStackPage* first, QWidget* parent)
    : QStackedWidget(parent)
{
    addWidget(first);
    setCurrentWidget(first);
}

MobilePageStack* MobilePageStack::of(QWidget* widget)
{
    // The search starts at the widget itself and stops at the nearest stack, so inside nested
    // stacks the inner one is used. A null widget gives null.
    for (QWidget* at = widget; at; at = at->parentWidget()) {
        if (auto* stack = qobject_cast<MobilePageStack*>(at))
            return stack;
    }
    return nullptr;
}

QCoro::Task<bool> MobilePageStack::push(MobileStackPage* page)
{
    QPointer<MobilePageStack> self(this);
    // Must be read before the new page becomes current. Both pointers are guarded because the
    // stack or the lower page can be deleted during the wait.
    QPointer<QWidget> below(currentWidget());
    addWidget(page);
    setCurrentWidget(page);
    // Settled once: by the page's end, or with false when the page goes away first.
    auto answer = std::make_shared<QPromise<bool>>();
    answer->start();
    // A page that closed with true is destroyed later and reports false as well; the finished
    // check makes the first answer the one that counts.
    auto settle = [answer](bool value) {
        if (answer->future().isFinished())
            return;
        answer->addResult(value);
        answer->finish();
    };
    connect(page, &MobileStackPage::pageClosed, page, settle);
    connect(page, &QObject::destroyed, [settle] { settle(false); });
    QPointer<MobileStackPage> shown(page);
    const QFuture<bool> ended = answer->future();
    const bool result = co_await ended;
    // With the stack gone its members must not be touched, but the result lives in the coroutine
    // and can still be returned.
    if (!self)
        co_return result;
    if (shown) {
        // removeWidget() only takes the page out and leaves it alive, so deletion is asked for
        // separately. deleteLater() lets any handler of the page that is still running finish
        // first.
        removeWidget(shown);
        shown->deleteLater();
    }
    if (below)
        setCurrentWidget(below);
    co_return result;
}

QCoro::Task<bool> pushMobilePage(QWidget* from, MobileStackPage* page)
{
    if (MobilePageStack* stack = MobilePageStack::of(from)) {
        auto pushing = stack->push(page);
        co_return co_await pushing;
    }
    // A page shown on its own (no module stack around it) gets a window.
    auto* window = new QDialog(from ? from->window() : nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(from ? from->window()->size() : QSize(420, 800));
    // The stack needs a first page, so a blank one lies at the bottom and the real page is pushed
    // over it.
    auto* stack = new MobilePageStack(new MobileStackPage(window), window);
    makeColumn(window)->addWidget(stack);
    window->show();
    // If the user closes the window, it is deleted together with the stack and the page. The
    // page's destruction settles the wait with false, and the guard is then null, so there is
    // nothing left to close.
    QPointer<QDialog> guard(window);
    auto pushing = stack->push(page);
    const bool result = co_await pushing;
    if (guard)
        guard->close();
    co_return result;
}

QScrollArea* clearScrollArea(QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    return area;
}

void setClearScrollContent(QScrollArea* area, QWidget* content)
{
    area->setWidget(content);
    content->setAutoFillBackground(false);
}

QScrollArea* mobileCardList(QWidget* parent, std::function<void()> reload)
{
    QScrollArea* area = clearScrollArea(parent);
    auto* content = new QWidget(area);
    auto* column = makeColumn(content, 10);
    column->setContentsMargins(16, 12, 16, 16);
    // The stretch holds the cards at the top when they don't fill the list. New cards have to be
    // inserted before it, because clearMobileCards() keeps whatever item is last.
    column->addStretch(1);
    setClearScrollContent(area, content);
    if (reload)
        new PullToRefresh(area, std::move(reload));
    return area;
}

// The cast is unchecked, so the list must come from mobileCardList() or have a content widget with
// a vertical box layout.
QVBoxLayout* mobileCardColumn(QScrollArea* list) { return static_cast<QVBoxLayout*>(list->widget()->layout()); }

QWidget* mobileCardHost(QScrollArea* list) { return list->widget(); }

void clearMobileCards(QScrollArea* list)
{
    QVBoxLayout* column = mobileCardColumn(list);
    // Stops at the trailing stretch: three cards and the stretch make a count of 4, and three
    // passes leave 1.
    while (column->count() > 1) {
        QLayoutItem* item = column->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // Until the event loop deletes it, the card is still a child of the host. The mark
            // lets shownMobileCards() skip it when the list is refilled at once.
            widget->setProperty("leaving", true);
            widget->deleteLater();
        }
        delete item->layout();
        delete item;
    }
}

MobileSearchSheet::MobileSearchSheet(const QString& hint, std::function<void(const QString&)> onChanged, QWidget* parent)
    : BottomSheetDialog(parent)
{
    setHeightFraction(0.45);
    m_field = new QLineEdit(sheet());
    m_field->setObjectName(QStringLiteral("mobileSearchField"));
    m_field->setPlaceholderText(hint);
    m_field->setMinimumHeight(44);
    m_field->setClearButtonEnabled(true);
    m_field->addAction(KitIcon::named(QStringLiteral("search")).icon(18, colors::slateText), QLineEdit::LeadingPosition);
    sheetLayout()->addWidget(m_field);
    sheetLayout()->addStretch(1);
    // textChanged also fires for the clear button and for text set by code, so the receiver hears
    // about an emptied field too.
    connect(m_field, &QLineEdit::textChanged, this, [onChanged](const QString& text) {
        if (onChanged)
            onChanged(text);
    });
    m_field->setFocus();
}

} // namespace tarvo::core
