/*
 * Runs the page where the menu address is set, the menu is published and tables are managed, each
 * with its own QR code. The constructor builds the cards once and starts a load of settings and
 * tables. User actions are coroutines that wait for a service, take over what it returns and
 * redraw; tiles and the last publish card are rebuilt from the stored data, not updated in place.
 * Publishing and adding a table first save both address fields. Table links combine the server
 * address held by the settings with the slug as it stands in its field.
 */
#include "restaurant/ui/qr_menu_screen.h"

#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/qr_code_view.h"
#include "core/ui/snack_bar.h"
#include "platform/file_opener.h"
#include "restaurant/qr_menu_settings.h"
#include "restaurant/qr_menu_tables.h"
#include "restaurant/ui/qr_analytics_card.h"
#include "restaurant/ui/qr_menu_premium_card.h"

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace tarvo::restaurant::ui {

namespace {

const QColor kInfoBlue = core::colors::primaryBlue;

// The layout made here must stay a QVBoxLayout: the constructor gets it back through layout() and
// a static_cast, which would not notice another type. The id selector keeps the border off the
// widgets inside.
QFrame* card(const QString& objectName, QWidget* parent, const QString& background = QStringLiteral("white"))
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid #E2E8F0; border-radius: 12px; }").arg(objectName, background));
    auto* column = core::makeColumn(frame, 8);
    column->setContentsMargins(16, 14, 16, 16);
    return frame;
}

QLabel* heading(const QString& text, QWidget* parent) { return core::makePlainLabel(text, 17, 700, core::colors::headingInk, parent); }

QLabel* wrapped(const QString& text, int size, const QColor& colour, QWidget* parent, const QString& objectName = {})
{
    QLabel* label = core::makePlainLabel(text, size, 400, colour, parent);
    label->setWordWrap(true);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

// Gives the host alone for display. A text without a scheme is parsed as a path and has no host,
// so it is shown unchanged instead of leaving a gap in the sentence.
QString hostOf(const QString& baseUrl)
{
    const QString host = QUrl(baseUrl).host();
    return host.isEmpty() ? baseUrl : host;
}

} // namespace

QrMenuScreen::QrMenuScreen(QrMenuScreenServices services, QWidget* parent)
    : RestaurantPage(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("qrMenuScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    TitleBar bar = makeTitleBar(QStringLiteral("QR Menü"), true, this);
    connect(bar.back, &QToolButton::clicked, this, [this] { finish(false); });
    column->addWidget(bar.bar);

    m_stack = new QStackedWidget(this);
    // redraw() picks the pages by index, so this spinner must be added first, as 0, and the scroll
    // area second, as 1.
    auto* loading = new QWidget(m_stack);
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch();
    loadingColumn->addWidget(new core::BusySpinner(36, 3.5, kAccentBlue, loading), 0, Qt::AlignHCenter);
    loadingColumn->addStretch();
    m_stack->addWidget(loading);

    auto* scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("qrMenuPage"));
    auto* cards = core::makeColumn(page, 14);
    cards->setContentsMargins(16, 16, 16, 24);
    // The explanations built from this show the default server. They are set once and do not
    // follow a server address that is loaded or typed later.
    const QString baseUrl = kDefaultMenuBaseUrl;

    // The live menu.
    QFrame* live = card(QStringLiteral("liveMenuCard"), page);
    auto* liveColumn = static_cast<QVBoxLayout*>(live->layout());
    liveColumn->addWidget(heading(QStringLiteral("Canlı QR Menü"), live));
    liveColumn->addWidget(wrapped(QStringLiteral("Ürünler ana kasadan buluta yayınlanır. Müşteriler ") + hostOf(baseUrl)
            + QStringLiteral("/{slug} adresinden menüyü görür, sepete ekler ve sipariş verir. Ürün değişince bulut yedekle birlikte menü otomatik güncellenir."),
        13, core::colors::darkInk, live));
    auto* note = new QFrame(live);
    note->setObjectName(QStringLiteral("cellularNote"));
    note->setStyleSheet(QStringLiteral("#cellularNote { background: #E3F2FD; border-radius: 10px; }"));
    auto* noteRow = core::makeRow(note, 10);
    noteRow->setContentsMargins(12, 10, 12, 10);
    auto* cloudIcon = new QLabel(note);
    cloudIcon->setPixmap(core::KitIcon::named(QStringLiteral("cloud_done")).pixmap(22, core::colors::primaryBlue));
    noteRow->addWidget(cloudIcon, 0, Qt::AlignTop);
    noteRow->addWidget(wrapped(QStringLiteral("Hücresel sipariş: Müşteri WiFi'ye bağlı olmak zorunda değil. Masa QR kodu → menü → sipariş ver → POS'ta Masalar ekranında ilgili masada görünür."),
                           13, core::colors::darkInk, note),
        1);
    liveColumn->addWidget(note);
    liveColumn->addWidget(core::makePlainLabel(QStringLiteral("Menü adresi (slug)"), 12, 600, core::colors::slateText, live));
    m_slug = new QLineEdit(live);
    m_slug->setObjectName(QStringLiteral("menuSlugField"));
    m_slug->setPlaceholderText(QStringLiteral("ornek-restoran"));
    // The table links contain the slug, so the tiles are rebuilt at each change, whether typed or
    // set by code. The handler uses the slug note and the tile layout, which are made further
    // down, so the field's text must not be set before they exist.
    connect(m_slug, &QLineEdit::textChanged, this, [this] { redrawTables(); });
    liveColumn->addWidget(m_slug);
    liveColumn->addWidget(core::makePlainLabel(QStringLiteral("Örnek: ") + baseUrl + QStringLiteral("/[slug]"), 12, 400, core::colors::slateText, live));
    liveColumn->addWidget(core::makePlainLabel(QStringLiteral("Menü sunucu adresi"), 12, 600, core::colors::slateText, live));
    // Editing this field does not rebuild the tiles, as their links take the server address from
    // the settings object and not from here.
    m_server = new QLineEdit(live);
    m_server->setObjectName(QStringLiteral("menuServerField"));
    liveColumn->addWidget(m_server);
    liveColumn->addWidget(core::makePlainLabel(QStringLiteral("Varsayılan: ") + kDefaultMenuBaseUrl, 12, 400, core::colors::slateText, live));
    m_publish = new core::KitButton(QStringLiteral("Menüyü Yayınla"), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("cloud_upload")), live);
    m_publish->setObjectName(QStringLiteral("publishMenu"));
    connect(m_publish, &QAbstractButton::clicked, this, [this] { publish(); });
    liveColumn->addWidget(m_publish, 0, Qt::AlignLeft);
    cards->addWidget(live);

    // Both cards start their own loads when they are made, apart from the load of this page.
    cards->addWidget(new QrMenuPremiumCard(m_services.database, page));
    cards->addWidget(new QrAnalyticsCard(m_services.analytics, page));

    // The tables and their QR codes.
    QFrame* tablesCard = card(QStringLiteral("tablesCard"), page);
    auto* tablesColumn = static_cast<QVBoxLayout*>(tablesCard->layout());
    tablesColumn->addWidget(heading(QStringLiteral("Masalar ve QR Kodlar"), tablesCard));
    tablesColumn->addWidget(wrapped(QStringLiteral("Her masa için ayrı QR üretin. QR içinde table_id ve masa adı vardır; restoran sipariş entegrasyonunda hangi masadan okutulduğu belli olur."),
        13, core::colors::darkInk, tablesCard));
    auto* addRow = core::makeRow(8);
    m_tableName = new QLineEdit(tablesCard);
    m_tableName->setObjectName(QStringLiteral("tableNameField"));
    m_tableName->setPlaceholderText(QStringLiteral("Masa 1"));
    m_tableName->setAccessibleName(QStringLiteral("Masa adı"));
    // Enter reaches addNamedTable() even while the button is disabled, which is why addTable()
    // checks m_adding itself.
    connect(m_tableName, &QLineEdit::returnPressed, this, [this] { addNamedTable(); });
    addRow->addWidget(m_tableName, 1);
    m_add = new core::KitButton(QStringLiteral("Ekle"), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("add")), tablesCard);
    m_add->setObjectName(QStringLiteral("addTable"));
    connect(m_add, &QAbstractButton::clicked, this, [this] { addNamedTable(); });
    addRow->addWidget(m_add);
    tablesColumn->addLayout(addRow);
    m_addNext = new core::KitButton(QStringLiteral("Sıradaki masayı ekle (Masa 1, Masa 2...)"),
        core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue), core::KitIcon::named(QStringLiteral("add")),
        tablesCard);
    m_addNext->setObjectName(QStringLiteral("addNextTable"));
    connect(m_addNext, &QAbstractButton::clicked, this, [this] { addNextTable(); });
    tablesColumn->addWidget(m_addNext, 0, Qt::AlignLeft);
    m_slugNote = wrapped(QStringLiteral("QR üretmek için önce menü slug alanını doldurun."), 13, core::colors::warning, tablesCard,
        QStringLiteral("slugNote"));
    tablesColumn->addWidget(m_slugNote);
    m_tilesBox = new QWidget(tablesCard);
    m_tiles = core::makeColumn(m_tilesBox, 10);
    tablesColumn->addWidget(m_tilesBox);
    cards->addWidget(tablesCard);

    // The frame and its layout are made once; redrawLastPublish() replaces the content and hides
    // the box as long as there is no result.
    m_lastPublishBox = card(QStringLiteral("lastPublishCard"), page, QStringLiteral("#E8F5E9"));
    m_lastPublishLayout = static_cast<QVBoxLayout*>(m_lastPublishBox->layout());
    cards->addWidget(m_lastPublishBox);
    cards->addStretch();
    scroll->setWidget(page);
    m_stack->addWidget(scroll);
    column->addWidget(m_stack, 1);

    redraw();
    // This runs inside the constructor up to its first wait, so the widgets it touches must exist
    // by now. The dropped task goes on by itself.
    loadQrMenuScreen();
}

