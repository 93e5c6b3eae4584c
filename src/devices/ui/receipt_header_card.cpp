/*
 * Edits the receipt header fields and shows them on a small paper whose labels are made anew on
 * text changes. Loading, saving and printing are coroutines that can outlive the card while a
 * service works, so each takes a QPointer at the start and tests it after a wait before touching
 * members. m_loading holds back both actions, while m_saving and m_printing each keep their own
 * action from running twice. Both actions take the same path: check the form, copy the fields, ask
 * for the right, do the work, report in a snack bar.
 */
#include "devices/ui/receipt_header_card.h"

#include "core/kit_colors.h"
#include "core/refusals.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "devices/receipt_printer_service.h"
#include "devices/ui/hardware_form_widgets.h"
#include "platform/log.h"
#include "settings/company_info.h"

#include <QCoroFuture>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedLayout>

namespace tarvo::devices {

namespace {

// No row, a missing key and a null value all end as an empty string, so the fields can be filled
// without further checks.
QString headerFieldText(const std::optional<QVariantMap>& row, const char* key)
{
    if (!row)
        return QString();
    const QVariant value = row->value(QLatin1String(key));
    return value.isNull() ? QString() : value.toString();
}

// Turns a field into an optional value: "  12 " becomes "12", while blanks alone become nullopt,
// not an empty string.
std::optional<QString> headerValueOrNone(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// A field with its icon on the left.
QWidget* headerFieldWithIcon(const QString& icon, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = core::makeRow(box, 10);
    row->addWidget(new core::KitIconView(core::KitIcon::named(icon), 20, core::colors::primaryBlue, box), 0, Qt::AlignTop);
    field->setParent(box);
    row->addWidget(field, 1);
    return box;
}

} // namespace

ReceiptHeaderPreview ReceiptHeaderPreview::of(
    const QString& name, const QString& address, const QString& phone, const QString& taxNo)
{
    ReceiptHeaderPreview preview { name.trimmed(), address.trimmed(), phone.trimmed(), taxNo.trimmed() };
    if (preview.businessName.isEmpty())
        preview.businessName = QStringLiteral("İşletme Adı");
    return preview;
}

QStringList ReceiptHeaderPreview::lines() const
{
    // The name is in the list even when nothing else is set, and it must stay first:
    // rebuildPreview prints index 0 in bold. A name "A" with only the phone "555" gives "A" and
    // "Tel: 555".
    QStringList result { businessName };
    if (!address.isEmpty())
        result.append(address);
    if (!phone.isEmpty())
        result.append(QStringLiteral("Tel: ") + phone);
    if (!taxNo.isEmpty())
        result.append(QStringLiteral("VKN: ") + taxNo);
    return result;
}

ReceiptHeaderCard::ReceiptHeaderCard(ReceiptHeaderServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    auto* stackHost = new QWidget;
    // The spinner is added first and the form second; loadReceiptHeaderFields selects them by the
    // indexes 0 and 1.
    m_stack = new QStackedLayout(stackHost);

    auto* spinnerPage = new QWidget;
    auto* spinnerColumn = core::makeColumn(spinnerPage);
    spinnerColumn->setContentsMargins(0, 24, 0, 24);
    spinnerColumn->addWidget(new core::BusySpinner(28, 3, core::colors::primaryBlue, spinnerPage), 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerPage);

    auto* form = new QWidget;
    auto* column = core::makeColumn(form, 12);
    m_name = new QLineEdit;
    m_name->setAccessibleName(QStringLiteral("İşletme Adı *"));
    m_name->setStyleSheet(formFieldStyleSheet());
    auto* nameBox = new QWidget(form);
    auto* nameColumn = core::makeColumn(nameBox, 4);
    nameColumn->addWidget(labelledFormField(QStringLiteral("İşletme Adı *"),
        headerFieldWithIcon(QStringLiteral("storefront"), m_name, nullptr), nameBox));
    m_nameError = core::makeLabel(QStringLiteral("İşletme adı zorunludur"), 12, 600, core::colors::error, 1, nameBox);
    m_nameError->hide();
    nameColumn->addWidget(m_nameError);
    nameColumn->addWidget(core::makeLabel(
        QStringLiteral("Fişin en üstünde kalın yazı ile basılır"), 12, 400, core::colors::slateText, 1, nameBox));
    column->addWidget(nameBox);

    m_address = new QPlainTextEdit;
    m_address->setAccessibleName(QStringLiteral("Adres"));
    m_address->setStyleSheet(formFieldStyleSheet());
    // Tab moves on to the next field instead of putting a tab character into the address.
    m_address->setTabChangesFocus(true);
    // Room for two lines of text plus 28 pixels: a line spacing of 18 gives 18 * 2 + 28 = 64.
    // Longer addresses scroll inside the field.
    m_address->setFixedHeight(QFontMetrics(m_address->font()).lineSpacing() * 2 + 28);
    column->addWidget(labelledFormField(QStringLiteral("Adres"), headerFieldWithIcon(QStringLiteral("location"), m_address, nullptr), form));

    m_phone = new QLineEdit;
    m_phone->setAccessibleName(QStringLiteral("Telefon"));
    m_phone->setStyleSheet(formFieldStyleSheet());
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_taxNo = new QLineEdit;
    m_taxNo->setAccessibleName(QStringLiteral("Vergi No (VKN / TCKN)"));
    m_taxNo->setStyleSheet(formFieldStyleSheet());
    m_taxNo->setInputMethodHints(Qt::ImhDigitsOnly);
    auto* contact = core::makeRow(12);
    contact->addWidget(labelledFormField(QStringLiteral("Telefon"), headerFieldWithIcon(QStringLiteral("phone"), m_phone, nullptr), form), 1);
    contact->addWidget(labelledFormField(QStringLiteral("Vergi No (VKN / TCKN)"),
                           headerFieldWithIcon(QStringLiteral("tag"), m_taxNo, nullptr), form),
        1);
    column->addLayout(contact);

    column->addWidget(core::makeLabel(QStringLiteral("Önizleme"), 12, 600, core::colors::slateText, 1, form));
    core::BoxDecoration paper;
    paper.fill = Qt::white;
    paper.radius = 4;
    paper.borderColor = QColor(0xCF, 0xD8, 0xDC);
    paper.borderWidth = 1;
    auto* previewBox = new core::DecoratedBox(paper, form);
    previewBox->setObjectName(QStringLiteral("receiptHeaderPreview"));
    previewBox->setFixedWidth(220);
    auto* previewColumn = core::makeColumn(previewBox, 4);
    previewColumn->setContentsMargins(12, 12, 12, 12);
    // Kept because rebuildPreview reaches the column through this box's layout and reads the
    // paper's width from it.
    m_previewBox = previewBox;
    column->addWidget(previewBox, 0, Qt::AlignLeft);

    auto* buttons = core::makeRow(12);
    m_save = new core::KitButton(QStringLiteral("Kaydet"), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("save")), form);
    m_save->setMinimumWidth(150);
    m_print = new core::KitButton(QStringLiteral("Örnek Fiş Yazdır"),
        core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::withOpacity(core::colors::primaryBlue, 0.4)),
        core::KitIcon::named(QStringLiteral("print")), form);
    m_print->setMinimumWidth(180);
    for (core::KitButton* button : { m_save, m_print })
        button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    buttons->addWidget(m_save);
    buttons->addWidget(m_print);
    buttons->addStretch(1);
    column->addLayout(buttons);
    m_stack->addWidget(form);

