/*
 * Shows the branches as a table of editable rows and runs the button actions as coroutines against
 * the branch service and the branch network. A reload or the service's changed signal leads to
 * redraw, which throws the old body away and builds a new one from the service's list; the text
 * fields are moved out first and put back afterwards, so they outlive the rows around them. The
 * actions share m_saving and m_syncing, which updateButtons turns into enabled and disabled
 * buttons. The screen can be destroyed while an action waits, so service pointers are copied into
 * locals and a QPointer is tested before members are touched again.
 */
#include "branches/ui/branch_list_screen.h"

#include "branches/branch_network.h"
#include "branches/branch_service.h"
#include "branches/ui/branch_dialogs.h"
#include "branches/ui/branch_widgets.h"
#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/page_header.h"
#include "platform/log.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QSet>

namespace tarvo::branches::ui {

namespace {

// Column widths of the branch table: e-mail, name, register, person, phone, actions.
// Together they fit a window of 1024 pixels; a narrower one scrolls the table sideways.
constexpr int kColumnWidths[] = { 172, 150, 165, 128, 122, 178 };
// buildRow and the header line in redraw both use this gap and kRowSide; if only one of them
// changed, the titles would no longer stand above their columns.
constexpr int kColumnGap = 10;
constexpr int kRowSide = 12;
const QColor kNotLinkedOrange(0xEF, 0x6C, 0x00);

// Saves the branch and, once saved, tells the cloud's branch network without showing its answer. The
// screen may have closed meanwhile: nothing here touches it.
QCoro::Task<bool> saveAndAnnounce(BranchService* service, BranchNetwork* network, BranchRecord record)
{
    // The record is a by-value parameter, so it lives in the coroutine's own frame and the
    // caller's copy may go while the save is still running.
    auto saving = service->saveBranch(std::move(record));
    const bool saved = co_await saving;
    // The result tells only about the local save: a failed sync still returns true. The sync is
    // awaited all the same, so a caller's m_saving stays set until the network has answered too.
    if (saved && network && network->isConfigured()) {
        auto syncing = network->syncBranchNetwork();
        co_await syncing;
    }
    co_return saved;
}

// Adds both sides, the columns and the gaps between them. The loop counts one gap too many, which
// the return takes off: 24 + 915 + 60 - 10 = 989. With the body's side margins of 16 each that
// makes 1021.
int tableWidth()
{
    int width = 2 * kRowSide;
    for (int column : kColumnWidths)
        width += column + kColumnGap;
    return width - kColumnGap;
}

// Works on its own copy of the style and changes only the measures, so the row buttons keep the
// colours of the style handed in.
core::KitButtonStyle smallStyle(core::KitButtonStyle style)
{
    style.padding = { 10, 6, 10, 6 };
    style.textSize = 12;
    style.radius = 8;
    style.iconSize = 14;
    return style;
}

QLineEdit* makeField(const QString& text, const QString& hint, const QString& objectName, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setMinimumHeight(34);
    field->setCursorPosition(0); // a long name shows its start, not its end
    return field;
}

} // namespace

BranchListScreen::BranchListScreen(BranchScreenServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("branchListScreen"));
    // A hidden home for the text fields while no row holds them. It is a child of the screen and
    // not of m_body, so deleting the body cannot take parked fields with it.
    m_fieldPark = new QWidget(this);
    m_fieldPark->hide();

    auto* root = core::makeColumn(this);
    m_back = new core::KitButton(QStringLiteral("Geri"), core::KitButtonStyle::text(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("arrow_back")));
    connect(m_back, &QAbstractButton::clicked, this, &BranchListScreen::backRequested);