void QrMenuScreen::say(const QString& text, const QColor& colour) { core::showColoredSnackBar(this, text, colour); }

// The settings are loaded before the tables and copied into the address fields. The spinner page
// stays in front until both have come back.
QCoro::Task<> QrMenuScreen::loadQrMenuScreen()
{
    // The page can be closed during either wait, so the pointer is checked after each one before a
    // member is used.
    QPointer self(this);
    m_loading = true;
    redraw();
    auto loading = m_services.settings->loadQrMenuSettings();
    co_await loading;
    if (!self)
        co_return;
    // A changed text triggers redrawTables() through textChanged, still with the old table list;
    // the redraw at the end brings in the new one.
    m_slug->setText(m_services.settings->slug());
    m_server->setText(m_services.settings->baseUrl());
    auto reading = m_services.settings->loadTables();
    const std::optional<QList<RestaurantTable>> tables = co_await reading;
    if (!self)
        co_return;
    // No value and an empty list look the same here: both end in the line that there are no tables
    // yet.
    m_tables = tables.value_or(QList<RestaurantTable>());
    m_loading = false;
    redraw();
}

// Saves the address, publishes, reports the outcome and reads the tables again. The last step also
// happens after a failure, so the list is fresh either way.
QCoro::Task<> QrMenuScreen::publish()
{
    // A second press while a publish is running is dropped; the flag is set before the first wait,
    // so no other call can slip in between.
    if (m_publishing)
        co_return;
    QPointer self(this);
    m_publishing = true;
    redraw();
    // Copied out of the page because it may be gone after the first wait. The publish then still
    // goes ahead through these locals, without reading a member, so the services must outlive the
    // page.
    QrMenuSettings* settings = m_services.settings;
    MenuCatalogPublisher* publisher = m_services.publisher;
    // An exception from the save or the publish becomes a message, and control goes on below the
    // catch. If it escaped, m_publishing would stay set and the button disabled.
    try {
        auto saving = settings->saveSlugAndBaseUrl(m_slug->text(), m_server->text());
        co_await saving;
        auto publishing = publisher->publishQrMenu();
        const QrMenuPublishResult result = co_await publishing;
        if (!self)
            co_return;
        // The field takes the slug the publish reports, which may differ from the typed one.
        // Setting it also rebuilds the links if it changed.
        m_slug->setText(result.slug);
        // Kept even when the cloud part did not succeed, as the card also shows the counts, the
        // cloud's message and the local page.
        m_lastPublish = result;
        // Not being published is a warning here, not an error: the products were prepared. An
        // empty cloud message is replaced by a short general one, so the sentence does not end in
        // nothing.
        if (result.published)
            say(QString::number(result.productCount) + QStringLiteral(" ürün buluta yayınlandı. Menü: ") + result.liveUrl, core::colors::success);
        else
            say(QString::number(result.productCount) + QStringLiteral(" ürün hazırlandı. Bulut: ")
                    + (result.cloudMessage.isEmpty() ? QStringLiteral("yayınlanamadı") : result.cloudMessage),
                core::colors::warning);
    } catch (const std::exception& error) {
        // The exception may arrive after the page has closed, so the pointer needs a check here as
        // well.
        if (self)
            say(QStringLiteral("Menü oluşturulamadı: ") + QString::fromUtf8(error.what()), core::colors::error);
    }
    if (!self)
        co_return;
    m_publishing = false;
    auto reading = settings->loadTables();
    const std::optional<QList<RestaurantTable>> tables = co_await reading;
    if (!self)
        co_return;
    // Without a value the present list stays, so a read that brings nothing back does not empty
    // the screen.
    if (tables)
        m_tables = *tables; // the publish may have brought the tables' tokens
    redraw();
}

