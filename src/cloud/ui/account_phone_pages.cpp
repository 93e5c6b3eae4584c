/*
 * Builds the phone's account screens: the register list, a card for switching between registers,
 * the code entry, the start gate and the chip naming the paired business. Their work runs in
 * coroutines on the shared AccountSession, while BusinessSyncSettings holds the pairing and its
 * changed signal redraws the card, the gate and the chip. A page can be deleted while a coroutine
 * waits, so the coroutines keep a QPointer to it and test that before they touch members again.
 * Attaching a register is followed by a sync and a reload of the pairing, then by a callback or
 * the staff sign-in.
 */
#include "cloud/ui/account_phone_pages.h"

#include "auth/permissions.h"
#include "cloud/business_sync_settings.h"
#include "cloud/ui/account_register_list.h"
#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/snack_bar.h"

#include <QMouseEvent>

#include <algorithm>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo::cloud::ui {

namespace {

const QColor kAccountPhonePage(0x0B, 0x14, 0x26);
const QColor kAccountPhoneCard(0x16, 0x22, 0x3A);
const QColor kAccountPhoneCardBorder(0x24, 0x33, 0x4F);
const QColor kAccountPhoneText(0xF1, 0xF5, 0xF9);
const QColor kAccountPhoneGrey(0x94, 0xA3, 0xB8);
const QColor kAccountPhoneDarkGreen(0x0B, 0x3B, 0x30);
const QColor kAccountPhoneMutedBox(0x2A, 0x36, 0x4B);

void paintAccountPhoneBackground(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, kAccountPhonePage);
    palette.setColor(QPalette::WindowText, kAccountPhoneText);
    widget->setPalette(palette);
    // A plain child widget does not paint its own background, so without this the palette's Window
    // colour would not show.
    widget->setAutoFillBackground(true);
}

// An empty code matches nothing, so an unpaired device is not taken as connected to a register
// without a code. Blanks and case do not matter: " tarvo-a1b2" equals "TARVO-A1B2".
bool sameAccountDeviceCode(const QString& a, const QString& b)
{
    return !a.trimmed().isEmpty() && a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Empty while unpaired, whatever primary id the settings hold.
QString accountPairedMainCode(const BusinessSyncSettings& pairing)
{
    return pairing.paired() ? pairing.primaryDeviceId().value_or(QString()).trimmed() : QString();
}

void showAccountMessage(AccountNavigator* navigator, QWidget* fallback, const QString& text, bool success)
{
    // The navigator's host comes first because callers show messages around the closing of their
    // own page. With neither host nor fallback the text is dropped.
    QWidget* host = navigator && navigator->messageHost() ? navigator->messageHost() : fallback;
    if (host)
        core::showFloatingSnackBar(host, text, success ? kAccountSuccessGreen : kAccountFailureRed);
}

} // namespace

// ---- İşletmelerim ----

