/*
 * Shows a restaurant page as a full-size modal window and gives the pages their common title bar
 * and message bar. openRestaurantPage() wraps the page in a PageWindow and waits; the page knows
 * nothing of that window and just emits finished() through finish(). The window stores the result,
 * closes, and the waiting coroutine reads the stored value back.
 */
#include "restaurant/ui/restaurant_page.h"

#include "core/dialog_size.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_icon.h"
#include "core/ui/snack_bar.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo::restaurant::ui {

namespace {

// The frameless window a page fills; it follows the size of the window it was opened over.
class PageWindow : public QDialog {
public:
    // The page becomes a child of the window, so it is deleted along with it. A null `over` is
    // allowed and gives a window without a host.
    PageWindow(QWidget* over, RestaurantPage* page)
        : QDialog(over ? over->window() : nullptr, Qt::FramelessWindowHint | Qt::Dialog)
        , m_page(page)
    {
        setObjectName(QStringLiteral("restaurantPageWindow"));
        setModal(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        page->setParent(this);
        layout->addWidget(page);
        core::markAsPage(this);
        connect(page, &RestaurantPage::finished, this, [this](bool result) {
            // The result has to be stored before accept(), because closing the dialog is what lets
            // the waiting side read it.
            m_result = result;
            accept();
        });
        fitOverHost();
    }
    // Hides QDialog::result(): finish(true) and finish(false) both go through accept(), so the
    // dialog's own code could not tell them apart. It stays false when the window closes without
    // finished().
    bool result() const { return m_result; }

protected:
    void showEvent(QShowEvent* event) override
    {
        // Fitted again here because the host may have moved or been resized since the constructor
        // ran.
        fitOverHost();
        QDialog::showEvent(event);
    }

private:
    void fitOverHost()
    {
        // A dialog is placed in screen coordinates, so the host's inner top-left corner is mapped
        // to global first. Without a host the dialog keeps its own size.
        QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
        if (!host)
            return;
        setGeometry(QRect(host->mapToGlobal(QPoint(0, 0)), host->size()));
    }

    QPointer<RestaurantPage> m_page;
    bool m_result = false;
};

} // namespace

void RestaurantPage::finish(bool result)
{
    if (m_finished)
        return;
    // Set before the signal, so a slot that calls finish() again while it is being delivered
    // returns at once.
    m_finished = true;
    emit finished(result);
}

QCoro::Task<bool> openRestaurantPage(QWidget* over, RestaurantPage* page)
{
    auto* window = new PageWindow(over, page);
    QPointer<PageWindow> guard(window);
    // The guard turns null if the window is destroyed first, and the answer is then false.
    auto waiting = core::openDialogForResult<bool>(window, [guard] { return guard && guard->result(); }, false);
    co_return co_await waiting;
}

TitleBar makeTitleBar(const QString& title, bool withBack, QWidget* parent)
{
    TitleBar bar;
    bar.bar = new QWidget(parent);
    bar.bar->setObjectName(QStringLiteral("restaurantTitleBar"));
    bar.bar->setAttribute(Qt::WA_StyledBackground);
    bar.bar->setStyleSheet(QStringLiteral("#restaurantTitleBar { background: #1565C0; }"));
    auto* row = new QHBoxLayout(bar.bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(6);
    // Without the arrow `back` stays null, so callers may connect to it only after asking for one.
    if (withBack) {
        bar.back = new QToolButton(bar.bar);
        bar.back->setObjectName(QStringLiteral("pageBack"));
        bar.back->setToolTip(QStringLiteral("Geri"));
        bar.back->setIcon(core::KitIcon::named(QStringLiteral("arrow_back")).icon(22, Qt::white));
        bar.back->setIconSize(QSize(22, 22));
        bar.back->setAutoRaise(true);
        row->addWidget(bar.back);
    }
    bar.title = new QLabel(title, bar.bar);
    bar.title->setObjectName(QStringLiteral("pageTitle"));
    bar.title->setTextFormat(Qt::PlainText);
    bar.title->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: 700;"));
    // The stretch lets the title take the spare width, which pushes actions added later to the
    // right edge.
    row->addWidget(bar.title, 1);
    return bar;
}

QToolButton* makeTitleAction(TitleBar& bar, const QString& icon, const QString& toolTip, const QString& objectName)
{
    auto* button = new QToolButton(bar.bar);
    button->setObjectName(objectName);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setIcon(core::KitIcon::named(icon).icon(22, Qt::white));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { padding: 4px; border-radius: 6px; } "
                                         "QToolButton:hover { background: rgba(255,255,255,0.18); } "
                                         "QToolButton:disabled { background: transparent; }"));
    // Actions are appended, so the order of the calls is their order from left to right.
    bar.bar->layout()->addWidget(button);
    return button;
}

void showPageMessage(QWidget* page, const QString& text, const QColor& colour)
{
    core::showColoredSnackBar(page, text, colour, core::kLongSnackBarMs);
}

} // namespace tarvo::restaurant::ui
