/*
 * Builds the cards of the hardware settings page on top of one shared HardwareSettingsForm, which
 * holds the values being edited. A user's action goes into the form through edit() or one of its
 * operations, and the form's changed signal makes the cards read their values back in sync() or
 * rebuild(). That way back must not look like user input, so it blocks signals or relies on
 * signals that only the user causes. Each constructor that follows the form ends with a first
 * sync() or rebuild(), after the widgets it reads exist. The live status card works on the
 * HardwareManager instead and has no part in this loop.
 */
#include "devices/ui/hardware_form_cards.h"

#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "devices/customer_display_state.h"
#include "devices/hardware_manager.h"
#include "devices/hardware_settings_form.h"
#include "devices/terminal/terminal_protocol.h"
#include "devices/ui/device_status_bar.h"
#include "devices/ui/hardware_form_widgets.h"
#include "platform/clock.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tarvo::devices {

namespace {

// The neutral colour, used for a terminal test result that is not an approval and for the hint
// about saving.
const QColor kHwGrey(0x75, 0x75, 0x75);

// Frames child in a titled card and gives owner the column that holds it. A widget takes one
// layout, so call this once per owner and give owner no other layout. The callers create child
// without a parent and hand it over here.
core::SectionCard* hwCard(QWidget* owner, const QString& title, const QString& icon, QWidget* child,
    std::optional<QString> subtitle = std::nullopt)
{
    core::SectionCard::Fields fields;
    fields.title = title;
    fields.subtitle = std::move(subtitle);
    fields.icon = core::KitIcon::named(icon);
    fields.child = child;
    auto* card = new core::SectionCard(std::move(fields), owner);
    core::makeColumn(owner)->addWidget(card);
    return card;
}

QLineEdit* hwTextField(QWidget* parent, bool digitsOnly)
{
    auto* field = new QLineEdit(parent);
    field->setStyleSheet(formFieldStyleSheet());
    if (digitsOnly) {
        // The pattern also matches empty text, so the field can be cleared while typing. It sets
        // no limit on length or value: "99999" passes as a port. The validator belongs to the
        // field and is deleted with it.
        field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
        field->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    return field;
}

// setText() moves the cursor to the end, so equal text is left alone. When the user types in the
// middle of an address, the form already holds the new text by the time sync() runs, and the
// cursor stays where it was.
void hwSyncText(QLineEdit* field, const QString& text)
{
    if (field->text() != text)
        field->setText(text);
}

core::KitButton* hwOutlinedButton(const QString& text, const QString& icon, QWidget* parent)
{
    auto* button = new core::KitButton(text,
        core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::withOpacity(core::colors::primaryBlue, 0.4)),
        core::KitIcon::named(icon), parent);
    // Maximum makes the size hint the upper limit, so the button stays as wide as its content and
    // does not stretch across the card.
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}

} // namespace

// --- switch row ---

FormSwitchRow::FormSwitchRow(const QString& title, QString lineOn, QString lineOff, std::function<void(bool)> onToggle,
    QWidget* parent)
    : QWidget(parent)
    , m_lineOn(std::move(lineOn))
    , m_lineOff(std::move(lineOff))
{
    auto* row = core::makeRow(this, 12);
    auto* texts = core::makeColumn(2);
    texts->addWidget(core::makeLabel(title, 14, 600, core::colors::headingInk, 2, this));
    m_line = core::makeLabel(m_lineOn, 12, 400, core::colors::slateText, 3, this);
    texts->addWidget(m_line);
    row->addLayout(texts, 1);
    m_toggle = new QCheckBox(this);
    m_toggle->setAccessibleName(title);
    // Set before the connection below, so that building the row does not call onToggle. The
    // checked state matches the m_lineOn text given to the label above.
    m_toggle->setChecked(true);
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    // toggled also fires when code changes the box, not just on a click, which is why setOn() has
    // to block it. The callback is moved into the handler and lives as long as the connection.
    connect(m_toggle, &QCheckBox::toggled, this, [this, onToggle = std::move(onToggle)](bool on) {
        m_line->setText(on ? m_lineOn : m_lineOff);
        if (onToggle)
            onToggle(on);
    });
}