    core::SectionCard::Fields fields;
    fields.title = QStringLiteral("Fiş Başlığı");
    fields.subtitle = QStringLiteral("Satış ve Z raporu fişlerinin üst kısmında görünecek işletme bilgilerini düzenleyin.");
    fields.icon = core::KitIcon::named(QStringLiteral("receipt"));
    fields.child = stackHost;
    core::makeColumn(this)->addWidget(new core::SectionCard(std::move(fields), this));

    for (QLineEdit* field : { m_name, m_phone, m_taxNo })
        connect(field, &QLineEdit::textChanged, this, &ReceiptHeaderCard::rebuildPreview);
    connect(m_address, &QPlainTextEdit::textChanged, this, &ReceiptHeaderCard::rebuildPreview);
    // This handler only takes the error away once the name has a visible character; showing it is
    // left to checkForm, so an untouched form opens without an error.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.trimmed().isEmpty())
            m_nameError->hide();
    });
    // The returned task is dropped and the coroutine runs on by itself, so nothing here waits for
    // its end or sees its result.
    connect(m_save, &QAbstractButton::clicked, this, [this] { saveReceiptHeader(); });
    connect(m_print, &QAbstractButton::clicked, this, [this] { printReceiptHeaderSample(); });
    rebuildPreview();
    loadReceiptHeaderFields();
}