// The name is trimmed first, so a field with only spaces counts as empty and gets a warning;
// nothing is saved or added then.
QCoro::Task<> QrMenuScreen::addNamedTable()
{
    const QString typed = m_tableName->text();
    const QString name = typed.trimmed();
    if (name.isEmpty()) {
        say(QStringLiteral("Masa adı girin (ör. Masa 1)"), core::colors::warning);
        co_return;
    }
    auto adding = addTable(name);
    co_await adding;
}

// No name means that the tables service picks the next one.
QCoro::Task<> QrMenuScreen::addNextTable()
{
    auto adding = addTable(std::nullopt);
    co_await adding;
}

// The shared path of both add buttons. With a name that table is added; without one the service
// chooses. The address fields are saved first, whether or not the add succeeds afterwards.
QCoro::Task<> QrMenuScreen::addTable(std::optional<QString> name)
{
    if (m_adding)
        co_return;
    QPointer self(this);
    m_adding = true;
    redraw();
    auto saving = m_services.settings->saveSlugAndBaseUrl(m_slug->text(), m_server->text());
    co_await saving;
    auto adding = name ? m_services.tables->addMenuTable(*name) : m_services.tables->addNextMenuTable();
    const QrMenuTableChange change = co_await adding;
    if (!self)
        co_return;
    if (change.ok()) {
        // Cleared only after a success, so a refused name can be corrected. Adding the next table
        // leaves whatever is typed in the field.
        if (name)
            m_tableName->clear();
        // The service returns the whole list, so it replaces the old one and no row has to be
        // merged in.
        m_tables = change.tables;
        say(name ? QStringLiteral("\"") + *name + QStringLiteral("\" eklendi") : QStringLiteral("Yeni masa eklendi"), core::colors::success);
    } else {
        say(QStringLiteral("Masa eklenemedi: ") + change.message, core::colors::error);
    }
    // Reset after success and failure alike; redraw() then enables both add buttons again.
    m_adding = false;
    redraw();
}

