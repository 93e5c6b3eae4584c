/*
 * Draws one card per table with a selector for its waiter. The load method reads tables, staff and
 * assignments one after another, then puts them into the members and redraws. A choice in a
 * selector goes to chooseWaiter, which writes it and reads the assignments back, so the selectors
 * show what is stored and not what was clicked. The free functions offeredWaiters and waiterLabel
 * decide which people a selector lists and under what text.
 */
#include "restaurant/ui/waiter_assignment_screen.h"

#include "core/money_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/kit_icon.h"
#include "reports/staff_reports.h"
#include "restaurant/qr_menu_settings.h"
#include "core/ui/kit_widgets.h"

#include <QComboBox>
#include <QCoroFuture>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo::restaurant::ui {

namespace {

const QString kRedPalette = QStringLiteral("#C62828");

qint64 idOf(const QVariantMap& user) { return core::parseIntLoose(user.value(QStringLiteral("id"))); }

// A user without an is_active value, or with a null one, counts as active; a value that parses to
// 0 shuts the user out. So a missing key gives true, 1 gives true and 0 gives false.
bool isActiveUser(const QVariantMap& user)
{
    const QVariant active = user.value(QStringLiteral("is_active"));
    return active.isNull() || !active.isValid() || core::parseIntLoose(active) != 0;
}

} // namespace

QString waiterLabel(const QVariantMap& user, const QSet<qint64>& waiterIds)
{
    QString label = user.value(QStringLiteral("full_name")).toString();
    if (label.isEmpty())
        label = user.value(QStringLiteral("username")).toString();
    if (label.isEmpty())
        label = QStringLiteral("Kullanıcı #%1").arg(idOf(user));
    // The suffix marks someone who is still assigned to a table but is not among the waiters, so
    // the entry stays recognisable in the selector.
    if (!waiterIds.contains(idOf(user)))
        label += QStringLiteral(" (garson yetkisi yok)");
    return label;
}

QList<QVariantMap> offeredWaiters(
    const QList<QVariantMap>& waiters, const QList<QVariantMap>& activeUsers, const WaiterAssignmentMap& assignments)
{
    QList<QVariantMap> offered = waiters;
    QSet<qint64> ids;
    for (const QVariantMap& waiter : waiters)
        ids.insert(idOf(waiter));
    // This copy is taken before the loop below adds to ids. The growing set stops duplicates,
    // while the copy still tells real waiters apart for the labels. With waiters 3 and 5 and
    // assignments 5, 7 and 7, the result holds 3, 5 and 7 once each, and only 7 gets the suffix.
    const QSet<qint64> waiterIds = ids;
    for (const qint64 assigned : assignments) {
        if (ids.contains(assigned))
            continue;
        ids.insert(assigned);
        // If no active user has this id, the record keeps the id alone and 7 is labelled
        // "Kullanıcı #7 (garson yetkisi yok)".
        QVariantMap record { { QStringLiteral("id"), assigned } };
        for (const QVariantMap& user : activeUsers) {
            if (idOf(user) == assigned) {
                record = user;
                break;
            }
        }
        offered.append(record);
    }
    // The comparison goes by character code and not by the rules of a language, so capitals come
    // before small letters and "Ç" comes after "Z". Equal labels keep their earlier order.
    std::stable_sort(offered.begin(), offered.end(), [&waiterIds](const QVariantMap& a, const QVariantMap& b) {
        return QString::compare(waiterLabel(a, waiterIds), waiterLabel(b, waiterIds), Qt::CaseSensitive) < 0;
    });
    return offered;
}

