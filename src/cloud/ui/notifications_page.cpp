#include "cloud/ui/notifications_page.h"

#include "cloud/business_sync_settings.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_icon.h"
#include "core/ui/pull_to_refresh.h"
#include "core/ui/tap_area.h"
#include "core/ui/report_blocks.h"
#include "core/ui/kit_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo::cloud::ui {

namespace {

enum NoticesPane { loadingPane = 0, listPane = 1, emptyPane = 2 };

// One notice: a tinted symbol, the title and the explanation; a tap runs the notice's action.
class NoticeTile final : public core::TapArea {
public:
    NoticeTile(const core::DashboardNotice& notice, QWidget* parent)
        : core::TapArea(notice.onTap, parent)
    {
        setObjectName(QStringLiteral("noticeTile"));
        setAttribute(Qt::WA_StyledBackground, true);
        setStyleSheet(QStringLiteral("#noticeTile { background: #FFFFFF; border: 1px solid #ECEFF1; border-radius: 12px; }"));
        auto* icon = new QLabel(this);
        const QColor tint = notice.color.isValid() ? notice.color : QColor(QStringLiteral("#1565C0"));
        icon->setFixedSize(40, 40);
        icon->setAlignment(Qt::AlignCenter);
        icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;")
                                .arg(QColor(tint.red(), tint.green(), tint.blue(), 36).name(QColor::HexArgb)));
        icon->setPixmap(notice.icon.pixmap(22, tint, devicePixelRatioF()));
        auto* title = new QLabel(notice.title, this);
        title->setObjectName(QStringLiteral("noticeTitle"));
        title->setTextFormat(Qt::PlainText);
        title->setStyleSheet(QStringLiteral("font-weight: 600; color: #263238;"));
        auto* message = new QLabel(notice.message, this);
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        message->setStyleSheet(QStringLiteral("color: #546E7A;"));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(title);
        texts->addWidget(message);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(12);
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addLayout(texts, 1);
    }
};

} // namespace

NotificationsPage::NotificationsPage(core::DashboardNoticesLoader loader, BusinessSyncSettings* settings, QWidget* parent)
    : QWidget(parent)
    , m_loader(std::move(loader))
    , m_count(new QLabel(QStringLiteral("0"), this))
    , m_stack(new QStackedWidget(this))
    , m_scroll(new QScrollArea(this))
    , m_list(new QWidget)
    , m_listLayout(new QVBoxLayout(m_list))
    , m_empty(new core::EmptyStateView(QStringLiteral("Yeni bildiriminiz bulunmuyor."), core::KitIcon::named(QStringLiteral("notifications"))))
{
    setObjectName(QStringLiteral("notificationsPage"));
    auto* title = new QLabel(QStringLiteral("Bildirimler"), this);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700; color: #263238;"));
    auto* subtitle = new QLabel(QStringLiteral("Aktif uyarı"), this);
    subtitle->setStyleSheet(QStringLiteral("color: #78909C;"));
    m_count->setObjectName(QStringLiteral("noticeCount"));
    m_count->setStyleSheet(QStringLiteral("font-size: 34px; font-weight: 700; color: #1565C0;"));
    auto* heading = new QHBoxLayout;
    auto* headingTexts = new QVBoxLayout;
    headingTexts->addWidget(title);
    headingTexts->addWidget(subtitle);
    heading->addLayout(headingTexts, 1);
    heading->addWidget(m_count, 0, Qt::AlignVCenter);

    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(10);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(m_list);
    new core::PullToRefresh(m_scroll, [this] { reload(); });

    auto* loading = new QWidget(this);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(core::centredSpinner(loading));
    m_stack->addWidget(loading);
    m_stack->addWidget(m_scroll);
    m_stack->addWidget(m_empty);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);
    layout->addLayout(heading);
    layout->addWidget(m_stack, 1);
    m_stack->setCurrentIndex(loadingPane);

    if (settings)
        connect(settings, &BusinessSyncSettings::changed, this, &NotificationsPage::reload);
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
    if (m_notices.isEmpty())
        m_stack->setCurrentIndex(loadingPane);
}

void NotificationsPage::setNotices(QList<core::DashboardNotice> notices)
{
    std::stable_sort(notices.begin(), notices.end(),
        [](const core::DashboardNotice& a, const core::DashboardNotice& b) { return a.priority > b.priority; });
    m_notices = std::move(notices);
    m_loading = false;
    rebuildList();
}

void NotificationsPage::rebuildList()
{
    core::clearLayout(m_listLayout);
    for (const core::DashboardNotice& notice : m_notices)
        m_listLayout->addWidget(new NoticeTile(notice, m_list));
    m_listLayout->addStretch(1);
    m_count->setText(QString::number(m_notices.size()));
    m_stack->setCurrentIndex(m_notices.isEmpty() ? emptyPane : listPane);
}

QString NotificationsPage::countText() const { return m_count->text(); }

QStringList NotificationsPage::tileTitles() const
{
    QStringList titles;
    for (const QLabel* title : m_list->findChildren<QLabel*>(QStringLiteral("noticeTitle")))
        titles.append(title->text());
    return titles;
}

bool NotificationsPage::emptyShown() const { return !m_loading && m_stack->currentIndex() == emptyPane; }

} // namespace tarvo::cloud::ui