// The id and name are taken by value because a coroutine goes on after its caller has returned,
// when references could point to strings that are gone.
QCoro::Task<> QrMenuScreen::renameTable(QString id, QString newName)
{
    QString current;
    for (const RestaurantTable& table : m_tables) {
        if (table.id == id)
            current = table.name;
    }
    // Blank and unchanged names end here without a call or a message. Example: " Masa 2 " for a
    // table named "Masa 2" is trimmed to the same name and dropped. An id that is not in the list
    // leaves the current name empty, so the service gets to answer.
    newName = newName.trimmed();
    if (newName.isEmpty() || newName == current)
        co_return;
    QPointer self(this);
    auto renaming = m_services.tables->renameMenuTable(id, newName);
    const QrMenuTableChange change = co_await renaming;
    if (!self)
        co_return;
    if (change.ok()) {
        m_tables = change.tables;
        say(QStringLiteral("Masa güncellendi"), kInfoBlue);
    } else {
        say(QStringLiteral("Güncellenemedi: ") + change.message, core::colors::error);
    }
    redraw();
}

// Deletes without asking; the question is put by confirmDelete(). The table list changes only in
// the first two cases below, and the tiles are redrawn in each.
QCoro::Task<> QrMenuScreen::deleteTable(QString id)
{
    QPointer self(this);
    auto deleting = m_services.tables->deleteMenuTable(id);
    const QrMenuTableChange change = co_await deleting;
    if (!self)
        co_return;
    switch (change.outcome) {
    case QrMenuTableChange::Outcome::done:
    // An unchanged outcome is treated like a deletion: the returned list is shown and the user is
    // told that the table is gone.
    case QrMenuTableChange::Outcome::unchanged:
        m_tables = change.tables;
        say(QStringLiteral("Masa silindi"), core::colors::warning);
        break;
    // A refusal shows the service's own words as a warning; a failure adds a prefix and is shown
    // as an error.
    case QrMenuTableChange::Outcome::refused:
        say(change.message, core::colors::warning);
        break;
    case QrMenuTableChange::Outcome::failed:
        say(QStringLiteral("Masa silinemedi: ") + change.message, core::colors::error);
        break;
    }
    redraw();
}