WaiterAssignmentScreen::WaiterAssignmentScreen(RestaurantScreenServices services, QWidget* parent)
    : RestaurantPage(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("waiterAssignmentScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    TitleBar bar = makeTitleBar(QStringLiteral("Garson Atamaları"), true, this);
    connect(bar.back, &QToolButton::clicked, this, [this] { finish(false); });
    m_refresh = makeTitleAction(bar, QStringLiteral("refresh"), QStringLiteral("Yenile"), QStringLiteral("assignmentsRefresh"));
    connect(m_refresh, &QToolButton::clicked, this, [this] { load(); });
    column->addWidget(bar.bar);

    m_body = new QStackedWidget(this);
    m_loadingPage = new QWidget(m_body);
    auto* loadingColumn = new QVBoxLayout(m_loadingPage);
    loadingColumn->addStretch();
    loadingColumn->addWidget(new core::BusySpinner(36, 3.5, kAccentBlue, m_loadingPage), 0, Qt::AlignHCenter);
    loadingColumn->addStretch();
    m_body->addWidget(m_loadingPage);
    m_emptyPage = new core::InfoPlaceholder(core::KitIcon::named(QStringLiteral("table")), QStringLiteral("Masa yok"),
        QStringLiteral("Restoran → QR Menü bölümünden masa ekleyin, ardından garson atayın."), m_body);
    m_emptyPage->setObjectName(QStringLiteral("assignmentsEmpty"));
    m_body->addWidget(m_emptyPage);
    auto* scroll = new QScrollArea(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(scroll);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(16, 16, 16, 16);
    m_listLayout->setSpacing(10);
    scroll->setWidget(m_list);
    // The scroll area is the third page. No member points to it, so redraw selects it as index 2,
    // and a page inserted before it would shift that number.
    m_body->addWidget(scroll);
    column->addWidget(m_body, 1);
    redraw();
    load();
}

// Nothing but the loading flag changes until all three reads are over, so redraw never combines
// new tables with old assignments. After each wait the coroutine stops if the screen is gone.
QCoro::Task<> WaiterAssignmentScreen::load()
{
    QPointer self(this);
    m_loading = true;
    redraw();
    auto readingTables = m_services.qrMenu->loadTables();
    const std::optional<QList<RestaurantTable>> tables = co_await readingTables;
    if (!self)
        co_return;
    QList<QVariantMap> users;
    // Without a database the user list stays empty, and the selectors then offer only the ids
    // already assigned.
    if (m_services.database) {
        auto readingUsers = reports::getStaffUsers(*m_services.database);
        users = co_await readingUsers;
        if (!self)
            co_return;
    }
    auto readingAssignments = m_services.assignments->readWaiterAssignments();
    const WaiterAssignmentMap assignments = co_await readingAssignments;
    if (!self)
        co_return;
    // A read that gave no value keeps the tables shown before, while an empty list replaces them
    // and leads to the empty page.
    m_tables = tables.value_or(m_tables);
    m_activeUsers.clear();
    m_waiters.clear();
    // The active users serve to name assigned people, and the waiters are the part of them that
    // may be chosen. An inactive user who is still assigned is in neither list and therefore
    // appears by id only. Without canActAsWaiter nobody counts as a waiter.
    for (const QVariantMap& user : users) {
        if (!isActiveUser(user))
            continue;
        m_activeUsers.append(user);
        if (m_services.canActAsWaiter && m_services.canActAsWaiter(user))
            m_waiters.append(user);
    }
    m_assignments = assignments;
    m_loading = false;
    redraw();
}

// Both arguments are taken by value because the coroutine outlives the call that started it, and
// its redraw replaces the selector the choice came from.
QCoro::Task<> WaiterAssignmentScreen::chooseWaiter(QString tableId, std::optional<qint64> userId)
{
    QPointer self(this);
    auto saving = m_services.assignments->assignWaiterToTable(tableId, userId);
    const bool saved = co_await saving;
    if (!self)
        co_return;
    if (!saved)
        showPageMessage(this, QStringLiteral("Garson ataması kaydedilemedi."), QColor(kRedPalette));
    // The assignments are read back after a failed save as well, which sets the selector back to
    // the stored waiter.
    auto reading = m_services.assignments->readWaiterAssignments();
    const WaiterAssignmentMap assignments = co_await reading;
    if (!self)
        co_return;
    m_assignments = assignments;
    redraw();
}

void WaiterAssignmentScreen::redraw()
{
    // The button is off during a load, so it cannot start a second one on top.
    m_refresh->setEnabled(!m_loading);
    if (m_loading) {
        m_body->setCurrentWidget(m_loadingPage);
        return;
    }
    if (m_tables.isEmpty()) {
        m_body->setCurrentWidget(m_emptyPage);
        return;
    }
    m_body->setCurrentIndex(2);
    core::clearLayout(m_listLayout);
    QSet<qint64> waiterIds;
    for (const QVariantMap& waiter : m_waiters)
        waiterIds.insert(idOf(waiter));
    const QList<QVariantMap> offered = offeredWaiters(m_waiters, m_activeUsers, m_assignments);
    for (const RestaurantTable& table : m_tables) {
        auto* card = new QFrame(m_list);
        card->setObjectName(QStringLiteral("assignmentCard"));
        card->setStyleSheet(QStringLiteral("#assignmentCard { background: white; border: 1px solid #E2E8F0; border-radius: 12px; }"));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 10, 14, 10);
        auto* icon = new QLabel(card);
        icon->setPixmap(core::KitIcon::named(QStringLiteral("table")).pixmap(24, kAccentBlue));
        row->addWidget(icon);
        auto* name = new QLabel(table.name, card);
        name->setTextFormat(Qt::PlainText);
        name->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px; border: none;"));
        row->addWidget(name, 1);
        auto* caption = new QLabel(QStringLiteral("Garson"), card);
        caption->setStyleSheet(QStringLiteral("color: #64748B; border: none;"));
        row->addWidget(caption);
        auto* selector = new QComboBox(card);
        // An optional keeps "no entry for this table" apart from an id, since value() alone would
        // give 0 for a missing key.
        const std::optional<qint64> assigned
            = m_assignments.contains(table.id) ? std::optional<qint64>(m_assignments.value(table.id)) : std::nullopt;
        // The name carries table and waiter: table "a" with waiter 7 gives "waiter-a-7", and
        // without a waiter "waiter-a-".
        selector->setObjectName(QStringLiteral("waiter-%1-%2").arg(table.id, assigned ? QString::number(*assigned) : QString()));
        selector->addItem(QStringLiteral("Atanmadı"));
        for (const QVariantMap& user : offered)
            selector->addItem(waiterLabel(user, waiterIds), idOf(user));
        // Row 0 is "Atanmadı". A lookup that finds nothing returns -1, which max turns into that
        // row.
        selector->setCurrentIndex(assigned ? std::max(0, selector->findData(*assigned)) : 0);
        const QString tableId = table.id;
        // The activated signal comes from a user's choice and not from setCurrentIndex, so
        // building the cards stores nothing.
        connect(selector, &QComboBox::activated, this, [this, selector, tableId](int index) {
            // Row 0 has no data, so its variant is invalid and the choice is passed on as none. A
            // row holding 7 passes 7.
            const QVariant id = selector->itemData(index);
            chooseWaiter(tableId, id.isValid() && id.toLongLong() > 0 ? std::optional<qint64>(id.toLongLong()) : std::nullopt);
        });
        row->addWidget(selector, 2);
        m_listLayout->addWidget(card);
    }
    m_listLayout->addStretch();
}

} // namespace tarvo::restaurant::ui