// Shows a state that comes from the form without calling onToggle. Otherwise each sync() that
// flips the box would write back into the form it is reading from.
void FormSwitchRow::setOn(bool on)
{
    if (m_toggle->isChecked() != on) {
        const QSignalBlocker blocker(m_toggle);
        m_toggle->setChecked(on);
    }
    // The blocked signal does not reach the handler that normally changes the second line, so it
    // is set here.
    m_line->setText(on ? m_lineOn : m_lineOff);
}

// --- printer card ---

ThermalPrinterCard::ThermalPrinterCard(HardwareSettingsForm& form, QWidget* parent)
    : QWidget(parent)
    , m_form(form)
{
    auto* body = new QWidget;
    auto* column = core::makeColumn(body, 14);
    m_switch = new FormSwitchRow(QStringLiteral("Termal Yazıcı Aktif"),
        QStringLiteral("Satış ve Z raporu sonrası fiş yazdırılır."),
        QStringLiteral("Kapalıyken fiş yazdırılmaz; ödeme doğrudan onaylanır."),
        [this](bool on) { m_form.edit([on](HardwareFormValues& v) { v.printerEnabled = on; }); }, body);
    column->addWidget(m_switch);

    // What depends on printing sits in m_details, which sync() switches on and off as a whole. The
    // main switch stays outside it, so it can still turn printing on again.
    m_details = new QWidget(body);
    auto* details = core::makeColumn(m_details, 12);
    details->addWidget(core::makeLabel(QStringLiteral("Kağıt genişliği"), 13, 600, core::colors::darkInk, 1, m_details));
    auto* widths = core::makeRow(16);
    m_narrow = new QRadioButton(QStringLiteral("58 mm"), m_details);
    m_wide = new QRadioButton(QStringLiteral("80 mm"), m_details);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    // The button ids are the widths in millimetres, so the id reported by a click goes into
    // paperWidthMm as it is: 58 or 80.
    group->addButton(m_narrow, 58);
    group->addButton(m_wide, 80);
    widths->addWidget(m_narrow);
    widths->addWidget(m_wide);
    widths->addStretch(1);
    details->addLayout(widths);
    // idClicked comes from clicks and not from setChecked(), so sync() can move the selection
    // without causing an edit.
    connect(group, &QButtonGroup::idClicked, this,
        [this](int width) { m_form.edit([width](HardwareFormValues& v) { v.paperWidthMm = width; }); });

    m_printers = new QComboBox;
    m_printers->setStyleSheet(formFieldStyleSheet());
    m_printers->setAccessibleName(QStringLiteral("Yazıcı"));
    details->addWidget(labelledFormField(QStringLiteral("Yazıcı"), m_printers, m_details));
    details->addWidget(core::makeLabel(
        QStringLiteral("Boş bırakılırsa sistemin varsayılan yazıcısı kullanılır"), 12, 400, core::colors::slateText, 2, m_details));
    // activated fires when the user picks an entry, not when sync() sets the index. The first
    // entry carries a null QVariant, which becomes nullopt, the system's default printer; the
    // other entries carry the printer name.
    connect(m_printers, &QComboBox::activated, this, [this](int index) {
        const QVariant name = m_printers->itemData(index);
        m_form.edit([name](HardwareFormValues& v) {
            v.printerName = name.isNull() ? std::nullopt : std::optional<QString>(name.toString());
        });
    });

    m_test = hwOutlinedButton(QStringLiteral("Test Fişi Yazdır"), QStringLiteral("print"), m_details);
    details->addWidget(m_test, 0, Qt::AlignLeft);
    connect(m_test, &QAbstractButton::clicked, this, [this] { m_form.printTestReceipt(); });
    column->addWidget(m_details);

    hwCard(this, QStringLiteral("Termal Yazıcı Ayarları"), QStringLiteral("print"), body);
    connect(&m_form, &HardwareSettingsForm::changed, this, &ThermalPrinterCard::sync);
    // sync() uses the widgets through plain pointers, so it may run only once they have all been
    // created.
    sync();
}