    QList<QWidget*> actions;
    // Asked once, while the screen is built. Without a configured network both buttons stay null,
    // which is why updateButtons tests them but uses m_newBranch directly.
    if (m_services.network && m_services.network->isConfigured()) {
        m_linkCode = new core::KitButton(QStringLiteral("Bağlantı Kodu"),
            core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue),
            core::KitIcon::named(QStringLiteral("code")));
        connect(m_linkCode, &QAbstractButton::clicked, this, [this] { showLinkCodeAction(); });
        m_sync = new core::KitButton(QStringLiteral("Buluta Senkronize"),
            core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue),
            core::KitIcon::named(QStringLiteral("cloud_sync")));
        connect(m_sync, &QAbstractButton::clicked, this, [this] { syncBranchNetworkAction(); });
        actions << m_linkCode << m_sync;
    }
    m_newBranch = new core::KitButton(QStringLiteral("Yeni Şube"), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("add")));
    connect(m_newBranch, &QAbstractButton::clicked, this, [this] { addBranchAction(); });
    actions << m_newBranch;

    core::PageHeader::Fields header;
    header.title = QStringLiteral("Şubeleriniz");
    header.subtitle = QStringLiteral("Bu listedeki bilgiler şubenizi kısaca tanımlamanızı sağlar. Şubeye geçmek için üst "
                                     "menüden ilgili şubeyi seçebilirsiniz.");
    header.icon = core::KitIcon::named(QStringLiteral("apartment"));
    header.actions = actions;
    header.leading = m_back;
    auto* pageHeader = new core::PageHeader(std::move(header), this);
    // The header grows with its two-line subtitle instead of cutting it.
    pageHeader->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    root->addWidget(pageHeader);

    auto* bodyHost = new QWidget(this);
    m_bodyLayout = core::makeColumn(bodyHost);
    m_bodyLayout->setContentsMargins(16, 12, 16, 16);
    root->addWidget(bodyHost, 1);

    // Connected with this as the receiver, so Qt drops the connection when the screen is
    // destroyed.
    if (m_services.branches)
        connect(m_services.branches, &core::BranchSummarySource::changed, this, &BranchListScreen::redraw);
    // The first drawing needs m_bodyLayout and m_newBranch to exist: redraw adds the body to the
    // one and ends in updateButtons, which uses the other. It shows the spinner, because m_loading
    // starts as true.
    redraw();
    // The returned task is not kept. A QCoro coroutine starts at once and runs on without it, so
    // the constructor returns while the list is still loading.
    reloadBranchListScreen();
}

BranchListScreen::~BranchListScreen() = default;

// Gives null for a branch without fields. The pointer leads into m_editRows, so it should be used
// at once and not kept across a change of the list.
const BranchEditRow* BranchListScreen::editRow(qint64 branchId) const
{
    auto found = m_editRows.constFind(branchId);
    return found == m_editRows.constEnd() ? nullptr : &found.value();
}

// Each redraw clears m_rows, so a view obtained here, with the widgets it names, holds only until
// the next one.
const BranchRowView* BranchListScreen::rowView(qint64 branchId) const
{
    auto found = m_rows.constFind(branchId);
    return found == m_rows.constEnd() ? nullptr : &found.value();
}

// Searches the service's current list and returns a copy, so an action can hold the record across
// its waits even if the list changes meanwhile. None means no service or no such id.
std::optional<BranchRecord> BranchListScreen::branchById(qint64 id) const
{
    if (!m_services.branches)
        return std::nullopt;
    for (const BranchRecord& branch : m_services.branches->listBranches())
        if (branch.id == id)
            return branch;
    return std::nullopt;
}