// Takes its own copy of the table, because m_tables may be replaced while the dialog is open and a
// reference into it would dangle.
QCoro::Task<> QrMenuScreen::confirmRename(RestaurantTable table)
{
    QPointer self(this);
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("renameTableDialog"));
    dialog->setWindowTitle(QStringLiteral("Masa adını düzenle"));
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(core::makePlainLabel(QStringLiteral("Masa adı"), 12, 600, core::colors::slateText, dialog));
    auto* field = new QLineEdit(table.name, dialog);
    field->setObjectName(QStringLiteral("renameField"));
    column->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("İptal"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("renameCancel"));
    buttons->addButton(QStringLiteral("Kaydet"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("renameSave"));
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    field->setFocus();
    // The field belongs to the dialog and goes with it, so the reader below checks that it still
    // exists.
    QPointer<QLineEdit> typed(field);
    // Anything but acceptance gives no value. That keeps a cancelled dialog apart from one
    // accepted with an empty field, which renameTable() then ignores.
    auto asking = core::openDialogForResult<std::optional<QString>>(dialog, [dialog, typed]() -> std::optional<QString> {
        if (dialog->result() != QDialog::Accepted || !typed)
            return std::nullopt;
        return typed->text().trimmed();
    });
    const std::optional<QString> answer = co_await asking;
    // The page may have closed while the dialog was open, so it is checked before renameTable() is
    // called on it.
    if (!self || !answer)
        co_return;
    auto renaming = renameTable(table.id, *answer);
    co_await renaming;
}