AccountBusinessesPage::AccountBusinessesPage(AccountPageServices services, std::optional<QList<AccountRegister>> registers,
    std::function<void()> onSelected, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_given(std::move(registers))
    , m_onSelected(std::move(onSelected))
{
    setObjectName(QStringLiteral("accountBusinessesPage"));
    auto* body = new QWidget;
    paintAccountPhoneBackground(body);
    auto* scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    paintAccountPhoneBackground(content);
    m_list = core::makeColumn(content, 10);
    m_list->setContentsMargins(16, 16, 16, 16);
    scroll->setWidget(content);
    core::makeColumn(body)->addWidget(scroll);

    auto* refresh = new core::HeaderActionButton(core::KitIcon::named(QStringLiteral("refresh")),
        [this] {
            if (!m_loading)
                loadAccountBusinessesPage();
        },
        QStringLiteral("Yenile"));
    refresh->setObjectName(QStringLiteral("businessesRefresh"));
    m_refresh = refresh;
    core::MobilePageScaffold::Fields page;
    page.title = QStringLiteral("İşletmelerim");
    page.body = body;
    page.actions = { refresh };
    m_scaffold = new core::MobilePageScaffold(std::move(page), this);
    core::makeColumn(this)->addWidget(m_scaffold);
    core::markAsPage(this);
    // These calls come last because redraw() needs m_list and m_refresh.
    redraw();
    // The coroutine runs at once up to its first suspension, so with a given list it finishes
    // inside the constructor.
    loadAccountBusinessesPage();
}

QCoro::Task<> AccountBusinessesPage::loadAccountBusinessesPage()
{
    QPointer<AccountBusinessesPage> self(this);
    m_loading = true;
    redraw();
    QList<AccountRegister> registers;
    // A given list is used without a request only if it holds something; an empty one is fetched
    // like a missing one.
    if (m_given && !m_given->isEmpty()) {
        registers = *m_given;
    } else {
        AccountSession* session = m_services.session;
        auto fetching = session->fetchAccountRegisters();
        auto fetched = co_await fetching;
        // A failed fetch gives no value and is shown here as an empty list; the card below keeps
        // the two cases apart.
        registers = std::move(fetched).value_or(QList<AccountRegister>());
        if (!self)
            co_return;
    }
    m_registers = registers;
    m_loading = false;
    redraw();
}

// Attaches this device as a manager device to the tapped register, syncs its data and then leaves
// the page. A refused attach stops the work and keeps the page for another try; a failed sync only
// changes the message, since the attach already stands.
QCoro::Task<> AccountBusinessesPage::attachToChosenRegister(AccountRegister chosen)
{
    if (m_busy)
        co_return;
    QPointer<AccountBusinessesPage> self(this);
    // A copy in the coroutine's frame, so that the session and navigator stay reachable once the
    // page is closed.
    AccountPageServices services = m_services;
    const QString code = chosen.deviceCode.trimmed().toUpper();
    const QString name = chosen.displayName();
    if (code.isEmpty()) {
        showAccountMessage(nullptr, this, QStringLiteral("Bu kasa henüz bir cihaza bağlanmamış."), false);
        co_return;
    }
    // The check below should see the stored pairing. If the reading fails, it uses what the
    // settings object already holds.
    try {
        auto loading = services.session->loadBusinessSyncSettings();
        co_await loading;
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    if (sameAccountDeviceCode(accountPairedMainCode(*services.pairing), code)) {
        if (services.navigator)
            services.navigator->closePage(this);
        // closePage may have deleted this page, so the guarded pointer is passed as the fallback:
        // it is null then, where `this` would dangle.
        showAccountMessage(services.navigator, self, QStringLiteral("Zaten %1 işletmesine bağlısınız.").arg(name), true);
        co_return;
    }
    // While set, redraw() shows spinners, and the cards take no taps.
    m_busy = true;
    redraw();
    auto attaching = services.session->attachAsManagerDevice(code);
    const AccountRegistersResult result = co_await attaching;
    if (!self)
        co_return;
    // The rows become tappable again before the message appears. The session's own text wins over
    // the general one unless it is empty.
    if (result.outcome != AccountBusinessAttachOutcome::attached) {
        m_busy = false;
        redraw();
        showAccountMessage(nullptr, this, result.message && !result.message->isEmpty() ? *result.message : QStringLiteral("Bağlantı başarısız."),
            false);
        co_return;
    }
    auto syncing = services.session->syncAfterAttach();
    const SyncResult sync = co_await syncing;
    if (!self)
        co_return;
    m_busy = false;
    try {
        auto loading = services.session->loadBusinessSyncSettings();
        co_await loading;
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    redraw();
    // A failed sync with the text "zaman aşımı" for a register named Merkez reads "Merkez bağlandı
    // (zaman aşımı)", in the failure colour.
    const QString message = sync.ok ? name + QStringLiteral(" bağlandı ve senkronize edildi")
                                    : name + QStringLiteral(" bağlandı (") + (sync.message && !sync.message->isEmpty() ? *sync.message : QStringLiteral("senkron uyarısı"))
            + QStringLiteral(")");
    showAccountMessage(services.navigator, this, message, sync.ok);
    if (m_onSelected) {
        // Copied first, since the callback may remove this page and with it the member that would
        // still be running. With a callback, what follows is its business: the staff session is
        // not ended here and the navigator is not reset.
        const std::function<void()> onSelected = m_onSelected;
        onSelected();
        co_return;
    }
    // The staff session ends before the sign-in page opens, so that page does not start with
    // someone still signed in.
    if (services.endStaffSession)
        services.endStaffSession();
    if (services.navigator)
        services.navigator->resetToStaffSignIn();
}

// Rebuilds the rows from m_loading, m_registers and m_busy, so a change to one of them shows only
// after a call here.
void AccountBusinessesPage::redraw()
{
    core::clearLayout(m_list);
    // The pointers belong to the cards just cleared from the layout and must not outlive them.
    m_rows.clear();
    m_refresh->setEnabled(!m_loading);
    QWidget* content = m_list->parentWidget();
    if (m_loading) {
        m_list->addStretch(1);
        m_list->addWidget(new core::BusySpinner(36, 3, kAccountSuccessGreen, content), 0, Qt::AlignCenter);
        m_list->addStretch(1);
        return;
    }
    if (m_registers.isEmpty()) {
        auto* empty = core::makeLabel(QStringLiteral("Hesabınızda listelenecek kasa yok."), 14, 400, kAccountPhoneGrey, 0, content);
        empty->setObjectName(QStringLiteral("businessesEmpty"));
        empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_list->addWidget(empty);
    }
    for (const AccountRegister& entry : m_registers) {
        const bool linked = entry.isLinked();
        auto* card = new core::DecoratedBox(core::BoxDecoration { kAccountPhoneCard, 14, kAccountPhoneCardBorder, 1, {} }, content);
        card->setObjectName(QStringLiteral("businessRow"));
        auto* row = core::makeRow(card, 12);
        row->setContentsMargins(14, 12, 14, 12);
        row->addWidget(core::makeIconBox(core::KitIcon::named(QStringLiteral("storefront")), 22, linked ? kAccountSuccessGreen : kAccountPhoneGrey,
            linked ? kAccountPhoneDarkGreen : kAccountPhoneMutedBox, 10, 8, card));
        auto* texts = core::makeColumn(2);
        texts->addWidget(core::makeLabel(entry.displayName(), 15, 600, kAccountPhoneText, 1, card));
        texts->addWidget(core::makeLabel(linked ? entry.deviceCode.trimmed() : QStringLiteral("cihaz bekleniyor"), 12, 400, kAccountPhoneGrey, 1, card));
        row->addLayout(texts, 1);
        // A register without a device is marked as offline and cannot be chosen. While an attach
        // runs, each linked row shows the spinner, not just the tapped one.
        if (!linked)
            row->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("cloud_off")), 20, kAccountPhoneGrey, card));
        else if (m_busy)
            row->addWidget(new core::BusySpinner(18, 2, kAccountSuccessGreen, card));
        else
            row->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("chevron_right")), 22, kAccountPhoneGrey, card));
        // The register is captured by value: a later load replaces m_registers, and a reference
        // into it would dangle.
        if (linked && !m_busy)
            card->setOnTap([this, entry] { attachToChosenRegister(entry); });
        card->setEnabled(linked && !m_busy);
        m_list->addWidget(card);
        m_rows.append(card);
    }
    m_list->addStretch(1);
}