void ThermalPrinterCard::sync()
{
    const HardwareFormValues& v = m_form.values();
    m_switch->setOn(v.printerEnabled);
    setFormPartActive(m_details, v.printerEnabled);
    // Any width other than 58 shows as 80 mm, and the form's value is left as it is. The checked
    // button of an exclusive group cannot be unchecked directly: going from 58 to 80, the first
    // call has no effect and the second moves the selection.
    m_narrow->setChecked(v.paperWidthMm == 58);
    m_wide->setChecked(v.paperWidthMm != 58);

    // "Sistem varsayılanı", the real printers, and a stored printer that is not installed now, so that a
    // save does not drop it unseen.
    QStringList names = v.printerNames;
    // With A and B installed and C stored, the list becomes A, B, C. Without this, findData()
    // below would return -1 for C and the box would show the default entry.
    if (v.printerName && !names.contains(*v.printerName))
        names.append(*v.printerName);
    QStringList shown;
    // Starts at 1 to leave out the default entry, so that shown can be compared directly with
    // names.
    for (int i = 1; i < m_printers->count(); ++i)
        shown.append(m_printers->itemData(i).toString());
    const QSignalBlocker blocker(m_printers);
    // The list is refilled only when the names differ, not on every change of the form. The count
    // test covers the first call with no printers, where both lists are empty and equal but the
    // default entry still has to be added.
    if (m_printers->count() == 0 || shown != names) {
        m_printers->clear();
        m_printers->addItem(QStringLiteral("Sistem varsayılanı"), QVariant());
        for (const QString& name : names)
            m_printers->addItem(name, name);
    }
    // No stored name selects entry 0. std::max also turns findData()'s -1 for an unknown name into
    // 0, because an index of -1 would leave the box blank.
    m_printers->setCurrentIndex(v.printerName ? std::max(0, m_printers->findData(*v.printerName)) : 0);
}

// --- terminal card ---

