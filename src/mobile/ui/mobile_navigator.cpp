#include "mobile/ui/mobile_navigator.h"

#include "core/ui/mobile_page_scaffold.h"

#include <QTimer>

namespace tarvo::mobile::ui {

namespace {

// The header of the page itself: the page when it is a scaffold, else its shallowest scaffold (a
// module with a stack of its own has only its first page's scaffold when it is pushed).
core::MobilePageScaffold* headerScaffoldOf(QWidget* page)
{
    if (auto* scaffold = qobject_cast<core::MobilePageScaffold*>(page))
        return scaffold;
    core::MobilePageScaffold* best = nullptr;
    int bestDepth = 0;
    for (core::MobilePageScaffold* candidate : page->findChildren<core::MobilePageScaffold*>()) {
        int depth = 0;
        for (QWidget* w = candidate; w && w != page; w = w->parentWidget())
            ++depth;
        if (!best || depth < bestDepth) {
            best = candidate;
            bestDepth = depth;
        }
    }
    return best;
}

} // namespace

MobileNavigator::MobileNavigator(QWidget* first, QWidget* parent)
    : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("mobileNavigator"));
    if (first)
        push(first);
}

MobileNavigator::~MobileNavigator()
{
    // Pages going down with the navigator are closed too: whoever waits for one learns it.
    const auto waiting = std::exchange(m_onClosed, {});
    for (const auto& closed : waiting) {
        if (closed)
            closed();
    }
}

MobileNavigator* MobileNavigator::of(const QWidget* widget)
{
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* navigator = qobject_cast<MobileNavigator*>(w))
            return navigator;
    }
    return nullptr;
}

MobileNavigator* MobileNavigator::outermost(const QWidget* widget)
{
    MobileNavigator* found = nullptr;
    for (MobileNavigator* n = of(widget); n; n = of(n))
        found = n;
    return found;
}

void MobileNavigator::adopt(QWidget* page)
{
    if (core::MobilePageScaffold* scaffold = headerScaffoldOf(page)) {
        QPointer<QWidget> guard(page);
        connect(scaffold, &core::MobilePageScaffold::backRequested, this, [this, guard] {
            // After the button's own handling: the page may be deleted by the close.
            QTimer::singleShot(0, this, [this, guard] {
                if (guard)
                    pop(guard);
            });
        });
    }
    connect(page, &QObject::destroyed, this, [this, page] {
        if (auto closed = m_onClosed.take(page))
            closed();
    });
}

void MobileNavigator::push(QWidget* page, std::function<void()> closed)
{
    if (!page)
        return;
    adopt(page);
    if (closed)
        m_onClosed.insert(page, std::move(closed));
    addWidget(page);
    setCurrentWidget(page);
    page->show();
}

void MobileNavigator::drop(QWidget* page)
{
    removeWidget(page);
    page->hide();
    if (auto closed = m_onClosed.take(page))
        closed();
    emit pageClosed(page);
    page->deleteLater();
}

void MobileNavigator::removeFrom(int index)
{
    while (count() > index)
        drop(widget(count() - 1));
}

bool MobileNavigator::pop(QWidget* page)
{
    const int index = page ? indexOf(page) : -1;
    if (index <= 0)
        return false;
    removeFrom(index);
    setCurrentIndex(count() - 1);
    return true;
}

void MobileNavigator::replace(QWidget* existing, QWidget* page)
{
    const int index = existing ? indexOf(existing) : -1;
    if (index < 0) {
        // The page it was to replace has gone meanwhile.
        page->hide();
        page->deleteLater();
        return;
    }
    adopt(page);
    insertWidget(index, page);
    setCurrentWidget(page);
    page->show();
    removeFrom(index + 1);
}

void MobileNavigator::replaceAll(QWidget* page)
{
    adopt(page);
    insertWidget(0, page);
    setCurrentWidget(page);
    page->show();
    removeFrom(1);
}

QWidget* MobileNavigator::makeStaffSignIn()
{
    QWidget* page = m_staffSignIn ? m_staffSignIn(this) : nullptr;
    m_staffSignInPages.removeIf([](const QPointer<QWidget>& made) { return made.isNull(); });
    if (page)
        m_staffSignInPages.append(page);
    return page;
}

void MobileNavigator::replaceWithStaffSignIn(QWidget* page)
{
    const int index = page ? indexOf(page) : -1;
    if (index < 0)
        return;
    // A staff sign-in already under the page (the one that led there, whose gate now shows the paired
    // sign-in) is gone back to, so that only one stays.
    for (int below = index - 1; below >= 0; --below) {
        if (m_staffSignInPages.contains(widget(below))) {
            removeFrom(below + 1);
            setCurrentIndex(below);
            return;
        }
    }
    if (QWidget* signIn = makeStaffSignIn())
        replace(page, signIn);
}

void MobileNavigator::resetToStaffSignIn()
{
    MobileNavigator* root = outermost(this);
    if (root && root != this) {
        root->resetToStaffSignIn();
        return;
    }
    if (QWidget* signIn = makeStaffSignIn())
        replaceAll(signIn);
}

} // namespace tarvo::mobile::ui