// ---- Hesaptaki İşletmeler ----

AccountBusinessesCard::AccountBusinessesCard(AccountPageServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("accountBusinessesCard"));
    auto* box = new core::DecoratedBox(core::cardDecoration(), this);
    core::makeColumn(this)->addWidget(box);
    auto* column = core::makeColumn(box, 8);
    column->setContentsMargins(16, 14, 16, 14);
    auto* head = core::makeRow(8);
    head->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("apartment")), 20, core::colors::primaryBlue, box));
    // Two lines rather than a cut title on a narrow phone.
    auto* title = core::makeLabel(QStringLiteral("Hesaptaki İşletmeler"), 15, 700, core::colors::headingInk, 2, box);
    title->setObjectName(QStringLiteral("businessesCardTitle"));
    head->addWidget(title, 1);
    auto* refresh = new QToolButton(box);
    refresh->setObjectName(QStringLiteral("businessesCardRefresh"));
    refresh->setIcon(core::KitIcon::named(QStringLiteral("refresh")).icon(20, core::colors::primaryBlue));
    refresh->setToolTip(QStringLiteral("Yenile"));
    refresh->setAutoRaise(true);
    connect(refresh, &QToolButton::clicked, this, [this] { loadAccountBusinessesCard(); });
    m_refresh = refresh;
    head->addWidget(refresh);
    m_choose = new core::KitButton(QStringLiteral("Seç"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, box);
    connect(m_choose, &QAbstractButton::clicked, this, [this] {
        // No list is handed over, so the page fetches the registers itself.
        if (m_services.navigator)
            m_services.navigator->openPage(new AccountBusinessesPage(m_services));
    });
    head->addWidget(m_choose);
    column->addLayout(head);
    column->addWidget(core::makeLabel(QStringLiteral("Dokunarak aktif işletmeyi değiştirebilirsiniz."), 12, 400, core::colors::slateText, 0, box));
    m_body = core::makeColumn(6);
    column->addLayout(m_body);

    // The mark on the active register comes from the pairing, so a change made elsewhere has to
    // redraw the list.
    m_hooks.follow(m_services.pairing, &BusinessSyncSettings::changed, [this] { redraw(); }, core::ScreenHooks::Check::always);
    redraw();
    // The two loads are independent and may finish in either order; each redraws with what is
    // known by then.
    loadOwnDeviceCode();
    loadAccountBusinessesCard();
}