QCoro::Task<> BranchListScreen::reloadBranchListScreen()
{
    // Becomes null when the screen is destroyed. The coroutine frame lives on after that, so this
    // must not be used after a wait until the pointer has been tested.
    QPointer<BranchListScreen> self(this);
    BranchService* service = m_services.branches;
    if (!service)
        co_return;
    // Set before redraw so that the spinner replaces the table. The fields are only parked during
    // this time, which is how typed text gets through a reload.
    m_loading = true;
    redraw();
    QString code;
    try {
        // The main branch is claimed first, so the list is read after any change the claim made.
        // An exception in one step skips the ones after it.
        auto claiming = service->claimMainBranchForDevice();
        co_await claiming;
        auto reloading = service->reloadBranches();
        co_await reloading;
        auto coding = service->deviceCode();
        code = co_await coding;
    } catch (...) {
        // The failure is logged and not passed on. The code below still runs, so loading ends and
        // the screen draws whatever list the service holds, with an empty device code if that was
        // not reached.
        platform::logCurrentException(QStringLiteral("Şube listesi yüklenemedi: "));
    }
    if (!self)
        co_return;
    m_deviceCode = code;
    syncBranchEditRows();
    m_loading = false;
    m_loadedOnce = true;
    redraw();
}

// Brings m_editRows in line with the listed branches. With fields for 1, 2 and 3 and a list of 2,
// 3 and 4, the fields of 1 are deleted, those of 2 and 3 stay untouched and 4 gets new ones filled
// from its record.
void BranchListScreen::syncBranchEditRows()
{
    const QList<BranchRecord> branches = m_services.branches ? m_services.branches->listBranches() : QList<BranchRecord>();
    QSet<qint64> listed;
    for (const BranchRecord& branch : branches)
        listed.insert(branch.id);
    // erase already returns the next entry, so the iterator is advanced by hand only when a branch
    // is kept.
    for (auto it = m_editRows.begin(); it != m_editRows.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        delete it->name;
        delete it->managerEmail;
        delete it->authorizedPerson;
        delete it->phone;
        it = m_editRows.erase(it);
    }
    for (const BranchRecord& branch : branches) {
        // Existing fields are left alone even if the record has changed, because writing it in
        // would wipe out text not yet saved.
        if (m_editRows.contains(branch.id))
            continue;
        BranchEditRow row;
        row.managerEmail = makeField(branch.managerEmail, QStringLiteral("sube@firmaniz.com"), QStringLiteral("managerEmailField"), m_fieldPark);
        row.name = makeField(branch.name, QStringLiteral("Şube adı"), QStringLiteral("branchNameField"), m_fieldPark);
        row.authorizedPerson = makeField(branch.authorizedPerson, QStringLiteral("Yetkili adı"), QStringLiteral("authorizedPersonField"), m_fieldPark);
        row.phone = makeField(branch.phone, QStringLiteral("05xx xxx xx xx"), QStringLiteral("phoneField"), m_fieldPark);
        row.phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        m_editRows.insert(branch.id, row);
    }
}

// Changing the parent also takes a field out of its row's layout and hides it. Deleting m_body
// without this step would delete the fields and leave m_editRows with dangling pointers.
void BranchListScreen::parkEditRows()
{
    for (BranchEditRow& row : m_editRows) {
        for (QLineEdit* field : { row.name, row.managerEmail, row.authorizedPerson, row.phone })
            field->setParent(m_fieldPark);
    }
}