QCoro::Task<> ReceiptHeaderCard::loadReceiptHeaderFields()
{
    QPointer<ReceiptHeaderCard> self(this);
    m_loading = true;
    m_stack->setCurrentIndex(0);
    std::optional<QVariantMap> row;
    if (m_services.readCompanyInfo) {
        // Held in a local, so the future lives in the coroutine frame for the whole wait.
        auto reading = m_services.readCompanyInfo();
        row = co_await reading;
        // The card may have been destroyed during the wait; leaving here keeps the code below from
        // writing to deleted fields.
        if (!self)
            co_return;
    }
    // Each text that changes fires textChanged, which rebuilds the preview, so no separate call is
    // needed. Without a reader or a row the fields are emptied and the form still opens.
    m_name->setText(headerFieldText(row, "my_company_name"));
    m_address->setPlainText(headerFieldText(row, "address"));
    m_phone->setText(headerFieldText(row, "phone"));
    m_taxNo->setText(headerFieldText(row, "tax_no"));
    // Cleared only after the fields are filled, so a save or print cannot start with half-loaded
    // values.
    m_loading = false;
    m_stack->setCurrentIndex(1);
}

QStringList ReceiptHeaderCard::previewLines() const
{
    QStringList lines;
    // Reads the labels on the paper, not the fields, so the result is what the last rebuildPreview
    // put there.
    for (const core::KitLabel* label : m_previewLabels)
        lines.append(label->text());
    return lines;
}

void ReceiptHeaderCard::rebuildPreview()
{
    const ReceiptHeaderPreview preview
        = ReceiptHeaderPreview::of(m_name->text(), m_address->toPlainText(), m_phone->text(), m_taxNo->text());
    const QStringList lines = preview.lines();
    auto* column = static_cast<QVBoxLayout*>(m_previewBox->layout());
    for (core::KitLabel* label : m_previewLabels) {
        column->removeWidget(label);
        // deleteLater acts only when control returns to the event loop; until then the old label
        // would still show beside the new ones, so it is hidden and taken out of the layout now.
        label->hide();
        label->deleteLater();
    }
    m_previewLabels.clear();
    // At 96 pixels per inch a point is 4/3 of a pixel, so 14 pt becomes about 18.7 pixels and 10
    // pt about 13.3.
    for (int i = 0; i < lines.size(); ++i) {
        const bool name = i == 0;
        // Points as printed: 14 pt for the name, 10 pt for the rest.
        auto* label = core::makeLabel(lines.at(i), name ? 14 * 4.0 / 3 : 10 * 4.0 / 3, name ? 800 : 400,
            core::colors::headingInk, 0, m_previewBox);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        column->addWidget(label);
        m_previewLabels.append(label);
    }
    // The paper is as high as its lines once they wrap at its width: a long address shows whole.
    const QMargins margins = column->contentsMargins();
    // The width left for text: 220 - 12 - 12 = 196 pixels.
    const int inner = m_previewBox->width() - margins.left() - margins.right();
    // Starts with the margins and the gaps between labels, one gap fewer than there are labels.
    // Three lines at a spacing of 4 give 24 + 8 = 32, to which the loop adds each label's wrapped
    // height.
    int height = margins.top() + margins.bottom() + column->spacing() * int(qMax<qsizetype>(0, m_previewLabels.size() - 1));
    for (const core::KitLabel* label : std::as_const(m_previewLabels))
        height += label->heightForWidth(inner);
    m_previewBox->setMinimumHeight(height);
}

// Only the name is required. Besides answering, this shows or hides the error and moves the focus
// to a blank name, so it is meant for a user's action and not for a silent test.
bool ReceiptHeaderCard::checkForm()
{
    const bool ok = !m_name->text().trimmed().isEmpty();
    m_nameError->setVisible(!ok);
    if (!ok)
        m_name->setFocus();
    return ok;
}