QCoro::Task<> AccountBusinessesCard::loadOwnDeviceCode()
{
    QPointer<AccountBusinessesCard> self(this);
    QString code;
    try {
        auto reading = m_services.session->deviceCode();
        code = co_await reading;
    } catch (const std::exception&) {
        // Without the own code the list still works, so the failure stays silent and m_ownCode
        // keeps its value.
        co_return;
    }
    if (!self)
        co_return;
    m_ownCode = code;
    redraw();
}

QCoro::Task<> AccountBusinessesCard::loadAccountBusinessesCard()
{
    QPointer<AccountBusinessesCard> self(this);
    AccountSession* session = m_services.session;
    m_loading = true;
    redraw();
    auto fetching = session->fetchAccountRegisters();
    std::optional<QList<AccountRegister>> registers = co_await fetching;
    if (!self)
        co_return;
    // The optional is kept as it came: no value means the fetch failed and shows the error text,
    // an empty list is a valid answer.
    m_registers = std::move(registers);
    m_loading = false;
    redraw();
}

// Switches the device to another register of the account: attach, sync, pairing reload, then the
// staff session ends and the sign-in page opens. A refused attach leaves the staff session alone;
// a failed sync does not stop the switch.
QCoro::Task<> AccountBusinessesCard::switchActiveBusiness(AccountRegister chosen)
{
    if (m_busy)
        co_return;
    QPointer<AccountBusinessesCard> self(this);
    AccountPageServices services = m_services;
    const QString name = chosen.displayName();
    if (!chosen.isLinked()) {
        showAccountMessage(nullptr, this, QStringLiteral("Bu kasa henüz bir cihaza bağlanmamış."), false);
        co_return;
    }
    // Tapping the register that is already active does nothing, so the staff session is not ended
    // for no change.
    if (sameAccountDeviceCode(accountPairedMainCode(*services.pairing), chosen.deviceCode))
        co_return;
    m_busy = true;
    redraw();
    auto attaching = services.session->attachAsManagerDevice(chosen.deviceCode.trimmed());
    const AccountRegistersResult result = co_await attaching;
    if (!self)
        co_return;
    if (result.outcome != AccountBusinessAttachOutcome::attached) {
        m_busy = false;
        redraw();
        showAccountMessage(nullptr, this,
            result.message && !result.message->isEmpty() ? *result.message : QStringLiteral("İşletme değiştirilemedi."), false);
        co_return;
    }
    auto syncing = services.session->syncAfterAttach();
    const SyncResult sync = co_await syncing;
    if (!self)
        co_return;
    try {
        auto loading = services.session->loadBusinessSyncSettings();
        co_await loading;
    } catch (const std::exception&) {
    }
    // The reload is an await too, so the card may be gone by now even though it was there after
    // the sync.
    if (!self)
        co_return;
    // Cleared only after the reload, so no second switch can start from the list while the pairing
    // is being read.
    m_busy = false;
    redraw();
    if (services.endStaffSession)
        services.endStaffSession();
    const QString message = sync.ok ? name + QStringLiteral(" yüklendi. Yeniden giriş yapın.")
                                    : name + QStringLiteral(" bağlandı (") + (sync.message && !sync.message->isEmpty() ? *sync.message : QStringLiteral("senkron uyarısı"))
            + QStringLiteral(")");
    // Shown before the reset, while this card still exists as the fallback host.
    showAccountMessage(services.navigator, this, message, sync.ok);
    if (services.navigator)
        services.navigator->resetToStaffSignIn();
}