void BranchListScreen::redraw()
{
    // Must come before the body is deleted. The row views, banner and placeholder are cleared here
    // as well, since they point to widgets inside that body.
    parkEditRows();
    m_rows.clear();
    m_order.clear();
    m_banner = nullptr;
    m_placeholder = nullptr;
    delete m_body;
    m_body = new QWidget(this);
    auto* column = core::makeColumn(m_body, 12);
    m_bodyLayout->addWidget(m_body, 1);

    const QList<BranchRecord> branches = m_services.branches ? m_services.branches->listBranches() : QList<BranchRecord>();
    // No banner before the first load has ended, so an early count of 0 is not shown. Later
    // reloads keep it above the spinner.
    if (m_loadedOnce) {
        m_banner = new BranchOverviewBanner(int(branches.size()), false, m_body);
        column->addWidget(m_banner);
    }
    if (m_loading) {
        column->addWidget(core::centredSpinner(m_body), 1);
    } else if (branches.isEmpty()) {
        m_placeholder = new core::InfoPlaceholder(core::KitIcon::named(QStringLiteral("apartment")),
            QStringLiteral("Henüz şube tanımlanmamış"), QStringLiteral("Yeni şube ekleyerek başlayın."), m_body);
        column->addWidget(m_placeholder, 1);
    } else {
        // The changed signal can bring a new branch straight here without a reload. buildRow uses
        // the field pointers unchecked, so each listed branch needs its fields by now.
        syncBranchEditRows();
        auto* scroll = new QScrollArea(m_body);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto* table = new QWidget;
        // The scroll area fits the table to its own width but not below this minimum; in a
        // narrower window the table scrolls instead of squeezing its columns.
        table->setMinimumWidth(tableWidth());
        auto* rows = core::makeColumn(table, 8);
        auto* head = core::makeRow(kColumnGap);
        head->setContentsMargins(kRowSide, 4, kRowSide, 4);
        const QStringList titles { QStringLiteral("Şube Yönetici E-Posta"), QStringLiteral("Şube Adı"), QStringLiteral("Bağlı Kasa"),
            QStringLiteral("Şube Yetkilisi"), QStringLiteral("Şube Yetkili Telefon"), QStringLiteral("İşlem") };
        // The index serves both lists, so titles must have no more entries than kColumnWidths and
        // stand in the same order.
        for (int i = 0; i < titles.size(); ++i) {
            auto* title = core::makeLabel(titles[i], 12, 700, core::colors::slateText, 2, table);
            title->setFixedWidth(kColumnWidths[i]);
            head->addWidget(title);
        }
        // The rows end in a stretch too, so in a wide window the spare space goes to the right end
        // of both and the columns stay in line.
        head->addStretch(1);
        rows->addLayout(head);
        // The list is not empty here, so the service exists. With no active branch the optional is
        // empty, equals no id, and no row is tinted.
        const std::optional<qint64> active = m_services.branches->activeBranchId();
        for (const BranchRecord& branch : branches) {
            rows->addWidget(buildRow(branch, active == branch.id, table));
            m_order.append(branch.id);
        }
        rows->addStretch(1);
        scroll->setWidget(table);
        column->addWidget(scroll, 1);
    }
    updateButtons();
}