PaymentTerminalCard::PaymentTerminalCard(HardwareSettingsForm& form, QWidget* parent)
    : QWidget(parent)
    , m_form(form)
{
    auto* body = new QWidget;
    auto* column = core::makeColumn(body, 14);
    m_switch = new FormSwitchRow(QStringLiteral("ÖKC / POS entegrasyonu kullan"),
        QStringLiteral("Açık: kartlı satışta tutar fiziksel ÖKC cihazına gönderilir."),
        QStringLiteral("Kapalı: kartlı satış manuel kaydedilir (harici POS / banka uygulaması)."),
        [this](bool on) { m_form.edit([on](HardwareFormValues& v) { v.okcEnabled = on; }); }, body);
    column->addWidget(m_switch);

    // As in the printer card, the main switch is outside the part that sync() makes inactive, so
    // the terminal can be turned on again.
    m_details = new QWidget(body);
    auto* details = core::makeColumn(m_details, 12);
    m_brands = new QComboBox;
    m_brands->setStyleSheet(formFieldStyleSheet());
    m_brands->setAccessibleName(QStringLiteral("Cihaz Markası"));
    for (PaymentTerminalBrand brand : paymentTerminalBrands())
        m_brands->addItem(brandDisplayName(brand), int(brand));
    details->addWidget(labelledFormField(QStringLiteral("Cihaz Markası"), m_brands, m_details));
    details->addWidget(core::makeLabel(QStringLiteral("Dükkanınızdaki ÖKC / banka POS cihazının markasını seçin"), 12, 400,
        core::colors::slateText, 2, m_details));
    connect(m_brands, &QComboBox::activated, this, [this](int index) {
        const auto brand = PaymentTerminalBrand(m_brands->itemData(index).toInt());
        m_form.edit([brand](HardwareFormValues& v) { v.brand = brand; });
    });

    // Created without text, because the label names the brand and its port; sync() fills it in.
    m_defaultPort = hwOutlinedButton(QString(), QStringLiteral("settings"), m_details);
    details->addWidget(m_defaultPort, 0, Qt::AlignLeft);
    connect(m_defaultPort, &QAbstractButton::clicked, this, [this] { m_form.useBrandDefaultPort(); });

    const QString simulationLine = QStringLiteral("Açıkken gerçek cihaza ödeme gönderilmez; test için 3 sn bekleyip onaylar");
    // Both states get the same line, since the text already explains what switching it on does.
    m_simulation = new FormSwitchRow(QStringLiteral("Simülasyon modu"), simulationLine, simulationLine,
        [this](bool on) { m_form.edit([on](HardwareFormValues& v) { v.simulationMode = on; }); }, m_details);
    details->addWidget(m_simulation);

    m_host = hwTextField(nullptr, false);
    m_host->setAccessibleName(QStringLiteral("IP Adresi"));
    m_port = hwTextField(nullptr, true);
    m_port->setAccessibleName(QStringLiteral("Port"));
    auto* address = core::makeRow(12);
    address->addWidget(labelledFormField(QStringLiteral("IP Adresi"), m_host, m_details), 3);
    address->addWidget(labelledFormField(QStringLiteral("Port"), m_port, m_details), 1);
    details->addLayout(address);
    m_terminalId = hwTextField(nullptr, false);
    m_terminalId->setAccessibleName(QStringLiteral("Terminal ID"));
    m_timeout = hwTextField(nullptr, true);
    m_timeout->setAccessibleName(QStringLiteral("Yanıt süresi (sn)"));
    auto* identity = core::makeRow(12);
    identity->addWidget(labelledFormField(QStringLiteral("Terminal ID"), m_terminalId, m_details), 1);
    identity->addWidget(labelledFormField(QStringLiteral("Yanıt süresi (sn)"), m_timeout, m_details), 1);
    details->addLayout(identity);
    // textEdited comes from the user's typing and not from setText(), so hwSyncText() does not
    // start another edit. The inner function holds text by reference, so edit() has to run it
    // before it returns. The four fields pass on the raw text; nothing is converted to a number
    // here.
    connect(m_host, &QLineEdit::textEdited, this,
        [this](const QString& text) { m_form.edit([&text](HardwareFormValues& v) { v.hostText = text; }); });
    connect(m_port, &QLineEdit::textEdited, this,
        [this](const QString& text) { m_form.edit([&text](HardwareFormValues& v) { v.portText = text; }); });
    connect(m_terminalId, &QLineEdit::textEdited, this,
        [this](const QString& text) { m_form.edit([&text](HardwareFormValues& v) { v.terminalIdText = text; }); });
    connect(m_timeout, &QLineEdit::textEdited, this,
        [this](const QString& text) { m_form.edit([&text](HardwareFormValues& v) { v.timeoutText = text; }); });

    m_test = hwOutlinedButton(QStringLiteral("1 TL Test Ödemesi Gönder"), QStringLiteral("credit_card"), m_details);
    details->addWidget(m_test, 0, Qt::AlignLeft);
    connect(m_test, &QAbstractButton::clicked, this, [this] { m_form.testPaymentTerminal(); });
    m_result = core::makeLabel(QString(), 13, 600, kHwGrey, 3, m_details);
    details->addWidget(m_result);
    column->addWidget(m_details);

    hwCard(this, QStringLiteral("ÖKC / POS Terminali"), QStringLiteral("point_of_sale"), body);
    connect(&m_form, &HardwareSettingsForm::changed, this, &PaymentTerminalCard::sync);
    sync();
}