void AccountBusinessesCard::redraw()
{
    if (m_content) {
        // A tap inside this content can lead here through switchActiveBusiness, so deleting it
        // directly would destroy a widget whose event is still being handled. Hiding it takes it
        // off the screen at once.
        m_content->hide();
        m_content->deleteLater();
    }
    // Both point into the content that is about to be deleted; only one of the branches below sets
    // one again.
    m_list = nullptr;
    m_failure = nullptr;
    m_refresh->setEnabled(!m_loading);
    m_choose->setEnabled(!m_loading);
    m_content = new QWidget(this);
    auto* column = core::makeColumn(m_content, 6);
    if (m_loading) {
        column->addWidget(new core::BusySpinner(28, 3, core::colors::primaryBlue, m_content), 0, Qt::AlignCenter);
    } else if (!m_registers) {
        m_failure = core::makeLabel(QStringLiteral("Bulut hesabı bilgisi alınamadı."), 13, 400, core::colors::error, 0, m_content);
        column->addWidget(m_failure);
    } else {
        std::function<void(const AccountRegister&)> onSelect;
        // While a switch runs the list gets an empty callback, so its rows stay visible but cannot
        // start another one.
        if (!m_busy)
            onSelect = [this](const AccountRegister& entry) { switchActiveBusiness(entry); };
        m_list = new AccountRegisterList({ *m_registers, true, onSelect, accountPairedMainCode(*m_services.pairing), m_ownCode }, m_content);
        column->addWidget(m_list);
    }
    if (m_busy)
        column->addWidget(new core::BusySpinner(18, 2, core::colors::primaryBlue, m_content), 0, Qt::AlignCenter);
    m_body->addWidget(m_content);
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_content->show();
}

// ---- İşletmeye Bağlan ----

PairingCodeField::PairingCodeField(QWidget* parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("pairingCodeField"));
    setPlaceholderText(QStringLiteral("AB12CD34"));
    setMaxLength(8);
    setAlignment(Qt::AlignCenter);
    setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText);
    QFont big = font();
    big.setPixelSize(26);
    big.setBold(true);
    big.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    setFont(big);
    setMinimumHeight(56);
    // The field sits on the dark page: light text on the card colour.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, kAccountPhoneCard);
    colours.setColor(QPalette::Text, kAccountPhoneText);
    colours.setColor(QPalette::PlaceholderText, kAccountPhoneGrey);
    setPalette(colours);
    // The three colours repeat kAccountPhoneText, kAccountPhoneCard and kAccountPhoneCardBorder as
    // text, so a change to those constants has to be made here as well.
    setStyleSheet(QStringLiteral("QLineEdit { color: #F1F5F9; background: #16223A; border: 1px solid #24334F; border-radius: 10px; }"));
    // textEdited fires for typing but not for setText, so the rewrite below does not call this
    // handler again.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const QString kept = filterPairingCodeInput(typed);
        if (kept != typed) {
            // setText moves the cursor to the end, so its place is taken first and limited to the
            // new length: with the cursor at 5 and 4 characters kept, it lands at 4.
            const int cursor = std::min<int>(cursorPosition(), int(kept.size()));
            setText(kept);
            setCursorPosition(cursor);
        }
        // An old error goes away with the next edit and comes back only through validate().
        if (m_error)
            m_error->hide();
    });
}

bool PairingCodeField::validate()
{
    // The result is also shown in the error label when one was set; without a label only the
    // return value tells.
    const bool valid = isValidPairingCode(text());
    if (m_error) {
        m_error->setText(valid ? QString() : QStringLiteral("8 karakterli kod girin"));
        m_error->setVisible(!valid);
    }
    return valid;
}

