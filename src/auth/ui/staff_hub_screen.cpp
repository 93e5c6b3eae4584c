/*
 * Shows the staff table and the hub page that puts it in a tab beside the user log.
 * reloadStaffTable() reads the rows and render() draws them, switching between a spinner, an empty
 * notice and the table. Adding, editing and deleting are offered when the given user has full
 * account access; each waits for its dialog, reloads the table after a success and then reports in
 * a snack bar. These steps are coroutines, so each checks after a wait that the screen still
 * exists, and a counter discards reads that a newer one has overtaken.
 */
#include "auth/ui/staff_hub_screen.h"

#include "auth/permissions.h"
#include "auth/right_keys.h"
#include "auth/staff_users.h"
#include "auth/ui/permission_table_screen.h"
#include "auth/ui/staff_edit_dialog.h"
#include "auth/ui/user_log_screen.h"
#include "core/kit_colors.h"
#include "core/record_reader.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/page_header.h"
#include "core/ui/shell_icons.h"
#include "core/ui/snack_bar.h"
#include "reports/staff_reports.h"

#include <QCoroFuture>
#include <QHeaderView>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>

namespace tarvo::auth::ui {

namespace {

const QColor kRoleGrey { 0x75, 0x75, 0x75 };

// Enabled is the sole flag, so the cell draws in normal colours but can be neither selected nor
// edited.
QTableWidgetItem* staffItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

// A missing key and a database null both give the dash, while an empty string is shown as it is,
// leaving the cell blank.
QString textOrDash(const QVariantMap& row, const QString& key)
{
    const QVariant value = row.value(key);
    return value.isNull() || !value.isValid() ? QStringLiteral("—") : value.toString();
}

QToolButton* rowAction(const core::KitIcon& icon, const QColor& color, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(icon.icon(18, color));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

} // namespace

// The right to manage is worked out once, from m_user because the parameter has already been moved
// from. It decides whether the buttons and the action column exist at all, so a later change of
// rights shows only on a newly built screen.
StaffListScreen::StaffListScreen(StaffScreenServices services, QVariantMap user, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_canManage(permissionSetAllows(buildPermissionSet(m_user), kAccountModule, kFullAccessRight))
{
    setObjectName(QStringLiteral("staffListScreen"));
    auto* column = core::makeColumn(this);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);

    // The spinner must be added first: render() selects by number, 0 for the spinner and 1 for the
    // page with the table.
    m_pages->addWidget(core::centredSpinner(m_pages));

    auto* page = new QWidget(m_pages);
    auto* pageColumn = core::makeColumn(page, 12);
    pageColumn->setContentsMargins(0, 12, 0, 0);
    auto* buttons = core::makeRow(10);
    buttons->addStretch(1);
    auto* refresh = new core::KitButton(QString(), core::KitButtonStyle::text(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("refresh")), page);
    refresh->setObjectName(QStringLiteral("staffListRefresh"));
    refresh->setToolTip(QStringLiteral("Yenile"));
    connect(refresh, &QAbstractButton::clicked, this, [this] { reloadStaffTable(); });
    buttons->addWidget(refresh);
    // Without the right to manage these two buttons are not created, rather than shown disabled.
    if (m_canManage) {
        m_permissionTable = new core::KitButton(QStringLiteral("Yetki tablosu"),
            core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue),
            core::KitIcon::named(QStringLiteral("table")), page);
        m_permissionTable->setObjectName(QStringLiteral("staffPermissionTable"));
        connect(m_permissionTable, &QAbstractButton::clicked, this, [this] { PermissionTableScreen::showOver(this); });
        m_add = new core::KitButton(QStringLiteral("Yeni Personel Ekle"), core::KitButtonStyle::filled(core::colors::primaryBlue),
            core::KitIcon::named(QStringLiteral("add")), page);
        m_add->setObjectName(QStringLiteral("staffAdd"));
        connect(m_add, &QAbstractButton::clicked, this, [this] { openStaffEditor(std::nullopt); });
        buttons->addWidget(m_permissionTable);
        buttons->addWidget(m_add);
    }
    pageColumn->addLayout(buttons);