// Copies the form's values into the widgets. It runs on every change, including those made by this
// card's own fields, so each step must leave a widget alone or quiet when its value is already
// right.
void PaymentTerminalCard::sync()
{
    const HardwareFormValues& v = m_form.values();
    m_switch->setOn(v.okcEnabled);
    setFormPartActive(m_details, v.okcEnabled);
    {
        const QSignalBlocker blocker(m_brands);
        // A brand that is not in the list gives -1, which std::max turns into the first entry; the
        // form keeps its own brand.
        m_brands->setCurrentIndex(std::max(0, m_brands->findData(int(v.brand))));
    }
    m_defaultPort->setText(brandDisplayName(v.brand) + QStringLiteral(" varsayılan portunu kullan (")
        + QString::number(brandDefaultPort(v.brand)) + QLatin1Char(')'));
    // The width is capped at the size hint, and the hint changes with the length of the brand name
    // and port. The layout has to ask for it again, or a longer label could be cut off.
    m_defaultPort->updateGeometry();
    m_simulation->setOn(v.simulationMode);
    hwSyncText(m_host, v.hostText);
    hwSyncText(m_port, v.portText);
    hwSyncText(m_terminalId, v.terminalIdText);
    hwSyncText(m_timeout, v.timeoutText);
    // testResult is empty until there is something to report, and the label then takes no room in
    // the column. An approval text is shown in the success colour and any other text in grey.
    m_result->setVisible(v.testResult.has_value());
    if (v.testResult) {
        m_result->setText(*v.testResult);
        m_result->setColor(isApprovalText(*v.testResult) ? core::colors::success : kHwGrey);
    }
}

// --- protocol reference ---