ConnectBusinessScreen::ConnectBusinessScreen(AccountPageServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("connectBusinessScreen"));
    auto* body = new QWidget;
    paintAccountPhoneBackground(body);
    auto* scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    paintAccountPhoneBackground(content);
    auto* column = core::makeColumn(content, 14);
    column->setContentsMargins(24, 28, 24, 24);
    column->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("storefront")), 64, kAccountSuccessGreen, content), 0,
        Qt::AlignHCenter);
    auto* title = core::makeLabel(QStringLiteral("İşletmeye Bağlan"), 22, 700, kAccountPhoneText, 1, content);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(title);
    auto* explanation = core::makeLabel(
        QStringLiteral("Bulut hesabınızla giriş yaptıysanız işletmeleriniz otomatik listelenir. Eski kurulumlar için ana kasadan "
                       "8 karakterli eşleştirme kodu da kullanılabilir."),
        14, 400, kAccountPhoneGrey, 0, content);
    explanation->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(explanation);
    m_businesses = new core::KitButton(QStringLiteral("Hesabımdaki İşletmeler"),
        core::KitButtonStyle::outlined(kAccountSuccessGreen, kAccountSuccessGreen), core::KitIcon::named(QStringLiteral("storefront")), content);
    connect(m_businesses, &QAbstractButton::clicked, this, [this] {
        if (!m_busy && m_services.navigator)
            m_services.navigator->openPage(new AccountBusinessesPage(m_services));
    });
    column->addWidget(m_businesses);
    column->addSpacing(8);
    column->addWidget(core::makeLabel(QStringLiteral("Eşleştirme kodu"), 13, 600, kAccountPhoneGrey, 1, content));
    m_code = new PairingCodeField(content);
    column->addWidget(m_code);
    // The label sits in the screen's column, below the field, but the field fills, shows and hides
    // it through the pointer it gets here.
    auto* codeError = core::makeLabel(QString(), 12, 400, kAccountFailureRed, 0, content);
    codeError->setObjectName(QStringLiteral("pairingCodeError"));
    codeError->hide();
    m_code->setErrorLabel(codeError);
    column->addWidget(codeError);
    // Enter in the field does not go through the button, so disabling the button alone would not
    // hold it back.
    connect(m_code, &QLineEdit::returnPressed, this, [this] {
        if (!m_busy)
            joinWithCode();
    });
    m_join = new core::KitButton(QStringLiteral("Bağlan"), core::KitButtonStyle::filled(kAccountSuccessGreen), {}, content);
    m_join->setMinimumHeight(48);
    // Child of the button, because setBusy() places it there as the button's content.
    m_joinSpinner = new core::BusySpinner(20, 2, Qt::white, m_join);
    m_joinSpinner->hide();
    connect(m_join, &QAbstractButton::clicked, this, [this] { joinWithCode(); });
    column->addWidget(m_join);
    column->addStretch(1);
    scroll->setWidget(content);
    core::makeColumn(body)->addWidget(scroll);

    core::MobilePageScaffold::Fields page;
    page.title = QStringLiteral("İşletmeye Bağlan");
    page.body = body;
    core::makeColumn(this)->addWidget(new core::MobilePageScaffold(std::move(page), this));
    core::markAsPage(this);
}

// Keeps the flag and the three controls in step. The flag covers calls that do not come from a
// control, the disabled state stops the taps.
void ConnectBusinessScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_code->setEnabled(!busy);
    m_join->setEnabled(!busy);
    m_businesses->setEnabled(!busy);
    m_join->setContentWidget(busy ? m_joinSpinner : nullptr);
    m_joinSpinner->setVisible(busy);
}