    auto* card = new core::DecoratedBox(core::softCardDecoration(), page);
    card->setContentsMargins(16, 12, 16, 12);
    auto* cardColumn = core::makeColumn(card);
    m_content = new QStackedWidget(card);
    m_empty = core::makeLabel(QStringLiteral("Henüz personel kaydı yok"), 14, 400, core::colors::slateText, 1, m_content);
    m_empty->setObjectName(QStringLiteral("staffListEmpty"));
    m_content->addWidget(m_empty);
    // The fifth column holds the row actions and has an empty heading. editButton(),
    // deleteButton() and render() rely on it being index 4.
    m_table = new QTableWidget(0, m_canManage ? 5 : 4, m_content);
    m_table->setObjectName(QStringLiteral("staffTable"));
    QStringList headers { QStringLiteral("Personel Adı"), QStringLiteral("Kodu"), QStringLiteral("Rolü"), QStringLiteral("Durumu") };
    if (m_canManage)
        headers.append(QString());
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->verticalHeader()->hide();
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The last column takes the leftover width: the actions for a manager, otherwise the status
    // column, whose width of 120 below then acts as no more than a starting value.
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 240);
    m_table->setColumnWidth(1, 160);
    m_table->setColumnWidth(2, 160);
    m_table->setColumnWidth(3, 120);
    m_content->addWidget(m_table);
    cardColumn->addWidget(m_content);
    pageColumn->addWidget(card, 1);
    m_pages->addWidget(page);

    // Both calls use the stacks and the table, so they come after the widgets are built. The
    // second one starts reading straight away.
    render();
    reloadStaffTable();
}

// Finds the button by the object name render() gives it. The result is null without the right to
// manage or for a row that has no action cell, and the pointer goes stale at the next render,
// which builds new buttons.
QToolButton* StaffListScreen::editButton(int row) const
{
    QWidget* cell = m_canManage ? m_table->cellWidget(row, 4) : nullptr;
    return cell ? cell->findChild<QToolButton*>(QStringLiteral("staffEdit")) : nullptr;
}

QToolButton* StaffListScreen::deleteButton(int row) const
{
    QWidget* cell = m_canManage ? m_table->cellWidget(row, 4) : nullptr;
    return cell ? cell->findChild<QToolButton*>(QStringLiteral("staffDelete")) : nullptr;
}