TerminalProtocolCard::TerminalProtocolCard(HardwareSettingsForm& form, const platform::Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_form(form)
    , m_clock(clock)
{
    auto* column = core::makeColumn(this);
    auto* card = new core::DecoratedBox(core::cardDecoration(), this);
    // m_body stays for the card's whole life; rebuild() empties and refills it when the brand or
    // the sample text changes.
    m_body = core::makeColumn(card, 10);
    m_body->setContentsMargins(20, 18, 20, 20);
    column->addWidget(card);
    connect(&m_form, &HardwareSettingsForm::changed, this, &TerminalProtocolCard::rebuild);
    rebuild();
}

QString TerminalProtocolCard::title() const { return m_title; }
QStringList TerminalProtocolCard::samples() const { return m_samples; }
QString TerminalProtocolCard::adapterText() const { return m_adapterText; }

// Replaces the card's content for the brand now in the form, and keeps title, samples and adapter
// text in members so that the accessors return what is on display.
void TerminalProtocolCard::rebuild()
{
    const PaymentTerminalBrand brand = m_form.values().brand;
    const QString id = m_form.values().terminalIdText.trimmed();
    // The form reports every edit, even in fields this card does not show. Only the generic
    // brand's sample contains the terminal id, so for the other brands a new id is ignored. The id
    // is compared trimmed, so a trailing space causes no rebuild. m_built is needed for the first
    // call: the generic brand with an empty id equals the initial members, and the card would stay
    // empty.
    if (m_built && brand == m_shownBrand && (brand != PaymentTerminalBrand::generic || id == m_shownId))
        return;
    m_built = true;
    m_shownBrand = brand;
    m_shownId = id;
    core::clearLayout(m_body);
    QWidget* owner = m_body->parentWidget();
    auto* heading = core::makeRow(10);
    heading->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("code")), 20, core::colors::primaryBlue, owner));
    // Both are emptied first because each branch fills just one: samples() is empty for an adapter
    // brand, and adapterText() is empty for the generic one.
    m_samples.clear();
    m_adapterText.clear();
    if (brand == PaymentTerminalBrand::generic) {
        m_title = QStringLiteral("TARVO Protokol Referansı");
        heading->addWidget(core::makeLabel(m_title, 15, 700, core::colors::headingInk, 2, owner), 1);
        auto* headingBox = new QWidget(owner);
        headingBox->setLayout(heading);
        m_body->addWidget(headingBox);
        m_body->addWidget(core::makeLabel(QStringLiteral("Cihazınız bu formatta TCP metin mesajları gönderip almalıdır."), 12,
            400, core::colors::slateText, 2, owner));
        // The request comes from the real message builder, so the sample follows its format; the
        // two answers are fixed texts. An empty id shows as TERM01, and the amount 125.5 matches
        // AMT=125.50 in the answer. The time is read at this point and does not move on until the
        // next rebuild.
        m_samples = {
            terminal::buildTerminalSaleRequest(QString::fromLatin1(kSampleReference),
                id.isEmpty() ? QStringLiteral("TERM01") : id, 125.5, m_clock.now())
                .trimmed(),
            QStringLiteral("TARVO|OK|AUTH=ABC123|RRN=987654|AMT=125.50"),
            QStringLiteral("TARVO|FAIL|CODE=E01|MSG=Kart reddedildi"),
        };
        const QStringList labels { QStringLiteral("İstek"), QStringLiteral("Başarı"), QStringLiteral("Hata") };
        // One index runs through both lists, so labels and m_samples must keep the same length and
        // order.
        for (int i = 0; i < labels.size(); ++i) {
            core::BoxDecoration decoration;
            decoration.fill = QColor(0xF8, 0xFA, 0xFC);
            decoration.radius = 10;
            decoration.borderColor = core::colors::hairline;
            decoration.borderWidth = 1;
            auto* sample = new core::DecoratedBox(decoration, owner);
            auto* sampleColumn = core::makeColumn(sample, 4);
            sampleColumn->setContentsMargins(12, 10, 12, 10);
            sampleColumn->addWidget(core::makeLabel(labels.at(i), 11, 700, core::colors::darkInk, 1, sample));
            auto* text = new QLabel(m_samples.at(i), sample);
            // The sample contains the id the user typed. Plain text shows characters such as "<"
            // as they are, where QLabel might otherwise treat them as markup.
            text->setTextFormat(Qt::PlainText);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            text->setWordWrap(true);
            QFont mono(QStringLiteral("monospace"));
            // The hint makes Qt look for another fixed-width font if there is no family called
            // "monospace".
            mono.setStyleHint(QFont::Monospace);
            mono.setPixelSize(12);
            text->setFont(mono);
            sampleColumn->addWidget(text);
            m_body->addWidget(sample);
        }
    } else {
        const QString name = brandDisplayName(brand);
        m_title = name + QStringLiteral(" Adaptörü");
        heading->addWidget(core::makeLabel(m_title, 15, 700, core::colors::headingInk, 2, owner), 1);
        auto* headingBox = new QWidget(owner);
        headingBox->setLayout(heading);
        m_body->addWidget(headingBox);
        // Names the brand and its default port, the same port that the button in the terminal card
        // offers.
        m_adapterText = name
            + QStringLiteral(" çeviricisi (adapter) devrede. Gerçek cihaz protokolü bu markanın resmi entegrasyon dokümanı "
                             "geldiğinde tamamlanacak; şimdilik mock/simülasyon yanıtı kullanılıyor. Varsayılan port: ")
            + QString::number(brandDefaultPort(brand)) + QLatin1Char('.');
        m_body->addWidget(core::makeLabel(m_adapterText, 13, 400, core::colors::darkInk, 0, owner));
    }
}

// --- adverts card ---