QWidget* BranchListScreen::buildRow(const BranchRecord& branch, bool active, QWidget* parent)
{
    BranchRowView view;
    core::BoxDecoration box = core::cardDecoration();
    box.radius = 10;
    box.borderColor = core::colors::hairline;
    box.borderWidth = 1;
    if (active)
        box.fill = core::colors::withOpacity(core::colors::primaryBlue, 0.08);
    auto* row = new core::DecoratedBox(box, parent);
    row->setObjectName(QStringLiteral("branchRow_") + QString::number(branch.id));
    view.widget = row;
    view.tinted = active;
    auto* line = core::makeRow(row, kColumnGap);
    line->setContentsMargins(kRowSide, 10, kRowSide, 10);
    // operator[] would add an entry of null pointers for an unknown id, so syncBranchEditRows must
    // have run for this branch.
    const BranchEditRow& fields = m_editRows[branch.id];

    fields.managerEmail->setFixedWidth(kColumnWidths[0]);
    line->addWidget(fields.managerEmail, 0, Qt::AlignTop);

    auto* nameCell = new QWidget(row);
    nameCell->setFixedWidth(kColumnWidths[1]);
    auto* nameLine = core::makeRow(nameCell, 6);
    if (branch.isMain) {
        auto* home = new core::KitIconView(core::KitIcon::named(QStringLiteral("home")), 16, core::colors::primaryBlue, nameCell);
        home->setObjectName(QStringLiteral("mainBranchIcon"));
        home->setToolTip(QStringLiteral("Ana şube"));
        home->setFixedSize(16, 16);
        nameLine->addWidget(home, 0, Qt::AlignVCenter);
        view.homeIcon = home;
    }
    nameLine->addWidget(fields.name, 1);
    line->addWidget(nameCell, 0, Qt::AlignTop);

    auto* registerCell = new QWidget(row);
    registerCell->setFixedWidth(kColumnWidths[2]);
    auto* registerColumn = core::makeColumn(registerCell, 4);
    QString code;
    QColor codeColor = core::colors::darkInk;
    // The main branch shows this device's code. A linked one shows its stored id tidied up, so "
    // kasa-7 " reads "KASA-7". Otherwise the text is "Bağlanmadı", in orange only when no id is
    // stored at all.
    if (branch.isMain)
        code = m_deviceCode;
    else if (branch.isLinked())
        code = branch.primaryDeviceId->trimmed().toUpper();
    else {
        code = QStringLiteral("Bağlanmadı");
        if (!branch.primaryDeviceId)
            codeColor = kNotLinkedOrange;
    }
    view.linkedRegister = core::makeLabel(code, 13, 700, codeColor, 1, registerCell);
    registerColumn->addWidget(view.linkedRegister);
    auto* registerButtons = new core::FlowLayout(nullptr, 6, 4);
    if (branch.isMain) {
        view.thisDevice = core::makeLabel(QStringLiteral("Bu cihaz"), 11, 400, core::colors::slateText, 1, registerCell);
        registerColumn->addWidget(view.thisDevice);
    } else {
        const bool hasCode = branch.primaryDeviceId.has_value();
        view.link = new core::KitButton(hasCode ? QStringLiteral("Değiştir") : QStringLiteral("Kasa Bağla"),
            smallStyle(core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue)), {}, registerCell);
        // The lambda keeps the id and not the branch, whose reference ends with the drawing. The
        // action then looks up the record as it is at the click.
        connect(view.link, &QAbstractButton::clicked, this, [this, id = branch.id] { linkRegisterAction(id); });
        registerButtons->addWidget(view.link);
    }
    // Goes by the saved address. One just typed into the field brings no invite button until it
    // has been saved and the row redrawn.
    if (!branch.managerEmail.trimmed().isEmpty()) {
        view.invite = new core::KitButton(QStringLiteral("Yönetici Davet"),
            smallStyle(core::KitButtonStyle::text(core::colors::primaryBlue)), {}, registerCell);
        connect(view.invite, &QAbstractButton::clicked, this, [this, id = branch.id] { inviteBranchManagerAction(id); });
        registerButtons->addWidget(view.invite);
    }
    registerColumn->addLayout(registerButtons);
    line->addWidget(registerCell, 0, Qt::AlignTop);

    fields.authorizedPerson->setFixedWidth(kColumnWidths[3]);
    line->addWidget(fields.authorizedPerson, 0, Qt::AlignTop);
    fields.phone->setFixedWidth(kColumnWidths[4]);
    line->addWidget(fields.phone, 0, Qt::AlignTop);

    auto* actionCell = new QWidget(row);
    actionCell->setFixedWidth(kColumnWidths[5]);
    auto* actionLine = core::makeRow(actionCell, 6);
    view.save = new core::KitButton(QStringLiteral("Kaydet"), smallStyle(core::KitButtonStyle::filled(core::colors::primaryBlue)), {}, actionCell);
    connect(view.save, &QAbstractButton::clicked, this, [this, id = branch.id] { saveBranchAction(id); });
    actionLine->addWidget(view.save);
    if (!branch.isMain) {
        view.remove = new core::KitButton(QStringLiteral("Sil"), smallStyle(core::KitButtonStyle::outlined(core::colors::error, core::colors::error)), {}, actionCell);
        connect(view.remove, &QAbstractButton::clicked, this, [this, id = branch.id] { deleteBranchAction(id); });
        actionLine->addWidget(view.remove);
    }
    if (!active) {
        view.switchTo = new core::KitButton(QStringLiteral("Geç"), smallStyle(core::KitButtonStyle::text(core::colors::primaryBlue)), {}, actionCell);
        // Only the service is told. The row tint and this button change with the next redraw, not
        // in the click itself.
        connect(view.switchTo, &QAbstractButton::clicked, this, [this, id = branch.id] {
            if (m_services.branches)
                m_services.branches->setActiveBranch(id);
        });
        actionLine->addWidget(view.switchTo);
    }
    actionLine->addStretch(1);
    line->addWidget(actionCell, 0, Qt::AlignTop);
    line->addStretch(1);
    // Parking left the fields hidden, and adding them to a layout does not undo that for good;
    // without show() the row could come up with empty cells.
    for (QLineEdit* field : { fields.managerEmail, fields.name, fields.authorizedPerson, fields.phone })
        field->show();
    m_rows.insert(branch.id, view);
    return row;
}