// Asks before a table is removed. The table is a copy for the same reason as in confirmRename(),
// and its id is what goes on to deleteTable().
QCoro::Task<> QrMenuScreen::confirmDelete(RestaurantTable table)
{
    QPointer self(this);
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("deleteTableDialog"));
    dialog->setWindowTitle(QStringLiteral("Masayı sil?"));
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(wrapped(QStringLiteral("\"") + table.name + QStringLiteral("\" ve QR kodu kaldırılacak."), 14, core::colors::darkInk, dialog));
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("İptal"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("deleteCancel"));
    QPushButton* remove = buttons->addButton(QStringLiteral("Sil"), QDialogButtonBox::AcceptRole);
    remove->setObjectName(QStringLiteral("deleteConfirm"));
    remove->setStyleSheet(QStringLiteral("color: #C62828; font-weight: 700;"));
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    auto asking = core::openDialogAndWait(dialog);
    const bool confirmed = co_await asking;
    if (!self || !confirmed)
        co_return;
    auto deleting = deleteTable(table.id);
    co_await deleting;
}

void QrMenuScreen::copyLink(const QString& link)
{
    QGuiApplication::clipboard()->setText(link);
    say(QStringLiteral("Menü adresi kopyalandı"), kInfoBlue);
}

// Strict parsing rejects a malformed link instead of repairing it. Such a link, or one without a
// scheme, is dropped without a message; a missing opener or a failed opening is reported.
void QrMenuScreen::openLink(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    if (!m_services.opener || !m_services.opener->openUrl(url))
        say(QStringLiteral("Bağlantı açılamadı"), core::colors::warning);
}

// Does nothing before the first publish or when the result has no path. The file may have been
// removed since it was written, so it is looked up at each press.
void QrMenuScreen::openLocalPage()
{
    if (!m_lastPublish || m_lastPublish->htmlPath.isEmpty())
        return;
    if (!QFileInfo::exists(m_lastPublish->htmlPath)) {
        say(QStringLiteral("HTML dosyası bulunamadı. Önce menüyü oluşturun."), core::colors::warning);
        return;
    }
    if (m_services.opener)
        m_services.opener->openFile(m_lastPublish->htmlPath);
}