CustomerDisplayAdsCard::CustomerDisplayAdsCard(HardwareSettingsForm& form, QWidget* parent)
    : QWidget(parent)
    , m_form(form)
{
    auto* body = new QWidget;
    auto* column = core::makeColumn(body, 12);
    m_switch = new FormSwitchRow(QStringLiteral("Reklam Modunu Aktif Et"),
        QStringLiteral("Müşteri ekranında hoş geldiniz yerine eklenen medya gösterilir."),
        QStringLiteral("Kapalıyken müşteri ekranında hoş geldiniz ekranı görünür."),
        [this](bool on) { m_form.edit([on](HardwareFormValues& v) { v.adsEnabled = on; }); }, body);
    column->addWidget(m_switch);

    auto* addRow = core::makeRow(10);
    m_add = new core::KitButton(QStringLiteral("Medya Ekle (Resim/Video)"),
        core::KitButtonStyle::filled(core::colors::primaryBlue), core::KitIcon::named(QStringLiteral("add_photo")), body);
    m_add->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(m_add, &QAbstractButton::clicked, this, [this] { m_form.addAdvertMedia(); });
    addRow->addWidget(m_add);
    m_addSpinner = new core::BusySpinner(18, 2, core::colors::primaryBlue, body);
    m_addSpinner->hide();
    addRow->addWidget(m_addSpinner, 0, Qt::AlignVCenter);
    addRow->addStretch(1);
    column->addLayout(addRow);

    // Holds one widget per advert and nothing else, so a row number is also the item index that
    // rowIconName() and deleteButton() use.
    m_list = core::makeColumn(6);
    column->addLayout(m_list);
    m_empty = core::makeLabel(QStringLiteral("Henüz reklam medyası eklenmedi."), 13, 400, core::colors::slateText, 2, body);
    column->addWidget(m_empty);
    m_note = core::makeLabel(
        QStringLiteral("Değişikliklerin uygulanması için \"Ayarları Kaydet\" butonuna basın."), 11, 400, kHwGrey, 2, body);
    column->addWidget(m_note);

    hwCard(this, QStringLiteral("Müşteri Ekranı Reklamları"), QStringLiteral("devices"), body,
        QStringLiteral("Müşteri ekranı boştayken (sepette ürün yokken) tam ekran, satış sırasında ise kenarda küçültülmüş "
                       "olarak gösterilecek resim/video reklamlarını yönetin."));
    connect(&m_form, &HardwareSettingsForm::changed, this, &CustomerDisplayAdsCard::sync);
    sync();
}

// Built from the paths of the last sync(), which are the rows on display, and not from the form.
QStringList CustomerDisplayAdsCard::listedNames() const
{
    QStringList names;
    for (const QString& path : m_shownPaths)
        names.append(adMediaFileName(path));
    return names;
}

QString CustomerDisplayAdsCard::rowIconName(int row) const
{
    // itemAt() returns null for a row out of range, which leads to an empty name. Otherwise the
    // icon is found by type, so a second KitIconView added to the row in sync() could change the
    // result.
    QWidget* widget = m_list->itemAt(row) ? m_list->itemAt(row)->widget() : nullptr;
    auto* icon = widget ? widget->findChild<core::KitIconView*>() : nullptr;
    return icon ? icon->icon().name() : QString();
}

core::KitButton* CustomerDisplayAdsCard::deleteButton(int row) const
{
    QWidget* widget = m_list->itemAt(row) ? m_list->itemAt(row)->widget() : nullptr;
    // The delete button is the one KitButton that sync() puts into a row; for a row that does not
    // exist the result is null.
    return widget ? widget->findChild<core::KitButton*>() : nullptr;
}

// isHidden() tells whether the label itself was hidden. isVisible() would also be false whenever
// the card or its window is not on screen.
bool CustomerDisplayAdsCard::showsEmptyText() const { return !m_empty->isHidden(); }
bool CustomerDisplayAdsCard::showsSaveNote() const { return !m_note->isHidden(); }