// Joins a business by its pairing code, reloads the pairing and goes on to the staff sign-in.
// Unlike the attach from the account's list, no sync is started here.
QCoro::Task<> ConnectBusinessScreen::joinWithCode()
{
    // validate() shows its own error below the field, so a wrong code needs no message here.
    if (m_busy || !m_code->validate())
        co_return;
    QPointer<ConnectBusinessScreen> self(this);
    AccountPageServices services = m_services;
    // Checked before setBusy(), so this way out has no busy state to undo.
    if (!services.session->isCloudConfigured()) {
        showAccountMessage(nullptr, this, QStringLiteral("Supabase yapılandırması eksik."), false);
        co_return;
    }
    setBusy(true);
    auto joining = services.session->joinBusinessByCode(m_code->text().trimmed());
    const PairingJoinResult result = co_await joining;
    if (!self)
        co_return;
    // Ends the busy state for both outcomes, so that after a refusal the code can be corrected and
    // sent again.
    setBusy(false);
    if (!result.ok) {
        showAccountMessage(nullptr, this, result.message && !result.message->isEmpty() ? *result.message : QStringLiteral("Eşleştirme başarısız."),
            false);
        co_return;
    }
    try {
        auto loading = services.session->loadBusinessSyncSettings();
        // The join has already succeeded, so a failed reload is ignored and does not turn it into
        // an error.
        co_await loading;
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    // A blank company name falls back to the general word, giving "İşletme bağlandı".
    const QString company = result.companyName.trimmed().isEmpty() ? QStringLiteral("İşletme") : result.companyName;
    // The message comes before the page is replaced, while the page can still serve as the
    // fallback host.
    showAccountMessage(services.navigator, this, company + QStringLiteral(" bağlandı"), true);
    if (services.navigator)
        services.navigator->replaceWithStaffSignIn(this);
}

// ---- the gate ----

MobileSessionGate::MobileSessionGate(AccountPageServices services, std::function<QWidget*(QWidget* parent)> makeChild, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_makeChild(std::move(makeChild))
{
    setObjectName(QStringLiteral("mobileSessionGate"));
    m_stack = new QStackedLayout(this);
    m_loading = new QWidget(this);
    paintAccountPhoneBackground(m_loading);
    auto* column = core::makeColumn(m_loading);
    column->addStretch(1);
    column->addWidget(new core::BusySpinner(36, 3, kAccountSuccessGreen, m_loading), 0, Qt::AlignCenter);
    column->addStretch(1);
    // The first widget added to a stacked layout becomes the current one, so the spinner shows
    // until rebuild() picks a page.
    m_stack->addWidget(m_loading);
    // Followed before the start-up work begins. A change that arrives during the first run does no
    // harm: rebuild() stays on the spinner until m_loaded is set.
    m_hooks.follow(m_services.pairing, &BusinessSyncSettings::changed, [this] { rebuild(); }, core::ScreenHooks::Check::always);
    bootstrapMobileSession();
}

QWidget* MobileSessionGate::currentPage() const { return m_stack->currentWidget(); }

void MobileSessionGate::showPage(QWidget* page)
{
    // A page joins the stack once; later calls only bring it to the front.
    if (m_stack->indexOf(page) < 0)
        m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
}

// Finds out what the gate has to show: the stored pairing first, then the account's registers. It
// runs from the constructor and again whenever the login or the business page reports that it is
// done, and it ends in rebuild() unless the gate was deleted meanwhile.
QCoro::Task<> MobileSessionGate::bootstrapMobileSession()
{
    // The pages' callback may come while a run is still waiting; a second run would race with it
    // for m_result.
    if (m_bootstrapping)
        co_return;
    QPointer<MobileSessionGate> self(this);
    AccountSession* session = m_services.session;
    BusinessSyncSettings* pairing = m_services.pairing;
    m_bootstrapping = true;
    try {
        auto loading = session->loadBusinessSyncSettings();
        co_await loading;
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    // A paired device needs no answer from the account, so m_result and m_resultChanged stay as
    // they are.
    if (pairing->paired()) {
        m_bootstrapping = false;
        m_loaded = true;
        rebuild();
        co_return;
    }
    // This start value stands when the cloud is not configured or no account session is stored,
    // and leads to the login page.
    AccountRegistersResult outcome { AccountBusinessAttachOutcome::noSession, std::nullopt, {} };
    auto checking = session->hasStoredAccountSession();
    bool hasSession = false;
    if (session->isCloudConfigured())
        hasSession = co_await checking;
    if (!self)
        co_return;
    if (hasSession) {
        // Refreshed before the listing, which needs the account's token. The outcome is not looked
        // at here; the listing's own result decides.
        auto refreshing = session->refreshAccountToken();
        co_await refreshing;
        auto listing = session->listAccountRegisters();
        outcome = co_await listing;
        // The listing can itself end attached, and then the data is synced at once. The sync's
        // result is ignored: the pairing decides the page.
        if (outcome.outcome == AccountBusinessAttachOutcome::attached) {
            auto syncing = session->syncAfterAttach();
            co_await syncing;
        }
        // One check is enough for the awaits above, because between them only locals are used.
        if (!self)
            co_return;
    }
    // The steps above may have changed the pairing, and rebuild() goes by the settings object.
    try {
        auto loading = session->loadBusinessSyncSettings();
        co_await loading;
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    m_bootstrapping = false;
    m_result = outcome;
    // Tells rebuild() that the login or business page now shown rests on an old answer and has to
    // be replaced.
    m_resultChanged = true;
    m_loaded = true;
    rebuild();
}

// Chooses the page by fixed precedence: the spinner until the first run ends, the app's own page
// while paired, otherwise the login or the business list by the last result. It runs on pairing
// changes as well as after a run, so repeated calls must leave a fitting page alone.
void MobileSessionGate::rebuild()
{
    if (!m_loaded) {
        showPage(m_loading);
        return;
    }
    if (m_services.pairing->paired()) {
        // Made on the first paired rebuild and then kept, so a pairing that is lost and regained
        // finds the same page with its state.
        if (!m_child && m_makeChild)
            m_child = m_makeChild(this);
        if (m_other) {
            m_other->hide();
            // Deferred, since this page's own coroutine may have caused the pairing change and
            // still be running.
            m_other->deleteLater();
            m_other = nullptr;
        }
        if (m_child)
            showPage(m_child);
        return;
    }
    // A page already shown stays while only the pairing moved: it may be in the middle of its work.
    if (m_other && !m_resultChanged) {
        showPage(m_other);
        return;
    }
    m_resultChanged = false;
    QPointer<MobileSessionGate> self(this);
    // Held by the page that gets it and possibly called after the gate is gone, hence the guarded
    // pointer instead of `this`.
    const auto again = [self] {
        if (self)
            self->bootstrapMobileSession();
    };
    QWidget* next = nullptr;
    // There is no result when the first run found a pairing and that pairing was removed later.
    // That counts as failed, so the business page opens without a list and fetches its own.
    const AccountBusinessAttachOutcome outcome = m_result ? m_result->outcome : AccountBusinessAttachOutcome::failed;
    if (m_result && outcome == AccountBusinessAttachOutcome::noSession) {
        // Without a login factory an empty widget takes the place, so that there is still a page
        // to show.
        next = m_services.makeCloudAccountLogin ? m_services.makeCloudAccountLogin(again, this) : new QWidget(this);
        next->setProperty("gatePage", QStringLiteral("login"));
    } else {
        std::optional<QList<AccountRegister>> registers;
        if (m_result)
            registers = m_result->registers;
        next = new AccountBusinessesPage(m_services, registers, again, this);
        next->setProperty("gatePage", QStringLiteral("businesses"));
    }
    // The old page may be the one whose callback started this run, so it is hidden now and deleted
    // from the event loop.
    if (m_other) {
        m_other->hide();
        m_other->deleteLater();
    }
    m_other = next;
    showPage(next);
}

// ---- the chip ----

PairedBusinessChip::PairedBusinessChip(AccountPageServices services, QVariantMap user, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_tappable(auth::isAdmin(user))
{
    setObjectName(QStringLiteral("pairedBusinessChip"));
    // The right to tap comes from the user given at construction and is not read again, so another
    // user needs a new chip.
    if (m_tappable)
        setCursor(Qt::PointingHandCursor);
    m_hooks.follow(m_services.pairing, &BusinessSyncSettings::changed, [this] { rebuild(); }, core::ScreenHooks::Check::always);
    rebuild();
}

void PairedBusinessChip::rebuild()
{
    const BusinessSyncSettings& pairing = *m_services.pairing;
    // An empty name stands for both unpaired and a blank company name; the sizes, the painting and
    // the tap all test it.
    const QString name = pairing.paired() ? pairing.companyName().value_or(QString()).trimmed() : QString();
    m_company = name;
    setVisible(!name.isEmpty());
    setToolTip(name);
    // The size hint depends on the name; without this call the layout would keep the width of the
    // previous one.
    updateGeometry();
    update();
}

QSize PairedBusinessChip::sizeHint() const
{
    if (m_company.isEmpty())
        return { 0, 0 };
    // The size and weight have to match the font in paintEvent, or the measured width would not
    // fit the drawn text.
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    const int text = QFontMetrics(f).horizontalAdvance(m_company);
    // Left margin 10, icon 14, gap 6, the text and 12 on the right. A text of 80 pixels gives 122;
    // one of 200 would give 242 and is cut to 220.
    return { std::min(220, 10 + 14 + 6 + text + 12), 26 };
}

// Lets a narrow layout squeeze the chip down to 60 pixels; paintEvent then shortens the name.
QSize PairedBusinessChip::minimumSizeHint() const { return m_company.isEmpty() ? QSize(0, 0) : QSize(60, 26); }

void PairedBusinessChip::paintEvent(QPaintEvent*)
{
    if (m_company.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards keeps the 1-pixel outline inside the widget. At a height of 26 the box
    // is 25 high and its ends have a radius of 12.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(path, QColor(255, 255, 255, 38));
    painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
    painter.drawPath(path);
    core::KitIcon::named(QStringLiteral("storefront")).paint(painter, QRectF(10, (height() - 14) / 2.0, 14, 14), Qt::white);
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    painter.setFont(f);
    painter.setPen(Qt::white);
    // The text starts at 30, which is 10 + 14 + 6 from sizeHint, and leaves 10 on the right. At
    // the hinted width of 122 that makes 82 pixels for a text of 80, so it is not shortened.
    const QRect textRect(30, 0, width() - 30 - 10, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(m_company, Qt::ElideRight, textRect.width()));
}

void PairedBusinessChip::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // Acts on the release and only inside the chip, so sliding off before letting go cancels the
    // tap.
    if (!m_tappable || m_company.isEmpty() || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (m_services.navigator)
        m_services.navigator->openPage(new AccountBusinessesPage(m_services));
}

} // namespace tarvo::cloud::ui
