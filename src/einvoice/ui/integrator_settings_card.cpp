/*
 * Lets the user choose an e-invoice integrator, type its credentials, test them and store them.
 * The first show starts a load through the service's settings store, and the stored values then
 * fill the form. The handlers change a few state members and call refresh(), which derives the
 * visible page, labels, status box and buttons from them. Saving and testing are coroutines that
 * copy the form before they wait and check afterwards that the card still exists. A fill flag
 * separates changes made by the load from the user's own edits, which clear the last status
 * message.
 */
#include "einvoice/ui/integrator_settings_card.h"

#include "core/kit_colors.h"
#include "core/refusals.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "einvoice/einvoice_service.h"
#include "settings/settings_write.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>

namespace tarvo::einvoice::ui {

namespace {

// Kept as constants because both the constructor and refresh() need them: refresh() puts them back
// once the busy caption is no longer wanted.
const QString kCardTestCaption = QStringLiteral("Bağlantıyı Test Et");
const QString kCardSaveCaption = QStringLiteral("Kaydet");

// A caption with a small spinner, shown in a busy button in place of its own caption.
QWidget* integratorBusyContent(const QString& caption, const QColor& color, QWidget* parent)
{
    auto* content = new QWidget(parent);
    // The stretches at both ends keep the spinner and caption centred however wide the button is.
    auto* row = core::makeRow(content, 8);
    row->addStretch(1);
    row->addWidget(new core::BusySpinner(16, 2, color, content));
    row->addWidget(core::makeLabel(caption, 14, 600, color, 1, content));
    row->addStretch(1);
    // Starts hidden because the button opens with its normal caption; refresh() shows it while the
    // matching operation runs.
    content->hide();
    return content;
}

// With hidden set, only the display is masked; text() still returns what was typed, so
// formSettings() reads each field the same way.
QLineEdit* integratorField(bool hidden, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setMinimumHeight(38);
    if (hidden)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

IntegratorSettingsCard::IntegratorSettingsCard(IntegratorCardServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("integratorSettingsCard"));
    // Page 0 is the spinner and page 1 the form. refresh() selects them by these numbers, so the
    // order of the two addWidget calls matters.
    m_states = new QStackedWidget;
    m_states->addWidget(core::centredSpinner(m_states));

    auto* body = new QWidget(m_states);
    auto* column = core::makeColumn(body, 12);
    column->addWidget(core::makeLabel(QStringLiteral("Kullanmak istediğiniz GİB entegratör firmasını seçin ve API bilgilerinizi "
                                                     "kaydedin. Satış sonrası fatura bu servis üzerinden gönderilir."),
        13, 400, core::colors::slateText, 0, body));
    m_notice = core::makeLabel(kSimulationNotice, 12, 500, core::colors::greyBlueText, 0, body);
    m_notice->setObjectName(QStringLiteral("eInvoiceNotice"));
    column->addWidget(m_notice);

    column->addWidget(core::makeLabel(QStringLiteral("Entegratör Firması"), 13, 600, core::colors::darkInk, 1, body));
    m_integrator = new QComboBox(body);
    m_integrator->setPlaceholderText(QStringLiteral("Firma seçin"));
    // Items follow the order of allIntegrators(), so a combo index is also an index into that
    // list. selectIntegrator() and loadIntegratorCard() both rely on this.
    for (IntegratorType type : allIntegrators())
        m_integrator->addItem(integratorDisplayName(type), integratorValueName(type));
    // No integrator is preselected, so the placeholder shows until the user or the load picks one.
    m_integrator->setCurrentIndex(-1);
    m_integrator->setMinimumHeight(38);
    column->addWidget(m_integrator);
    // Connected only after the list is filled and reset. An earlier index change would run
    // selectIntegrator() and then refresh(), which uses labels and buttons that are not built yet.
    connect(m_integrator, &QComboBox::currentIndexChanged, this, [this](int index) { selectIntegrator(index); });

    // Everything that depends on an integrator sits in this one container, so refresh() can hide
    // it as a block while none is selected.
    m_fields = new QWidget(body);
    auto* fields = core::makeColumn(m_fields, 6);
    m_description = core::makeLabel(QString(), 12, 500, core::colors::primaryBlue, 0, m_fields);
    fields->addWidget(m_description);
    m_usernameLabel = core::makeLabel(QString(), 13, 600, core::colors::darkInk, 1, m_fields);
    fields->addWidget(m_usernameLabel);
    m_username = integratorField(false, m_fields);
    fields->addWidget(m_username);
    m_usernameHelp = core::makeLabel(QStringLiteral("QNB eSolutions tarafından verilen web servis kullanıcısı"), 12, 400,
        core::colors::slateText, 0, m_fields);
    fields->addWidget(m_usernameHelp);
    m_passwordLabel = core::makeLabel(QString(), 13, 600, core::colors::darkInk, 1, m_fields);
    fields->addWidget(m_passwordLabel);
    m_password = integratorField(true, m_fields);
    fields->addWidget(m_password);
    m_passwordHelp = core::makeLabel(QStringLiteral("QNB eSolutions web servis şifreniz"), 12, 400, core::colors::slateText, 0, m_fields);
    fields->addWidget(m_passwordHelp);
    fields->addWidget(core::makeLabel(QStringLiteral("API Key (opsiyonel)"), 13, 600, core::colors::darkInk, 1, m_fields));
    m_apiKey = integratorField(true, m_fields);
    fields->addWidget(m_apiKey);
    column->addWidget(m_fields);
    // Enter in the user name moves on to the password.
    connect(m_username, &QLineEdit::returnPressed, this, [this] { m_password->setFocus(); });
    // A status describes the values that were tested or saved, so editing one of them removes it.
    // The fill flag keeps the load's own setText calls from doing the same.
    for (QLineEdit* edit : { m_username, m_password, m_apiKey }) {
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!m_filling)
                setStatus(std::nullopt);
        });
    }

    m_statusBox = new core::DecoratedBox({}, body);
    m_statusBox->setContentsMargins(12, 10, 12, 10);
    auto* statusRow = core::makeRow(m_statusBox, 10);
    m_statusIcon = new core::KitIconView(core::KitIcon::named(QStringLiteral("info")), 20, core::colors::warning, m_statusBox);
    statusRow->addWidget(m_statusIcon, 0, Qt::AlignTop);
    m_statusText = core::makeLabel(QString(), 13, 600, core::colors::darkInk, 0, m_statusBox);
    statusRow->addWidget(m_statusText, 1);
    column->addWidget(m_statusBox);

    auto* buttons = core::makeRow(10);
    m_test = new core::KitButton(kCardTestCaption,
        core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("wifi")), body);
    m_testSpinner = integratorBusyContent(QStringLiteral("Test Ediliyor..."), core::colors::primaryBlue, m_test);
    m_save = new core::KitButton(kCardSaveCaption, core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("save")), body);
    m_saveSpinner = integratorBusyContent(QStringLiteral("Kaydediliyor..."), Qt::white, m_save);
    buttons->addWidget(m_test, 1);
    buttons->addWidget(m_save, 1);
    column->addLayout(buttons);
    connect(m_test, &QAbstractButton::clicked, this, [this] { testConnection(); });
    connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });
    m_states->addWidget(body);

    core::SectionCard::Fields card;
    card.title = QStringLiteral("E-Fatura Entegratör Seçimi");
    card.icon = core::KitIcon::named(QStringLiteral("receipt"));
    card.child = m_states;
    core::makeColumn(this)->addWidget(new core::SectionCard(std::move(card), this));
    // Must come last, since refresh() touches nearly every widget created above.
    refresh();
}

