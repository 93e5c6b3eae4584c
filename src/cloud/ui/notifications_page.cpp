/*
 * Shows the notices a loader delivers, switching one stack between a spinner, the card list and an
 * empty view. Reloading only calls the loader with the page; the loader answers through
 * setNoticesLoading and setNotices, and setNotices sorts the notices, stores them and rebuilds the
 * cards and the header count. Construction, a pull on the list and a settings change all go
 * through the same reload. The stored notices also decide whether a new load shows the spinner or
 * leaves the current cards up.
 */
#include "cloud/ui/notifications_page.h"

#include "cloud/business_sync_settings.h"
#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/mobile_page_stack.h"
#include "core/ui/pull_to_refresh.h"
#include "core/ui/report_blocks.h"
#include "core/ui/summary_blocks.h"

#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo::cloud::ui {

namespace {

// These values are stack indexes, so they must match the order of the addWidget calls in the
// constructor.
enum NoticesPane { loadingPane = 0, listPane = 1, emptyPane = 2 };

} // namespace

// The initializers lean on the member order in the header: m_stack has to exist before m_scroll
// takes it as parent, and m_list before its layout.
NotificationsPage::NotificationsPage(core::DashboardNoticesLoader loader, BusinessSyncSettings* settings, QWidget* parent)
    : QWidget(parent)
    , m_loader(std::move(loader))
    , m_count(core::makeLabel(QStringLiteral("0"), 34, 800, Qt::white, 1))
    , m_stack(new QStackedWidget)
    , m_scroll(core::clearScrollArea(m_stack))
    , m_list(new QWidget)
    , m_listLayout(new QVBoxLayout(m_list))
    , m_empty(new core::EmptyStateView(QStringLiteral("Yeni bildiriminiz bulunmuyor."), core::KitIcon::named(QStringLiteral("notifications"))))
{
    setObjectName(QStringLiteral("notificationsPage"));
    m_count->setObjectName(QStringLiteral("noticeCount"));
    m_count->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    m_listLayout->setContentsMargins(16, 16, 16, 16);
    m_listLayout->setSpacing(0);
    m_scroll->setObjectName(QStringLiteral("noticesScroll"));
    core::setClearScrollContent(m_scroll, m_list);
    new core::PullToRefresh(m_scroll, [this] { reload(); });

    auto* emptyPage = new QWidget(m_stack);
    auto* emptyColumn = core::makeColumn(emptyPage);
    emptyColumn->setContentsMargins(0, 16, 0, 0);
    emptyColumn->addWidget(m_empty);
    emptyColumn->addStretch(1);
    m_stack->addWidget(core::centredSpinner(m_stack));
    m_stack->addWidget(m_scroll);
    m_stack->addWidget(emptyPage);
    m_stack->setCurrentIndex(loadingPane);

    // The phone's page frame: its back button is the way home.
    core::MobilePageScaffold::Fields fields;
    fields.title = QStringLiteral("Bildirimler");
    fields.subtitle = QStringLiteral("Aktif uyarı");
    fields.headerView = m_count;
    fields.body = m_stack;
    m_scaffold = new core::MobilePageScaffold(std::move(fields), this);
    core::makeColumn(this)->addWidget(m_scaffold);

    if (settings)
        connect(settings, &BusinessSyncSettings::changed, this, &NotificationsPage::reload);
    // Last, because a loader may answer at once, and setNotices needs the list, the count and the
    // stack in place.
    reload();
}

void NotificationsPage::reload()
{
    if (m_loader)
        m_loader(*this);
}

void NotificationsPage::setNoticesLoading()
{
    m_loading = true;
    // With cards already on display they stay up during a reload; the spinner appears only when
    // there is nothing to show.
    if (m_notices.isEmpty())
        m_stack->setCurrentIndex(loadingPane);
}

void NotificationsPage::setNotices(QList<core::DashboardNotice> notices)
{
    // Higher priority comes first, and a stable sort keeps the loader's order among equals:
    // priorities 1, 3, 3 become 3, 3, 1 with the two 3s in the order they arrived.
    std::stable_sort(notices.begin(), notices.end(),
        [](const core::DashboardNotice& a, const core::DashboardNotice& b) { return a.priority > b.priority; });
    m_notices = std::move(notices);
    m_loading = false;
    rebuildList();
}

void NotificationsPage::rebuildList()
{
    core::clearLayout(m_listLayout);
    for (const core::DashboardNotice& notice : m_notices) {
        auto* card = new core::NoticeCard({ notice.title, notice.message, notice.icon,
                                              notice.color.isValid() ? notice.color : core::colors::primaryBlue },
            notice.onTap, m_list);
        card->setObjectName(QStringLiteral("noticeTile"));
        m_listLayout->addWidget(card);
        m_listLayout->addSpacing(10);
    }
    // The stretch takes the spare height, so a few cards stay at the top at their own size.
    m_listLayout->addStretch(1);
    m_count->setText(QString::number(m_notices.size()));
    m_stack->setCurrentIndex(m_notices.isEmpty() ? emptyPane : listPane);
}

QString NotificationsPage::countText() const { return m_count->text(); }

QStringList NotificationsPage::tileTitles() const
{
    QStringList titles;
    for (const core::NoticeCard* card : m_list->findChildren<core::NoticeCard*>(QStringLiteral("noticeTile")))
        titles.append(card->title());
    return titles;
}

bool NotificationsPage::emptyShown() const { return !m_loading && m_stack->currentIndex() == emptyPane; }

} // namespace tarvo::cloud::ui