void StaffListScreen::render()
{
    m_pages->setCurrentIndex(m_loading ? 0 : 1);
    // While loading, the old rows stay in the table behind the spinner; they are replaced when the
    // read ends and this runs again.
    if (m_loading)
        return;
    m_table->clearContents();
    m_table->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const QVariantMap& row = m_rows[r];
        QTableWidgetItem* name = staffItem(staffNameText(row));
        QFont bold = name->font();
        bold.setWeight(QFont::DemiBold);
        name->setFont(bold);
        m_table->setItem(r, 0, name);
        m_table->setItem(r, 1, staffItem(textOrDash(row, QStringLiteral("username"))));

        const QString role = row.value(QStringLiteral("role")).toString();
        QTableWidgetItem* roleItem = nullptr;
        if (role == QLatin1String(StaffRoles::kAdmin)) {
            roleItem = staffItem(QStringLiteral("Yönetici"));
            roleItem->setForeground(core::colors::primaryBlue);
            roleItem->setBackground(core::colors::lightBlue);
        } else if (role == QLatin1String(StaffRoles::kBranchManager)) {
            roleItem = staffItem(QStringLiteral("Şube Yöneticisi"));
            roleItem->setForeground(core::colors::primaryBlue);
        } else {
            // Any role other than the two above, including a missing one, is listed as an ordinary
            // user.
            roleItem = staffItem(QStringLiteral("Kullanıcı"));
            roleItem->setForeground(kRoleGrey);
        }
        m_table->setItem(r, 2, roleItem);

        const QVariant activeValue = row.value(QStringLiteral("is_active"));
        // Only a stored 0 marks a member as passive. A null or absent is_active counts as active,
        // so 0 gives "Pasif" while 1 and null give "Aktif".
        const bool passive = !activeValue.isNull() && activeValue.isValid() && core::readInt(row, QStringLiteral("is_active"), 1) == 0;
        QTableWidgetItem* status = staffItem(passive ? QStringLiteral("Pasif") : QStringLiteral("Aktif"));
        const QColor statusColor = passive ? core::colors::error : core::colors::success;
        status->setForeground(statusColor);
        status->setIcon(core::KitIcon::named(passive ? QStringLiteral("close") : QStringLiteral("check_circle")).icon(16, statusColor));
        m_table->setItem(r, 3, status);

        if (m_canManage) {
            auto* actions = new QWidget(m_table);
            auto* line = core::makeRow(actions, 4);
            QToolButton* edit = rowAction(core::KitIcon::named(QStringLiteral("settings")), core::colors::primaryBlue,
                QStringLiteral("Düzenle"), actions);
            edit->setObjectName(QStringLiteral("staffEdit"));
            QToolButton* remove
                = rowAction(core::KitIcon::named(QStringLiteral("delete")), core::colors::error, QStringLiteral("Sil"), actions);
            remove->setObjectName(QStringLiteral("staffDelete"));
            // The handlers need their own copy: "row" refers into m_rows, which the next reload
            // replaces while a button or an open dialog may still need the data.
            const QVariantMap copy = row;
            connect(edit, &QAbstractButton::clicked, this, [this, copy] { openStaffEditor(copy); });
            connect(remove, &QAbstractButton::clicked, this, [this, copy] { confirmAndDeleteStaff(copy); });
            line->addWidget(edit);
            line->addWidget(remove);
            line->addStretch(1);
            m_table->setCellWidget(r, 4, actions);
        }
    }
    // The cast gives both branches of the choice the same pointer type.
    m_content->setCurrentWidget(m_rows.isEmpty() ? static_cast<QWidget*>(m_empty) : m_table);
}

// Shows the spinner, reads the users and draws them. m_services.database has to be set, as it is
// dereferenced without a test.
QCoro::Task<> StaffListScreen::reloadStaffTable()
{
    QPointer<StaffListScreen> self(this);
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    render();
    QFuture<QList<QVariantMap>> reading = reports::getStaffUsers(*m_services.database);
    const QList<QVariantMap> rows = co_await reading;
    // Only the newest read may deliver. If a refresh with number 2 starts while number 1 is
    // waiting, the first finds the counter at 2 and returns without touching the rows or the
    // spinner; the second then ends the loading. An overtaken call does not emit loaded().
    if (!self || generation != m_loadGeneration)
        co_return;
    m_rows = rows;
    m_loading = false;
    render();
    emit loaded();
}

QCoro::Task<> StaffListScreen::openStaffEditor(std::optional<QVariantMap> row)
{
    QPointer<StaffListScreen> self(this);
    // Taken before the row is moved into the dialog, since the closing message still needs to know
    // which mode it was.
    const bool adding = !row;
    // The qualifier selects the free function that opens the dialog; the plain name would find
    // this member instead.
    auto editing = auth::ui::openStaffEditor(this, m_services, std::move(row));
    const bool saved = co_await editing;
    if (!self)
        co_return;
    if (saved) {
        // Waiting for the reload first lets the message appear over the updated table rather than
        // over the spinner.
        auto reloading = reloadStaffTable();
        co_await reloading;
        if (!self)
            co_return;
        core::showColoredSnackBar(this, adding ? QStringLiteral("Personel eklendi") : QStringLiteral("Personel güncellendi"),
            core::colors::success);
    }
    // Also sent after a cancelled dialog, so it marks the end of the action and not a success.
    emit actionFinished();
}