// Builds one tile from scratch. Without a usable link it ends after the names and buttons with a
// hint; otherwise the QR code, the link and its two actions follow.
QWidget* QrMenuScreen::tableTile(const RestaurantTable& table, QWidget* parent)
{
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("tableTile"));
    // The tiles share one object name, so the id stored here is what tells them apart.
    tile->setAccessibleName(table.id);
    tile->setStyleSheet(QStringLiteral("#tableTile { background: #F8FAFC; border: 1px solid #E2E8F0; border-radius: 10px; }"));
    auto* column = core::makeColumn(tile, 6);
    column->setContentsMargins(12, 10, 12, 12);
    auto* top = core::makeRow(6);
    auto* names = core::makeColumn(2);
    names->addWidget(core::makePlainLabel(table.name, 15, 700, core::colors::headingInk, tile));
    names->addWidget(core::makePlainLabel(QStringLiteral("table_id: ") + table.id, 11, 400, core::colors::greyBlueText, tile));
    top->addLayout(names, 1);
    const auto iconButton = [tile](const QString& icon, const QString& tip, const QString& objectName, const QColor& colour) {
        auto* button = new QToolButton(tile);
        button->setObjectName(objectName);
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setAutoRaise(true);
        button->setIcon(core::KitIcon::named(icon).icon(20, colour));
        return button;
    };
    QToolButton* rename = iconButton(QStringLiteral("edit"), QStringLiteral("Adı düzenle"), QStringLiteral("renameTable"), core::colors::slateText);
    // The handler holds a copy of the table, since the reference points into m_tables, which is
    // replaced after a change.
    connect(rename, &QToolButton::clicked, this, [this, table] { confirmRename(table); });
    top->addWidget(rename);
    QToolButton* remove = iconButton(QStringLiteral("delete"), QStringLiteral("Sil"), QStringLiteral("deleteTable"), core::colors::error);
    connect(remove, &QToolButton::clicked, this, [this, table] { confirmDelete(table); });
    top->addWidget(remove);
    column->addLayout(top);

    // The slug comes from the field and may not be saved yet, so the code follows the typing. An
    // empty result means that no link could be built.
    const QString link = buildTableQrLink(m_services.settings->baseUrl(), table, m_slug->text());
    if (link.isEmpty()) {
        column->addWidget(wrapped(QStringLiteral("Menü slug girilince QR oluşturulur."), 13, core::colors::warning, tile, QStringLiteral("qrMissing")));
        return tile;
    }
    auto* qrBox = new QFrame(tile);
    qrBox->setObjectName(QStringLiteral("qrBox"));
    qrBox->setStyleSheet(QStringLiteral("#qrBox { background: white; border: 1px solid #E2E8F0; border-radius: 8px; }"));
    auto* qrRow = core::makeRow(qrBox);
    qrRow->setContentsMargins(8, 8, 8, 8);
    core::QrCodeStyle style;
    // Low error correction needs fewer modules for the same link, so each one is larger within the
    // 160 pixels and easier to scan.
    style.level = core::QrErrorCorrection::low;
    style.moduleColour = core::colors::primaryBlue;
    style.marginPixels = 10;
    style.framed = false;
    auto* code = new core::QrCodeView(link, 160, qrBox, style);
    code->setObjectName(QStringLiteral("tableQr"));
    qrRow->addWidget(code, 0, Qt::AlignCenter);
    column->addWidget(qrBox, 0, Qt::AlignHCenter);
    QLabel* linkLabel = wrapped(link, 12, core::colors::darkInk, tile, QStringLiteral("tableLink"));
    linkLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Limits the label to two lines and 4 pixels: a line spacing of 15 gives 34. A longer link is
    // cut off in view, but the buttons below use the full text.
    linkLabel->setMaximumHeight(linkLabel->fontMetrics().lineSpacing() * 2 + 4);
    column->addWidget(linkLabel);
    auto* actions = core::makeRow(8);
    auto* copy = new core::KitButton(QStringLiteral("Adresi Kopyala"), core::KitButtonStyle::outlined(kInfoBlue, kInfoBlue),
        core::KitIcon::named(QStringLiteral("content_copy")), tile);
    copy->setObjectName(QStringLiteral("copyTableLink"));
    // Both handlers hold the same string that the QR code was made from, so copying, opening and
    // scanning lead to the same place.
    connect(copy, &QAbstractButton::clicked, this, [this, link] { copyLink(link); });
    actions->addWidget(copy);
    auto* open = new core::KitButton(QStringLiteral("Tarayıcıda Aç"), core::KitButtonStyle::outlined(kInfoBlue, kInfoBlue),
        core::KitIcon::named(QStringLiteral("open_in_new")), tile);
    open->setObjectName(QStringLiteral("openTableLink"));
    connect(open, &QAbstractButton::clicked, this, [this, link] { openLink(link); });
    actions->addWidget(open);
    actions->addStretch();
    column->addLayout(actions);
    return tile;
}

// Called by redraw() and directly at each change of the slug, so it can also run behind the
// spinner page while the load is going on.
void QrMenuScreen::redrawTables()
{
    // The note uses the same two sources as the tiles, the settings' server address and the typed
    // slug, so it appears while no menu address can be built from them.
    m_slugNote->setVisible(buildLiveMenuUrl(m_services.settings->baseUrl(), m_slug->text()).isEmpty());
    // The old tiles have to go first, as the loop below only appends.
    core::clearLayout(m_tiles);
    if (m_tables.isEmpty()) {
        m_tiles->addWidget(wrapped(QStringLiteral("Henüz masa yok. Masa 1, Masa 2... ekleyin."), 13, core::colors::greyBlueText, m_tilesBox,
            QStringLiteral("noTables")));
        return;
    }
    for (const RestaurantTable& table : m_tables)
        m_tiles->addWidget(tableTile(table, m_tilesBox));
}