// Brings the switch, the media button, the hints and the rows in line with the form. The rows come
// last because they are skipped when the paths have not changed.
void CustomerDisplayAdsCard::sync()
{
    const HardwareFormValues& v = m_form.values();
    m_switch->setOn(v.adsEnabled);
    const bool picking = m_form.pickingMedia();
    if (picking != m_shownPicking || m_add->text().isEmpty()) {
        m_shownPicking = picking;
        // Disabled while a selection is running, so that a click cannot start a second one.
        m_add->setEnabled(!picking);
        m_add->setText(picking ? QStringLiteral("Seçiliyor...") : QStringLiteral("Medya Ekle (Resim/Video)"));
        m_addSpinner->setVisible(picking);
        m_add->updateGeometry();
    }
    // The two labels are opposites: the empty text shows without media, the hint about saving as
    // soon as there is at least one file.
    m_empty->setVisible(v.adMediaPaths.isEmpty());
    m_note->setVisible(!v.adMediaPaths.isEmpty());
    // Edits elsewhere in the form also lead here, and the rows are kept when the paths and their
    // number match. On the first call with no media both are empty, so nothing is built.
    if (v.adMediaPaths == m_shownPaths && m_list->count() == m_shownPaths.size())
        return;
    m_shownPaths = v.adMediaPaths;
    core::clearLayout(m_list);
    QWidget* owner = m_empty->parentWidget();
    for (const QString& path : m_shownPaths) {
        core::BoxDecoration decoration;
        decoration.fill = QColor(0xF8, 0xFA, 0xFC);
        decoration.radius = 10;
        decoration.borderColor = core::colors::hairline;
        decoration.borderWidth = 1;
        auto* row = new core::DecoratedBox(decoration, owner);
        auto* rowLayout = core::makeRow(row, 10);
        rowLayout->setContentsMargins(12, 6, 6, 6);
        const bool video = isVideoMediaPath(path);
        rowLayout->addWidget(new core::KitIconView(
            core::KitIcon::named(video ? QStringLiteral("videocam") : QStringLiteral("image")), 20, core::colors::primaryBlue, row));
        auto* name = core::makeLabel(adMediaFileName(path), 13, 500, core::colors::headingInk, 1, row);
        // The label shows just the file name, so the full path in the tooltip tells apart files of
        // the same name from different folders.
        name->setToolTip(path);
        rowLayout->addWidget(name, 1);
        auto* remove = new core::KitButton(QString(), core::KitButtonStyle::text(core::colors::error),
            core::KitIcon::named(QStringLiteral("delete")), row);
        remove->setToolTip(QStringLiteral("Sil"));
        remove->setAccessibleName(QStringLiteral("Sil"));
        // The path is captured by value and not as a row number or a reference, so the button
        // still means the same file after m_shownPaths is replaced.
        connect(remove, &QAbstractButton::clicked, this, [this, path] { m_form.removeAdMedia(path); });
        rowLayout->addWidget(remove);
        m_list->addWidget(row);
    }
}

// --- live status ---

LiveStatusCard::LiveStatusCard(HardwareManager& manager, QWidget* parent)
    : QWidget(parent)
{
    // The true asks for the terminal chip as well. The bar follows the manager by itself, so this
    // card needs no sync().
    m_bar = new DeviceStatusBar(manager, true);
    hwCard(this, QStringLiteral("Canlı Durum"), QStringLiteral("devices"), m_bar);
}

// --- button row ---

HardwareFormButtons::HardwareFormButtons(HardwareSettingsForm& form, QWidget* parent)
    : QWidget(parent)
    , m_form(form)
{
    auto* row = core::makeRow(this, 12);
    m_save = new core::KitButton(QStringLiteral("Ayarları Kaydet"), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("save")), this);
    m_save->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The text switches between the idle and the saving wording, and the minimum keeps the button
    // from becoming narrower than 180 px.
    m_save->setMinimumWidth(180);
    m_reload = hwOutlinedButton(QStringLiteral("Yenile"), QStringLiteral("refresh"), this);
    row->addWidget(m_save);
    row->addWidget(m_reload);
    row->addStretch(1);
    connect(m_save, &QAbstractButton::clicked, this, [this] { m_form.saveHardwareSettingsFromForm(); });
    connect(m_reload, &QAbstractButton::clicked, this, [this] { m_form.loadHardwareScreen(); });
    connect(&m_form, &HardwareSettingsForm::changed, this, &HardwareFormButtons::sync);
    sync();
}

// Saving and loading are separate states of the form: a running save changes just the save button,
// and a running load disables just the reload button. The idle text is passed along with the busy
// one so that the button gets its label back afterwards.
void HardwareFormButtons::sync()
{
    setFormButtonBusy(m_save, m_form.saving(), QStringLiteral("Ayarları Kaydet"), QStringLiteral("Kaydediliyor..."));
    m_reload->setEnabled(!m_form.loading());
}

} // namespace tarvo::devices