// Loads on the first show only, so hiding and showing the card again does not overwrite what the
// user has typed.
void IntegratorSettingsCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_loadStarted) {
        m_loadStarted = true;
        loadIntegratorCard();
    }
}

// Spaces around the user name and API key are dropped, as they easily come along when pasting. The
// password is taken exactly as typed, because a space may belong to it.
IntegratorSettings IntegratorSettingsCard::formSettings() const
{
    return { m_selected, m_username->text().trimmed(), m_password->text(), m_apiKey->text().trimmed() };
}

QCoro::Task<> IntegratorSettingsCard::loadIntegratorCard()
{
    // The card can be destroyed while the coroutine waits. The guarded pointer then turns null,
    // and no member may be touched after the wait until it has been checked.
    QPointer<IntegratorSettingsCard> self(this);
    // Also set here so that a direct call made before the first show keeps showEvent() from
    // loading a second time.
    m_loadStarted = true;
    m_loading = true;
    refresh();
    std::optional<IntegratorSettings> settings;
    QString failure;
    try {
        auto loading = m_services.service->settingsStore().loadIntegratorSettings();
        settings = co_await loading;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    m_loading = false;
    // The setters below emit their change signals synchronously. While this flag is up, the text
    // handlers do nothing and selectIntegrator() only refreshes.
    m_filling = true;
    // After a failed load the form is filled with default settings and stays usable; the status
    // below gives the reason.
    const IntegratorSettings shown = settings.value_or(IntegratorSettings {});
    // Assigned directly because the combo emits no signal when its index stays the same, for
    // example -1 to -1 with nothing stored.
    m_selected = shown.integrator;
    m_integrator->setCurrentIndex(shown.integrator ? int(allIntegrators().indexOf(*shown.integrator)) : -1);
    m_username->setText(shown.apiUsername);
    m_password->setText(shown.apiPassword);
    m_apiKey->setText(shown.apiKey);
    m_filling = false;
    if (settings)
        setStatus(std::nullopt);
    else
        setStatus(QStringLiteral("E-Fatura ayarları okunamadı: ") + failure, Tone::failure);
    // Emitted after a failed load as well, so it means that loading has ended, not that settings
    // were found.
    emit loaded();
}

// Index -1, which the combo reports for no selection, gives an empty m_selected. With three
// integrators, 0 to 2 select one and any other index clears the choice.
void IntegratorSettingsCard::selectIntegrator(int index)
{
    m_selected = index >= 0 && index < allIntegrators().size() ? std::optional(allIntegrators().at(index)) : std::nullopt;
    if (!m_filling)
        setStatus(std::nullopt);
    else
        refresh();
}

// Replaces the message and its tone together and redraws, so callers need no refresh() of their
// own. An empty message hides the box.
void IntegratorSettingsCard::setStatus(std::optional<QString> message, Tone tone)
{
    m_status = std::move(message);
    m_tone = tone;
    refresh();
}

// Can be called at any time after construction, since it only reads state and writes widgets. Code
// that changes the loading, testing, saving, selection or status members has to call it for the
// change to appear.
void IntegratorSettingsCard::refresh()
{
    m_states->setCurrentIndex(m_loading ? 0 : 1);
    // An empty optional never equals a value, so this is false with nothing selected and the
    // general captions apply.
    const bool qnb = m_selected == IntegratorType::qnb;
    m_fields->setVisible(m_selected.has_value());
    m_description->setText(m_selected ? integratorDescription(*m_selected) : QString());
    m_usernameLabel->setText(qnb ? QStringLiteral("Servis Kullanıcı Adı") : QStringLiteral("Kullanıcı Adı"));
    m_passwordLabel->setText(qnb ? QStringLiteral("Servis Şifresi *") : QStringLiteral("Şifre *"));
    m_usernameHelp->setVisible(qnb);
    m_passwordHelp->setVisible(qnb);

    m_statusBox->setVisible(m_status.has_value());
    if (m_status) {
        const QColor color = m_tone == Tone::good ? core::colors::success
            : m_tone == Tone::failure             ? core::colors::error
                                                  : core::colors::warning;
        m_statusBox->setDecoration({ core::colors::withOpacity(color, 0.08), 10, core::colors::withOpacity(color, 0.4), 1, {} });
        m_statusIcon->setIcon(core::KitIcon::named(m_tone == Tone::good ? QStringLiteral("check_circle")
                : m_tone == Tone::failure                               ? QStringLiteral("error_outline")
                                                                        : QStringLiteral("info")));
        m_statusIcon->setColor(color);
        m_statusText->setText(*m_status);
        // darker(120) divides the brightness by 1.2, so a value of 240 becomes 200 and the text
        // stands out from the tinted box.
        m_statusText->setColor(color.darker(120));
    }

    m_test->setText(m_testing ? QStringLiteral("Test Ediliyor...") : kCardTestCaption);
    m_test->setContentWidget(m_testing ? m_testSpinner : nullptr);
    m_testSpinner->setVisible(m_testing);
    // Testing needs a selected integrator. Save below stays enabled without one, and save() then
    // answers with a warning.
    m_test->setEnabled(!m_testing && m_selected.has_value());
    m_save->setText(m_saving ? QStringLiteral("Kaydediliyor...") : kCardSaveCaption);
    m_save->setContentWidget(m_saving ? m_saveSpinner : nullptr);
    m_saveSpinner->setVisible(m_saving);
    m_save->setEnabled(!m_saving);
}

QCoro::Task<> IntegratorSettingsCard::save()
{
    // Ignores a second click while a save runs. It also refuses during loading, when the form does
    // not yet hold the stored values and saving would replace them.
    if (m_saving || m_loading)
        co_return;
    // A copy taken before the wait: later typing does not alter what is stored, and the success
    // text names the integrator that was really saved.
    const IntegratorSettings settings = formSettings();
    if (!settings.integrator) {
        core::showColoredSnackBar(this, QStringLiteral("Lütfen bir entegratör firması seçin."), core::colors::warningBanner);
        co_return;
    }
    if (!hasIntegratorCredentials(settings)) {
        core::showColoredSnackBar(this, QStringLiteral("Kullanıcı adı ve şifre zorunludur."), core::colors::warningBanner);
        co_return;
    }
    QPointer<IntegratorSettingsCard> self(this);
    m_saving = true;
    refresh();
    bool allowed = false;
    QString failure;
    try {
        // The permission is asked for on each save, before the store is called; a refusal leaves
        // the stored settings unchanged.
        auto checking = m_services.mayChangeSettings();
        allowed = co_await checking;
        if (allowed) {
            auto saving = m_services.service->settingsStore().saveIntegratorSettings(settings);
            co_await saving;
        }
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        // An empty failure text stands for success further down, so an exception without a message
        // needs a filler to be reported at all.
        if (failure.isEmpty())
            failure = QStringLiteral("bilinmeyen hata");
    }
    if (!self)
        co_return;
    m_saving = false;
    // Failure is checked before permission: if the permission check itself throws, allowed is
    // still false and the user would wrongly be told that the right is missing.
    if (!failure.isEmpty()) {
        setStatus(QStringLiteral("E-Fatura ayarları kaydedilemedi: ") + failure, Tone::failure);
    } else if (!allowed) {
        refresh();
        core::showColoredSnackBar(this, core::kNoRightText, core::colors::errorBanner);
    } else {
        setStatus(integratorDisplayName(*settings.integrator) + QStringLiteral(" kaydedildi."), Tone::good);
        core::showColoredSnackBar(this, QStringLiteral("E-Fatura entegratör ayarları kaydedildi."), core::colors::success);
    }
}

QCoro::Task<> IntegratorSettingsCard::testConnection()
{
    if (m_testing || m_loading)
        co_return;
    // Tests what is in the form now, saved or not, and stores nothing.
    const IntegratorSettings settings = formSettings();
    if (!settings.integrator) {
        core::showColoredSnackBar(this, QStringLiteral("Önce bir entegratör seçin."), core::colors::warningBanner);
        co_return;
    }
    QPointer<IntegratorSettingsCard> self(this);
    m_testing = true;
    // Removes the previous result, and its refresh() also shows the busy button for the flag set
    // just above.
    setStatus(std::nullopt);
    // Holds three outcomes: true for passed, false for a test that ran and failed, and empty when
    // an exception ended it and message carries the text.
    std::optional<bool> passed;
    QString message;
    try {
        auto testing = m_services.service->testIntegratorSettings(settings);
        // Handlers are tried in order, so the e-invoice error comes first and its message is shown
        // as it stands, while other exceptions get a prefix.
        passed = co_await testing;
    } catch (const EInvoiceError& error) {
        message = error.message();
    } catch (const std::exception& error) {
        message = QStringLiteral("Test hatası: ") + QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    m_testing = false;
    if (passed && *passed)
        // The adapters reach no integrator: the test checks what the settings carry and says so.
        setStatus(integratorDisplayName(*settings.integrator)
                + QStringLiteral(" bağlantı bilgileri eksiksiz. Simülasyon: entegratöre bağlanılmadı."),
            Tone::good);
    else if (passed)
        setStatus(QStringLiteral("Bağlantı testi başarısız. Bilgileri kontrol edin."));
    else
        setStatus(message);
}

} // namespace tarvo::einvoice::ui