// Rebuilds the card from m_lastPublish, so it has to run after that changes. Without a result the
// box is hidden and left empty.
void QrMenuScreen::redrawLastPublish()
{
    core::clearLayout(m_lastPublishLayout);
    m_lastPublishBox->setVisible(m_lastPublish.has_value());
    if (!m_lastPublish)
        return;
    const QrMenuPublishResult& last = *m_lastPublish;
    m_lastPublishLayout->addWidget(core::makePlainLabel(QStringLiteral("Son menü yayını"), 15, 700, core::colors::headingInk, m_lastPublishBox));
    m_lastPublishLayout->addWidget(core::makePlainLabel(QString::number(last.productCount) + QStringLiteral(" ürün · ")
            + QString::number(last.categoryCount) + QStringLiteral(" kategori"),
        13, 500, core::colors::darkInk, m_lastPublishBox));
    // A published menu shows its address, an unpublished one the cloud's message. If that is empty
    // too, no line is added.
    if (last.published)
        m_lastPublishLayout->addWidget(wrapped(QStringLiteral("Canlı menü: ") + last.liveUrl, 13, core::colors::success, m_lastPublishBox,
            QStringLiteral("lastLiveUrl")));
    else if (!last.cloudMessage.isEmpty())
        m_lastPublishLayout->addWidget(wrapped(last.cloudMessage, 13, core::colors::warning, m_lastPublishBox, QStringLiteral("lastCloudMessage")));
    m_lastPublishLayout->addWidget(wrapped(QStringLiteral("Yerel yedek HTML: ") + last.htmlPath, 11, core::colors::slateText, m_lastPublishBox,
        QStringLiteral("lastHtmlPath")));
    auto* buttons = core::makeRow(8);
    // This depends on the address and not on the published flag, so an unpublished result that
    // carries an address still offers the button.
    if (!last.liveUrl.isEmpty()) {
        auto* openLive = new core::KitButton(QStringLiteral("Canlı Menüyü Aç"), core::KitButtonStyle::filled(core::colors::success),
            core::KitIcon::named(QStringLiteral("open_in_new")), m_lastPublishBox);
        openLive->setObjectName(QStringLiteral("openLiveMenu"));
        // Copied for the handler, because the next publish replaces the result that the reference
        // points into.
        const QString url = last.liveUrl;
        connect(openLive, &QAbstractButton::clicked, this, [this, url] { openLink(url); });
        buttons->addWidget(openLive);
    }
    auto* openLocal = new core::KitButton(QStringLiteral("Yerel HTML Aç"), core::KitButtonStyle::outlined(core::colors::success, core::colors::success),
        core::KitIcon::named(QStringLiteral("open_in_new")), m_lastPublishBox);
    openLocal->setObjectName(QStringLiteral("openLocalPage"));
    // This button is there for each result; openLocalPage() itself deals with an empty path or a
    // missing file.
    connect(openLocal, &QAbstractButton::clicked, this, [this] { openLocalPage(); });
    buttons->addWidget(openLocal);
    buttons->addStretch();
    m_lastPublishLayout->addLayout(buttons);
}

// Carries the flags over to the page, the publish button and the two add buttons, then rebuilds
// the tiles and the publish card. It is called after a flag, the tables or the last result have
// changed.
void QrMenuScreen::redraw()
{
    m_stack->setCurrentIndex(m_loading ? 0 : 1);
    m_publish->setEnabled(!m_publishing);
    m_publish->setText(m_publishing ? QStringLiteral("Yayınlanıyor...") : QStringLiteral("Menüyü Yayınla"));
    m_add->setEnabled(!m_adding);
    m_addNext->setEnabled(!m_adding);
    // While loading, the spinner covers the cards, so building tiles from a list that is about to
    // be replaced would be wasted.
    if (m_loading)
        return;
    redrawTables();
    redrawLastPublish();
}

} // namespace tarvo::restaurant::ui