void BranchListScreen::updateButtons()
{
    // The two network buttons wait for both flags, while the new-branch and row buttons wait only
    // for m_saving, so branches can still be edited during a sync.
    const bool idle = !m_saving && !m_syncing;
    if (m_linkCode)
        m_linkCode->setEnabled(idle);
    if (m_sync) {
        m_sync->setEnabled(idle);
        // Testing the spinner as well as the flag lets this method run many times during one sync
        // without making a second spinner.
        if (m_syncing && !m_syncSpinner) {
            m_syncSpinner = new core::BusySpinner(16, 2, core::colors::primaryBlue);
            m_sync->setContentWidget(m_syncSpinner);
        } else if (!m_syncing && m_syncSpinner) {
            m_sync->setContentWidget(nullptr);
            delete m_syncSpinner;
            m_syncSpinner = nullptr;
        }
    }
    m_newBranch->setEnabled(!m_saving);
    // Rows are built with enabled buttons, so redraw ends by calling this method to carry a
    // running save over to the new ones.
    for (const BranchRowView& view : std::as_const(m_rows)) {
        for (core::KitButton* button : { view.link, view.invite, view.save, view.remove, view.switchTo })
            if (button)
                button->setEnabled(!m_saving);
    }
}

QCoro::Task<> BranchListScreen::addBranchAction()
{
    QPointer<BranchListScreen> self(this);
    BranchService* service = m_services.branches;
    if (!service || m_saving)
        co_return;
    auto asking = newBranchDialog(this);
    const std::optional<QString> typed = co_await asking;
    // A cancelled dialog and a name of blanks only both end here without a message.
    if (!self || !typed || typed->trimmed().isEmpty())
        co_return;
    m_saving = true;
    updateButtons();
    auto adding = service->addBranch(typed->trimmed());
    const std::optional<BranchRecord> added = co_await adding;
    if (!self)
        co_return;
    // Cleared before redraw, because the new row's buttons take their state from it.
    m_saving = false;
    if (!added) {
        updateButtons();
        showBranchMessage(this, QStringLiteral("Yeni şube eklenemedi."), BranchMessageTone::failure);
        co_return;
    }
    syncBranchEditRows();
    redraw();
    showBranchMessage(this, QStringLiteral("Yeni şube eklendi."), BranchMessageTone::success);
}

QCoro::Task<> BranchListScreen::saveBranchAction(qint64 id)
{
    QPointer<BranchListScreen> self(this);
    BranchService* service = m_services.branches;
    BranchNetwork* network = m_services.network;
    const std::optional<BranchRecord> record = branchById(id);
    if (!service || m_saving || !record || !m_editRows.contains(id))
        co_return;
    // The texts are read before the first wait. Later the list may have changed and this reference
    // could point to an erased entry.
    const BranchEditRow& fields = m_editRows[id];
    BranchRecord::Changes changes;
    changes.name = fields.name->text().trimmed();
    changes.managerEmail = fields.managerEmail->text().trimmed();
    changes.authorizedPerson = fields.authorizedPerson->text().trimmed();
    changes.phone = fields.phone->text().trimmed();
    const BranchRecord changed = record->withChanges(changes);
    m_saving = true;
    updateButtons();
    auto saving = saveAndAnnounce(service, network, changed);
    const bool saved = co_await saving;
    if (!self)
        co_return;
    m_saving = false;
    updateButtons();
    showBranchMessage(this, saved ? QStringLiteral("Şube kaydedildi.") : QStringLiteral("Şube kaydedilemedi."),
        saved ? BranchMessageTone::success : BranchMessageTone::failure);
}