// Takes the row by value because the coroutine keeps using it after its waits, when the caller's
// copy may be gone. Each way out emits actionFinished() unless the screen itself has been deleted.
QCoro::Task<> StaffListScreen::confirmAndDeleteStaff(QVariantMap row)
{
    QPointer<StaffListScreen> self(this);
    // Turned away before any question is asked. The comparison is exact, so "Admin" with a capital
    // does not match.
    if (row.value(QStringLiteral("username")).toString() == QLatin1String("admin")) {
        core::showColoredSnackBar(this, QStringLiteral("Varsayılan admin kullanıcısı silinemez"), core::colors::warning);
        emit actionFinished();
        co_return;
    }
    const QString name = row.value(QStringLiteral("full_name")).toString();
    auto asking = confirmStaffDelete(this, name);
    const bool confirmed = co_await asking;
    if (!self)
        co_return;
    const std::optional<qint64> id = core::readOptionalInt(row, QStringLiteral("id"));
    // A refused confirmation and a row without a readable id end the same way, with no message and
    // no call to the service.
    if (!confirmed || !id) {
        emit actionFinished();
        co_return;
    }
    auto deleting = m_services.staffUsers->removeStaffMember(*id, name);
    const StaffChangeResult deleted = co_await deleting;
    if (!self)
        co_return;
    if (deleted.ok) {
        auto reloading = reloadStaffTable();
        co_await reloading;
        if (!self)
            co_return;
        core::showColoredSnackBar(this, QStringLiteral("Personel silindi"), core::colors::warning);
    } else {
        // A reason given by the service is shown in its own words and for longer; without one the
        // general text appears for the normal time.
        core::showColoredSnackBar(this, deleted.refusal.isEmpty() ? QStringLiteral("Silme başarısız") : deleted.refusal,
            core::colors::error, deleted.refusal.isEmpty() ? core::kSnackBarMs : core::kLongSnackBarMs);
    }
    emit actionFinished();
}

// Sets up the header, the two tabs and their pages. Both pages are created at once, so the staff
// list starts loading as soon as the hub is built.
StaffHubScreen::StaffHubScreen(StaffScreenServices services, QVariantMap user, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("staffHubScreen"));
    auto* column = core::makeColumn(this, 12);
    column->setContentsMargins(24, 20, 24, 20);
    core::PageHeader::Fields header;
    header.title = QStringLiteral("Personel, Yetki ve Log");
    header.subtitle = QStringLiteral("Kullanıcı yönetimi, yetkilendirme ve işlem kayıtları");
    header.icon = core::shellIcon(QStringLiteral("badge"), 28, Qt::white);
    column->addWidget(new core::PageHeader(std::move(header), this));

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("staffHubTabs"));
    m_tabs->setExpanding(false);
    m_tabs->addTab(core::shellIcon(QStringLiteral("badge"), 18, core::colors::primaryBlue).icon(18, core::colors::primaryBlue),
        QStringLiteral("Personeller"));
    m_tabs->addTab(core::KitIcon::named(QStringLiteral("receipt")).icon(18, core::colors::primaryBlue), QStringLiteral("İşlem Logları"));
    column->addWidget(m_tabs);
    m_pages = new QStackedWidget(this);
    // The list gets a copy of the services and the log takes the original by move, so this line
    // has to stay before the next one.
    m_list = new StaffListScreen(services, std::move(user), m_pages);
    m_log = new UserLogScreen(std::move(services), m_pages);
    m_pages->addWidget(m_list);
    m_pages->addWidget(m_log);
    // Tab and page indexes must match: the list is first and the log second in both, and each
    // starts at index 0 before this connection is made.
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    column->addWidget(m_pages, 1);
}

} // namespace tarvo::auth::ui