void ReceiptHeaderCard::syncButtons()
{
    // The idle texts replace the captions when work ends, so they must match those given to the
    // buttons in the constructor.
    setFormButtonBusy(m_save, m_saving, QStringLiteral("Kaydet"), QStringLiteral("Kaydediliyor..."));
    setFormButtonBusy(m_print, m_printing, QStringLiteral("Örnek Fiş Yazdır"), QStringLiteral("Yazdırılıyor..."));
}

QCoro::Task<bool> ReceiptHeaderCard::allowed()
{
    // With no way to ask, the answer is no: a card built without checkRight neither saves nor
    // prints.
    if (!m_services.checkRight)
        co_return false;
    auto checking = m_services.checkRight();
    co_return co_await checking;
}

QCoro::Task<> ReceiptHeaderCard::saveReceiptHeader()
{
    // checkForm stands last because it has visible effects; while loading or saving, a press
    // leaves the form untouched.
    if (m_loading || m_saving || !checkForm())
        co_return;
    QPointer<ReceiptHeaderCard> self(this);
    // Copied before the first wait. The fields stay editable meanwhile, and what is typed during
    // the check or the write does not enter this save.
    const settings::CompanyInfoValues values { m_name->text().trimmed(), headerValueOrNone(m_taxNo->text()),
        headerValueOrNone(m_address->toPlainText()), headerValueOrNone(m_phone->text()) };
    // Set before the first wait, so a second call made in the meantime returns at the guard above.
    m_saving = true;
    syncButtons();
    auto checking = allowed();
    const bool mayChange = co_await checking;
    if (!self)
        co_return;
    // Stays false when there is no database, which is then reported like a failed write.
    bool saved = false;
    if (mayChange && m_services.database) {
        auto saving = settings::saveCompanyInfo(*m_services.database, values);
        saved = co_await saving;
        if (!self)
            co_return;
    }
    // Refusal, success and a failed save all pass here, so the button returns to idle before the
    // message appears.
    m_saving = false;
    syncButtons();
    if (!mayChange)
        core::showInfoSnackBar(this, core::kNoRightText, core::colors::error);
    else if (saved)
        core::showInfoSnackBar(this, QStringLiteral("Fiş başlığı kaydedildi."), core::colors::success);
    else
        core::showInfoSnackBar(this, QStringLiteral("Fiş başlığı kaydedilemedi."), core::colors::error);
}

QCoro::Task<> ReceiptHeaderCard::printReceiptHeaderSample()
{
    // Tests m_printing but not m_saving: a sample may be printed while a save is still running,
    // and the other way round.
    if (m_loading || m_printing || !checkForm())
        co_return;
    QPointer<ReceiptHeaderCard> self(this);
    const QString name = m_name->text().trimmed();
    const std::optional<QString> address = headerValueOrNone(m_address->toPlainText());
    const std::optional<QString> phone = headerValueOrNone(m_phone->text());
    const std::optional<QString> taxNo = headerValueOrNone(m_taxNo->text());
    m_printing = true;
    syncButtons();
    auto checking = allowed();
    const bool mayPrint = co_await checking;
    if (!self)
        co_return;
    bool printed = false;
    if (mayPrint && m_services.printer) {
        // The wait is inside the try as well, so an exception from the call or from the awaited
        // task is logged and leaves printed false. The code below then still frees the button.
        try {
            auto printing = m_services.printer->printSampleReceipt(address, name, phone, taxNo);
            printed = co_await printing;
        } catch (...) {
            platform::logCurrentException(QStringLiteral("Örnek fiş yazdırılamadı: "));
        }
        // Tested after the catch, because the card can vanish during a print that fails just as
        // during one that succeeds.
        if (!self)
            co_return;
    }
    m_printing = false;
    syncButtons();
    if (!mayPrint)
        core::showInfoSnackBar(this, core::kNoRightText, core::colors::error);
    else if (printed)
        core::showInfoSnackBar(this, QStringLiteral("Örnek fiş yazıcıya gönderildi."), core::colors::success);
    else
        core::showInfoSnackBar(this, QStringLiteral("Örnek fiş yazdırılamadı."), core::colors::warning);
}

} // namespace tarvo::devices