QCoro::Task<> BranchListScreen::deleteBranchAction(qint64 id)
{
    QPointer<BranchListScreen> self(this);
    BranchService* service = m_services.branches;
    const std::optional<BranchRecord> record = branchById(id);
    if (!service || m_saving || !record)
        co_return;
    // The check comes before the question, so nobody is asked to confirm a deletion that would be
    // refused. The sales count is fetched only for the wording of that question.
    auto guarding = service->canDeleteBranch(*record);
    const BranchDeleteCheck check = co_await guarding;
    if (!self)
        co_return;
    if (!check.ok) {
        showBranchMessage(this, check.message.value_or(QStringLiteral("Bu şube silinemez.")), BranchMessageTone::refusal);
        co_return;
    }
    auto counting = service->countBranchOrders(id);
    const qint64 sales = co_await counting;
    if (!self)
        co_return;
    auto asking = confirmDeleteBranch(this, record->name, sales);
    const bool confirmed = co_await asking;
    if (!self || !confirmed)
        co_return;
    m_saving = true;
    updateButtons();
    auto deleting = service->deleteBranch(id);
    const bool deleted = co_await deleting;
    if (!self)
        co_return;
    if (deleted) {
        m_saving = false;
        syncBranchEditRows();
        redraw();
        showBranchMessage(this, QStringLiteral("Şube silindi."), BranchMessageTone::success);
        co_return;
    }
    // Why it failed is asked again: the branch may have been linked in the meantime.
    const BranchRecord current = branchById(id).value_or(*record);
    // If the branch is no longer listed, the record read at the click stands in for it. m_saving
    // stays set through this second check, so no other save can start in between.
    auto again = service->canDeleteBranch(current);
    const BranchDeleteCheck fresh = co_await again;
    if (!self)
        co_return;
    m_saving = false;
    syncBranchEditRows();
    redraw();
    // If the check now passes, it explains nothing and the general text is shown; otherwise its
    // own message is used when it has one.
    showBranchMessage(this, fresh.ok ? QStringLiteral("Şube silinemedi.") : fresh.message.value_or(QStringLiteral("Şube silinemedi.")),
        BranchMessageTone::failure);
}

QCoro::Task<> BranchListScreen::inviteBranchManagerAction(qint64 id)
{
    QPointer<BranchListScreen> self(this);
    BranchService* service = m_services.branches;
    const std::optional<BranchRecord> record = branchById(id);
    if (!service || m_saving || !record)
        co_return;
    // The address is tested again on the current record, since it may have changed after the row
    // with the invite button was drawn.
    if (record->managerEmail.trimmed().isEmpty()) {
        showBranchMessage(this, QStringLiteral("Önce şube yönetici e-postasını kaydedin."), BranchMessageTone::refusal);
        co_return;
    }
    m_saving = true;
    updateButtons();
    auto creating = service->createBranchManagerAccount(*record);
    const BranchManagerAccountResult result = co_await creating;
    if (!self)
        co_return;
    m_saving = false;
    updateButtons();
    if (!result.ok) {
        showBranchMessage(this, result.message, BranchMessageTone::failure);
        co_return;
    }
    showManagerAccountDialog(this, record->name, result);
}

QCoro::Task<> BranchListScreen::linkRegisterAction(qint64 id)
{
    QPointer<BranchListScreen> self(this);
    BranchService* service = m_services.branches;
    BranchNetwork* network = m_services.network;
    const std::optional<BranchRecord> record = branchById(id);
    // The main branch is refused here as well as having no link button: its register is this
    // device.
    if (!service || !network || m_saving || !record || record->isMain)
        co_return;
    auto asking = registerLinkDialog(this, *record);
    const std::optional<RegisterLinkAnswer> answer = co_await asking;
    // An empty register code counts as a cancel. An empty link code does not and is left to the
    // verification.
    if (!self || !answer || answer->registerCode.isEmpty())
        co_return;
    m_saving = true;
    updateButtons();
    auto verifying = network->verifyRegisterLink(answer->linkCode, answer->registerCode);
    const RegisterLinkCheck check = co_await verifying;
    // The screen is tested only inside this failure branch, as only the message needs it. The path
    // below uses the copied pointers and the record alone until the save is done.
    if (!check.ok) {
        if (!self)
            co_return;
        m_saving = false;
        updateButtons();
        showBranchMessage(this, check.message.value_or(QStringLiteral("Bağlantı doğrulanamadı.")), BranchMessageTone::failure);
        co_return;
    }
    // A verified link is stored whether or not the screen is still open.
    BranchRecord::Changes changes;
    changes.primaryDeviceId = answer->registerCode;
    const BranchRecord linked = record->withChanges(changes);
    auto saving = saveAndAnnounce(service, network, linked);
    const bool saved = co_await saving;
    if (!self)
        co_return;
    m_saving = false;
    updateButtons();
    showBranchMessage(this, saved ? QStringLiteral("Kasa bağlandı.") : QStringLiteral("Kasa bağlanamadı."),
        saved ? BranchMessageTone::success : BranchMessageTone::failure);
    // Runs after a failed save too, so the table shows what is stored. Nothing after this wait
    // touches the screen, so no further test of self is needed.
    auto reloading = reloadBranchListScreen();
    co_await reloading;
}

QCoro::Task<> BranchListScreen::showLinkCodeAction()
{
    QPointer<BranchListScreen> self(this);
    BranchNetwork* network = m_services.network;
    if (!network || m_saving || m_syncing)
        co_return;
    m_saving = true;
    updateButtons();
    auto generating = network->generateLinkCode();
    const LinkCodeResult result = co_await generating;
    if (!self)
        co_return;
    m_saving = false;
    updateButtons();
    // ok alone is not enough: a missing or empty code also counts as a failure, so the dialog
    // opens only with a code to show.
    if (!result.ok || !result.linkCode || result.linkCode->isEmpty()) {
        showBranchMessage(this, result.message.value_or(QStringLiteral("Bağlantı kodu üretilemedi.")), BranchMessageTone::failure);
        co_return;
    }
    showLinkCodeDialog(this, m_deviceCode, result);
}

QCoro::Task<> BranchListScreen::syncBranchNetworkAction()
{
    QPointer<BranchListScreen> self(this);
    BranchService* service = m_services.branches;
    BranchNetwork* network = m_services.network;
    if (!service || !network || m_saving || m_syncing)
        co_return;
    // A separate flag from m_saving: it starts the spinner and blocks the network buttons, but
    // leaves the row buttons usable.
    m_syncing = true;
    updateButtons();
    auto syncing = network->syncBranchNetwork();
    const BranchNetworkResult result = co_await syncing;
    // An answer that came is taken in even when the screen has closed.
    if (result.ok) {
        auto applying = service->applyBranchNetwork(result.rows);
        co_await applying;
    }
    if (!self)
        co_return;
    if (result.ok) {
        // The rows are applied before this reload, so the list is read with them in place.
        // m_syncing stays set meanwhile and the spinner turns until the new table stands.
        auto reloading = reloadBranchListScreen();
        co_await reloading;
        if (!self)
            co_return;
    }
    m_syncing = false;
    updateButtons();
    if (result.ok)
        showBranchMessage(this, QStringLiteral("Şube ağı buluta senkronize edildi."), BranchMessageTone::success);
    else
        showBranchMessage(this, result.message.value_or(QStringLiteral("Senkronizasyon başarısız.")), BranchMessageTone::failure);
}

} // namespace tarvo::branches::ui
