/*
 * Lets staff write an e-invoice by hand: pick or type a buyer, fill product lines, add fees and
 * send. The input widgets hold the typed values, while members keep the chosen customer, the dates
 * and the loading and sending flags; refresh() turns those members into what is shown. Customers
 * and products are loaded once, at construction, and sending is refused until they are there. A
 * send checks the right, the integrator settings and the figures in that order, then hands copied
 * values to a coroutine that can outlive the screen.
 */
#include "einvoice/ui/einvoice_screen.h"

#include "accounts/customer_service.h"
#include "catalog/product_store.h"
#include "core/amount_input.h"
#include "core/date_picker.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/refusals.h"
#include "core/turkish_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/page_header.h"
#include "core/ui/snack_bar.h"
#include "devices/barcode_scanner_service.h"
#include "einvoice/einvoice_service.h"
#include "platform/clock.h"
#include "sales/pos_customers.h"
#include "settings/settings_write.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoroFuture>
#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

#include <cmath>

namespace tarvo::einvoice::ui {

namespace {

const QString kEditorSendCaption = QStringLiteral("E-Fatura Kes");
// The usual choices for a line. addLine starts at 18, so that rate has to stay in the list;
// fillLineFromBarcode adds a product's other rate to its own line only.
const QList<int> kEditorVatRates { 0, 1, 10, 18, 20 };
// Column widths of the lines table after the remove button: barcode, name (stretches), quantity, unit,
// price, the two discounts, VAT and amount.
constexpr int kEditorColumnWidths[] = { 36, 130, 0, 80, 80, 110, 80, 80, 80, 110 };
// The fixed columns take 786 of these pixels, which leaves the name column 214 less the gaps at
// the narrowest. In a smaller window the table scrolls sideways instead of squeezing the fields.
constexpr int kEditorTableMinWidth = 1000;

// A day that is not set shows the prompt text, which is how the optional dispatch and due dates
// start out.
QString editorDayText(const std::optional<QDate>& day)
{
    return day ? QLocale::c().toString(*day, QStringLiteral("dd.MM.yyyy")) : QStringLiteral("Seçiniz");
}

// Two decimals with a point whatever the locale: 12.5 shows as 12.50 ₺.
QString editorLiraText(double amount) { return QString::number(amount, 'f', 2) + QStringLiteral(" ₺"); }

// A read-only date field that opens the date picker when clicked.
class EditorDateField : public QLineEdit {
public:
    EditorDateField(std::function<void()> onPick, QWidget* parent)
        : QLineEdit(parent)
        , m_onPick(std::move(onPick))
    {
        // Typing is shut off so that a date can only come from the picker and no date text ever
        // has to be parsed.
        setReadOnly(true);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(36);
        addAction(core::KitIcon::named(QStringLiteral("calendar")).icon(18, core::colors::slateText), QLineEdit::TrailingPosition);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The base class finishes its own handling of the release before the callback starts the
        // picker.
        QLineEdit::mouseReleaseEvent(event);
        if (m_onPick)
            m_onPick();
    }

private:
    std::function<void()> m_onPick;
};

QLineEdit* editorField(const QString& placeholder, QWidget* parent, bool decimal = false)
{
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setMinimumHeight(36);
    // The hint only suggests a keyboard and does not check the text. Unreadable figures count as 0
    // in the live totals and are refused when sending.
    if (decimal)
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return edit;
}

// A labelled field: the caption over the field.
QWidget* editorLabelled(const QString& caption, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = core::makeColumn(box, 4);
    column->addWidget(core::makeLabel(caption, 12, 600, core::colors::darkInk, 1, box));
    // Callers may create the field without a parent; from here on the box owns it and deletes it.
    field->setParent(box);
    column->addWidget(field);
    return box;
}

core::KitButton* editorHeaderButton(const QString& text, const QString& icon, QWidget* parent)
{
    auto* button = new core::KitButton(text, core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::hairline),
        icon.isEmpty() ? core::KitIcon() : core::KitIcon::named(icon), parent);
    // Keeps the button from growing past the width of its text when the row has room to spare.
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}

// What a send came to, told to a screen that may have gone.
struct EditorSendOutcome {
    // Set when the service answered, also when it answered with a failure; unset when an exception
    // was raised. The caller tests this and not the error text, since an exception's text can be
    // empty.
    std::optional<InvoiceSendResult> result;
    QString error; // a raised error's text
};

// Issues the document and, after a success, writes the buyer back to the chosen customer's card.
// It owns its values, so a screen closed meanwhile does not stop the write-back.
QCoro::Task<EditorSendOutcome> runEditorSend(EInvoiceService* service, accounts::CustomerService* customers,
    devices::ReceiptData receipt, sales::InvoiceBuyer buyer, std::optional<qint64> customerId, QVariantMap writeBack)
{
    // The parameters are taken by value and live in the coroutine's frame. The two service
    // pointers are not owned, so the services have to outlive the send.
    EditorSendOutcome outcome;
    try {
        auto issuing = service->issueEInvoice(std::move(receipt), std::move(buyer));
        outcome.result = co_await issuing;
        // The card is touched only after a successful issue. A missing customerId means that no
        // customer was chosen or that the update box was not ticked.
        if (outcome.result->success && customerId && customers) {
            // A failed update is logged by the service and leaves the card as it was.
            auto updating = customers->updateCustomerAccount(*customerId, writeBack);
            co_await updating;
        }
    } catch (const std::exception& error) {
        // Keeps the two fields exclusive: an outcome with an error text carries no result,
        // wherever in the block the exception was raised.
        outcome.result.reset();
        outcome.error = QString::fromUtf8(error.what());
    }
    co_return outcome;
}

} // namespace

// Reads the number stored with the item and not its caption, so the percent sign never needs
// parsing.
int InvoiceLineRow::vatRate() const { return vat->currentData().toInt(); }

// Empty or unreadable text counts as 0, which lets the totals follow while a figure is half typed.
// sendEInvoiceFromEditor checks the same texts separately before anything is issued.
double invoiceFieldNumber(const QString& text) { return core::readDecimalText(text).value_or(0); }

// Both discounts are amounts in lira, not percentages, and VAT is not added. 2 pieces at 50 with
// discounts of 10 and 5 give 85; discounts larger than the price give 0 and never a negative line.
double invoiceLineAmount(const InvoiceLineRow& line)
{
    const double amount = invoiceFieldNumber(line.quantity->text()) * invoiceFieldNumber(line.unitPrice->text())
        - invoiceFieldNumber(line.discount1->text()) - invoiceFieldNumber(line.discount2->text());
    return amount > 0 ? amount : 0;
}

// The last word is the surname and all words before it are the first name, with runs of spaces
// reduced to one: "A B  C" gives "A B" and "C". A name of one word, or an empty one, comes back as
// it was with an empty surname.
std::pair<QString, QString> splitCustomerName(const QString& name)
{
    const QStringList words = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.size() < 2)
        return { name, QString() };
    return { words.mid(0, words.size() - 1).join(QLatin1Char(' ')), words.last() };
}

// Lists the card columns to update after a successful send. The address and the tax fields are
// listed even when empty, so a field emptied in the editor is passed on as empty and not skipped.
QList<std::pair<QString, QVariant>> editorCustomerWriteBack(const sales::InvoiceBuyer& buyer, bool nameTyped,
    const QString& address)
{
    QList<std::pair<QString, QVariant>> fields;
    // Without a typed name buyer.name is the final consumer's default text, and writing that back
    // would replace the customer's real name on the card.
    if (nameTyped)
        fields.append({ QStringLiteral("name"), buyer.name });
    fields.append({ QStringLiteral("address"), address.trimmed() });
    fields.append({ QStringLiteral("tckn_vkn"), buyer.taxId.value_or(QString()) });
    fields.append({ QStringLiteral("tax_office"), buyer.taxOffice.value_or(QString()) });
    // Stored as 1 or 0, the form applySelectedCustomer compares with when it reads the row.
    fields.append({ QStringLiteral("is_corporate"), qint64(buyer.corporate ? 1 : 0) });
    return fields;
}

EInvoiceScreen::EInvoiceScreen(EInvoiceScreenServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("eInvoiceScreen"));
    core::markAsPage(this);
    // Set before anything calls refresh(), which shows this date in the settings card.
    m_invoiceDate = m_services.clock->now();

    auto* outer = core::makeColumn(this, 0);
    m_states = new QStackedWidget(this);
    // The spinner is page 0 and the form, added further down, is page 1. refresh() selects them by
    // these indexes, so the order of the two addWidget calls matters.
    m_states->addWidget(core::centredSpinner(m_states));
    outer->addWidget(m_states);

    auto* scroll = new QScrollArea(m_states);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* column = core::makeColumn(page, 16);
    column->setContentsMargins(20, 16, 20, 20);

    // Created without a parent because the page header receives both buttons through its actions.
    m_clear = editorHeaderButton(QStringLiteral("Temizle"), QStringLiteral("refresh"), nullptr);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { resetInvoiceForm(); });
    m_send = new core::KitButton(kEditorSendCaption, core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("check")));
    m_send->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Lives inside the send button and stays hidden until refresh() makes it the button's content
    // during a send.
    m_sendSpinner = new QWidget(m_send);
    auto* spinnerRow = core::makeRow(m_sendSpinner, 8);
    spinnerRow->addStretch(1);
    spinnerRow->addWidget(new core::BusySpinner(16, 2, Qt::white, m_sendSpinner));
    spinnerRow->addWidget(core::makeLabel(QStringLiteral("Gönderiliyor..."), 14, 600, Qt::white, 1, m_sendSpinner));
    spinnerRow->addStretch(1);
    m_sendSpinner->hide();
    connect(m_send, &QAbstractButton::clicked, this, [this] { sendEInvoiceFromEditor(); });
    core::PageHeader::Fields header;
    header.title = QStringLiteral("E-Fatura Oluştur");
    header.subtitle = QStringLiteral("Müşteri bilgileri, fatura ayarları ve ürün satırları ile e-Fatura kesin");
    header.icon = core::KitIcon::named(QStringLiteral("receipt"));
    header.actions = { m_clear, m_send };
    column->addWidget(new core::PageHeader(std::move(header), page));
    m_notice = core::makeLabel(kSimulationNotice, 12, 500, core::colors::greyBlueText, 0, page);
    m_notice->setObjectName(QStringLiteral("eInvoiceNotice"));
    column->addWidget(m_notice);

    m_cardsRow = new QWidget(page);
    // Starts stacked; placeCards turns it sideways once a resize shows that there is room.
    m_cardsLayout = new QBoxLayout(QBoxLayout::TopToBottom, m_cardsRow);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(16);
    m_buyerCard = buildBuyerCard(m_cardsRow);
    m_settingsCard = buildSettingsCard(m_cardsRow);
    m_cardsLayout->addWidget(m_buyerCard, 1);
    m_cardsLayout->addWidget(m_settingsCard, 1);
    column->addWidget(m_cardsRow);
    column->addWidget(buildLinesCard(page));
    column->addWidget(buildFeesRow(page));
    column->addStretch(1);
    scroll->setWidget(page);
    m_states->addWidget(scroll);

    // These calls need every card to exist: addLine writes to the totals labels of the fees row,
    // and setBuyerEditable ends in refresh(), which touches the date fields and the send button.
    addLine();
    setBuyerEditable(true);
    refresh();
    // The task is not awaited. A QCoro task starts at once and keeps running after its handle is
    // dropped, so the constructor returns while the lists are still being read.
    loadInvoiceEditorData();
}

EInvoiceScreen::~EInvoiceScreen() = default;

// Builds the customer search, the buyer fields on two tabs and the buttons that lock or empty
// them. Picking a suggestion goes through applySelectedCustomer, which fills both tabs.
QWidget* EInvoiceScreen::buildBuyerCard(QWidget* parent)
{
    auto* trailing = new QWidget;
    auto* buttons = core::makeRow(trailing, 6);
    m_editBuyer = editorHeaderButton(QStringLiteral("Düzenle"), QStringLiteral("edit"), trailing);
    m_cancelBuyer = editorHeaderButton(QStringLiteral("İptal Et"), QStringLiteral("close"), trailing);
    m_newCustomer = editorHeaderButton(QStringLiteral("+ Yeni Müşteri"), QString(), trailing);
    buttons->addWidget(m_editBuyer);
    buttons->addWidget(m_cancelBuyer);
    buttons->addWidget(m_newCustomer);
    // Unlocks the fields but keeps m_chosen, so the corrected values can still be written back to
    // that customer's card. The cancel button next to it drops the choice as well.
    connect(m_editBuyer, &QAbstractButton::clicked, this, [this] { setBuyerEditable(true); });
    connect(m_cancelBuyer, &QAbstractButton::clicked, this, [this] { clearInvoiceBuyer(); });
    connect(m_newCustomer, &QAbstractButton::clicked, this, [this] {
        say(QStringLiteral("Yeni müşteri kaydı Müşteriler ekranından yapılır."), core::colors::primaryBlue);
    });

    auto* tabs = new QTabWidget;
    auto* main = new QWidget(tabs);
    auto* mainColumn = core::makeColumn(main, 10);
    mainColumn->setContentsMargins(4, 12, 4, 4);
    m_search = editorField(QStringLiteral("Müşteri adı veya vergi no ile arayın"), nullptr);
    m_search->setObjectName(QStringLiteral("eInvoiceCustomerSearch"));
    m_search->addAction(core::KitIcon::named(QStringLiteral("search")).icon(16, core::colors::slateText), QLineEdit::LeadingPosition);
    mainColumn->addWidget(editorLabelled(QStringLiteral("Müşteri"), m_search, main));
    m_suggestions = new QListWidget(main);
    m_suggestions->setMaximumHeight(200);
    m_suggestions->hide();
    mainColumn->addWidget(m_suggestions);
    // textEdited fires for typing but not for setText, so filling in a chosen customer's name does
    // not open the list again.
    connect(m_search, &QLineEdit::textEdited, this, [this] { refreshSuggestions(); });
    // Gaining focus has no signal on a line edit, so eventFilter watches for it.
    m_search->installEventFilter(this);
    connect(m_suggestions, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int index = item->data(Qt::UserRole).toInt();
        // The item carries a position in m_customers. The range check covers an item without a
        // usable position or one left from a longer list.
        if (index >= 0 && index < m_customers.size())
            applySelectedCustomer(m_customers.at(index));
    });

    auto* typeRow = core::makeRow(16);
    m_individual = new QRadioButton(QStringLiteral("Bireysel"), main);
    m_corporateChoice = new QRadioButton(QStringLiteral("Kurumsal"), main);
    m_typeGroup = new QButtonGroup(main);
    m_typeGroup->addButton(m_individual);
    m_typeGroup->addButton(m_corporateChoice);
    m_individual->setChecked(true);
    typeRow->addWidget(m_individual);
    typeRow->addWidget(m_corporateChoice);
    typeRow->addStretch(1);
    mainColumn->addLayout(typeRow);
    // Connecting one button is enough: the group is exclusive, so choosing either type toggles
    // this one and m_corporate follows in both directions.
    connect(m_corporateChoice, &QRadioButton::toggled, this, [this](bool on) {
        m_corporate = on;
        refresh();
    });
    m_updateCard = new QCheckBox(QStringLiteral("Müşteri kartını güncelle"), main);
    m_updateCard->setChecked(true);
    mainColumn->addWidget(m_updateCard);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    m_firstName = editorField(QString(), nullptr);
    m_lastName = editorField(QString(), nullptr);
    m_country = editorField(QString(), nullptr);
    m_country->setText(QStringLiteral("Türkiye"));
    m_city = editorField(QString(), nullptr);
    m_district = editorField(QString(), nullptr);
    grid->addWidget(editorLabelled(QStringLiteral("Müşteri Adı"), m_firstName, main), 0, 0);
    grid->addWidget(editorLabelled(QStringLiteral("Müşteri Soyadı"), m_lastName, main), 0, 1);
    grid->addWidget(editorLabelled(QStringLiteral("Ülke"), m_country, main), 1, 0);
    grid->addWidget(editorLabelled(QStringLiteral("Şehir"), m_city, main), 1, 1);
    grid->addWidget(editorLabelled(QStringLiteral("İlçe"), m_district, main), 2, 0);
    mainColumn->addLayout(grid);
    mainColumn->addStretch(1);
    tabs->addTab(main, QStringLiteral("Müşteri Bilgileri"));

    auto* other = new QWidget(tabs);
    auto* otherColumn = core::makeColumn(other, 10);
    otherColumn->setContentsMargins(4, 12, 4, 4);
    m_address = new QPlainTextEdit;
    // Room for three lines of text plus 16 pixels for frame and margins; a line spacing of 17
    // gives 67.
    m_address->setFixedHeight(m_address->fontMetrics().lineSpacing() * 3 + 16);
    otherColumn->addWidget(editorLabelled(QStringLiteral("Adres"), m_address, other));
    m_taxOffice = editorField(QString(), nullptr);
    otherColumn->addWidget(editorLabelled(QStringLiteral("Vergi Dairesi"), m_taxOffice, other));
    m_taxId = editorField(QString(), nullptr);
    otherColumn->addWidget(editorLabelled(QStringLiteral("Vergi Numarası / TCKN"), m_taxId, other));
    m_email = editorField(QString(), nullptr);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    otherColumn->addWidget(editorLabelled(QStringLiteral("E-posta adresi"), m_email, other));
    otherColumn->addStretch(1);
    tabs->addTab(other, QStringLiteral("Diğer Bilgileri"));

    core::SectionCard::Fields card;
    card.title = QStringLiteral("Müşteri Bilgileri");
    card.icon = core::KitIcon::named(QStringLiteral("person"));
    card.trailing = trailing;
    card.child = tabs;
    return new core::SectionCard(std::move(card), parent);
}

QWidget* EInvoiceScreen::buildSettingsCard(QWidget* parent)
{
    auto* body = new QWidget;
    auto* column = core::makeColumn(body, 10);
    auto* tabs = new QTabWidget(body);
    auto* general = new QWidget(tabs);
    auto* generalColumn = core::makeColumn(general, 10);
    generalColumn->setContentsMargins(4, 12, 4, 4);
    // The numbers 0, 1 and 2 tell pickInvoiceDate which of the three dates to read and to set, so
    // they have to match its branches.
    m_invoiceDateField = new EditorDateField([this] { pickInvoiceDate(0); }, nullptr);
    m_dispatchDateField = new EditorDateField([this] { pickInvoiceDate(1); }, nullptr);
    m_dueDateField = new EditorDateField([this] { pickInvoiceDate(2); }, nullptr);
    generalColumn->addWidget(editorLabelled(QStringLiteral("Fatura Tarihi"), m_invoiceDateField, general));
    generalColumn->addWidget(editorLabelled(QStringLiteral("Sevk Tarihi"), m_dispatchDateField, general));
    generalColumn->addWidget(editorLabelled(QStringLiteral("Vade Tarihi"), m_dueDateField, general));
    m_gibType = new QComboBox;
    m_gibType->addItems({ QStringLiteral("Satış"), QStringLiteral("İade"), QStringLiteral("İstisna"), QStringLiteral("Özel Matrah") });
    m_gibType->setMinimumHeight(36);
    generalColumn->addWidget(editorLabelled(QStringLiteral("GİB Fatura Tipi"), m_gibType, general));
    generalColumn->addStretch(1);
    tabs->addTab(general, QStringLiteral("Genel"));
    // Adds a tab that holds only a notice. The tab widget's pointer is captured by value and used
    // just during the three calls below.
    const auto later = [tabs](const QString& title, const QString& text) {
        auto* tab = new QWidget(tabs);
        auto* tabColumn = core::makeColumn(tab, 0);
        tabColumn->setContentsMargins(4, 16, 4, 4);
        tabColumn->addWidget(core::makeLabel(text, 13, 400, core::colors::slateText, 0, tab));
        tabColumn->addStretch(1);
        tabs->addTab(tab, title);
    };
    later(QStringLiteral("e-Devlet"), QStringLiteral("e-Devlet bilgileri yakında."));
    later(QStringLiteral("Vergi ve Stopaj"), QStringLiteral("Vergi ve stopaj alanları yakında."));
    later(QStringLiteral("Diğer"), QStringLiteral("Ek fatura alanları yakında."));
    column->addWidget(tabs);
    // Stays empty here; refresh() writes the text once the chosen customer and the type are known.
    m_customerType = core::makeLabel(QString(), 13, 600, core::colors::darkInk, 1, body);
    column->addWidget(m_customerType);

    core::SectionCard::Fields card;
    card.title = QStringLiteral("Fatura Ayarları");
    card.icon = core::KitIcon::named(QStringLiteral("tune"));
    card.child = body;
    return new core::SectionCard(std::move(card), parent);
}

QWidget* EInvoiceScreen::buildLinesCard(QWidget* parent)
{
    auto* body = new QWidget;
    auto* column = core::makeColumn(body, 8);
    // Only the table scrolls sideways; its height follows the rows, so the vertical bar is
    // switched off and the page's own scroll area handles the length.
    auto* sideways = new QScrollArea(body);
    sideways->setFrameShape(QFrame::NoFrame);
    sideways->setWidgetResizable(true);
    sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideways->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    auto* table = new QWidget(sideways);
    table->setMinimumWidth(kEditorTableMinWidth);
    auto* tableColumn = core::makeColumn(table, 4);
    auto* headings = core::makeRow(8);
    const QStringList titles { QString(), QStringLiteral("Barkod"), QStringLiteral("Ürün"), QStringLiteral("Miktar"),
        QStringLiteral("Birim"), QStringLiteral("Birim Fiyatı"), QStringLiteral("İsk. 1"), QStringLiteral("İsk. 2"),
        QStringLiteral("KDV (%)"), QStringLiteral("Tutar") };
    // The titles, kEditorColumnWidths and the cells in addLine describe the same ten columns in
    // the same order. A change to one needs the same change in the other two, or the headings no
    // longer stand over their fields.
    for (int i = 0; i < titles.size(); ++i) {
        auto* title = core::makeLabel(titles.at(i), 12, 700, core::colors::slateText, 1, table);
        if (kEditorColumnWidths[i] > 0)
            title->setFixedWidth(kEditorColumnWidths[i]);
        // A width of 0 marks the name column, which alone gets a stretch factor and takes the
        // remaining space.
        headings->addWidget(title, kEditorColumnWidths[i] > 0 ? 0 : 1);
    }
    tableColumn->addLayout(headings);
    // Holds just the product rows, apart from the headings, so that addLine can append at the end.
    m_lineColumn = core::makeColumn(4);
    tableColumn->addLayout(m_lineColumn);
    sideways->setWidget(table);
    column->addWidget(sideways);
    m_addLine = new core::KitButton(QStringLiteral("Yeni Ürün alanı ekle"),
        core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue), core::KitIcon::named(QStringLiteral("add")),
        body);
    m_addLine->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(m_addLine, &QAbstractButton::clicked, this, [this] { addLine(); });
    column->addWidget(m_addLine);

    core::SectionCard::Fields card;
    card.title = QStringLiteral("Ürün Satırları");
    card.icon = core::KitIcon::named(QStringLiteral("inventory"));
    card.child = body;
    return new core::SectionCard(std::move(card), parent);
}

// The fee fields feed the receipt total in buildEditorReceipt, while the box at the right shows
// the product lines alone and is filled by refreshTotals.
QWidget* EInvoiceScreen::buildFeesRow(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = core::makeRow(row, 12);
    m_bagCount = editorField(QString(), nullptr);
    m_bagFee = editorField(QString(), nullptr, true);
    m_deliveryFee = editorField(QString(), nullptr, true);
    m_dispatchNumber = editorField(QString(), nullptr);
    line->addWidget(editorLabelled(QStringLiteral("Poşet Sayısı"), m_bagCount, row), 1, Qt::AlignTop);
    line->addWidget(editorLabelled(QStringLiteral("Poşet Ücreti"), m_bagFee, row), 1, Qt::AlignTop);
    line->addWidget(editorLabelled(QStringLiteral("Teslimat Ücreti"), m_deliveryFee, row), 1, Qt::AlignTop);
    line->addWidget(editorLabelled(QStringLiteral("Sevk No"), m_dispatchNumber, row), 1, Qt::AlignTop);
    auto* totals = new core::DecoratedBox(core::cardDecoration(), row);
    totals->setContentsMargins(16, 10, 16, 10);
    totals->setMinimumWidth(240);
    auto* totalsColumn = core::makeColumn(totals, 4);
    m_productTotal = core::makeLabel(QString(), 14, 700, core::colors::headingInk, 1, totals);
    m_quantityTotal = core::makeLabel(QString(), 13, 500, core::colors::darkInk, 1, totals);
    m_lineCount = core::makeLabel(QString(), 13, 500, core::colors::darkInk, 1, totals);
    totalsColumn->addWidget(m_productTotal);
    totalsColumn->addWidget(m_quantityTotal);
    totalsColumn->addWidget(m_lineCount);
    line->addWidget(totals, 0, Qt::AlignTop);
    return row;
}

// Appends an empty product row with quantity 1, no discounts and 18 percent VAT. The signals are
// connected after the starting values are set, so filling them in does not trigger a recalculation
// for a row that is not yet in m_lines.
void EInvoiceScreen::addLine()
{
    auto line = std::make_unique<InvoiceLineRow>();
    // The handlers below remember the row by this pointer and not by its index, because removing
    // an earlier row shifts the indexes. The object keeps its address when the unique_ptr moves
    // into m_lines.
    InvoiceLineRow* raw = line.get();
    line->row = new QWidget;
    auto* row = core::makeRow(line->row, 8);
    line->remove = new QToolButton(line->row);
    line->remove->setIcon(core::KitIcon::named(QStringLiteral("delete")).icon(18, core::colors::error));
    line->remove->setToolTip(QStringLiteral("Satırı sil"));
    line->remove->setAutoRaise(true);
    line->barcode = editorField(QStringLiteral("Barkod (Enter)"), line->row);
    devices::BarcodeScannerService::markBarcodeEntryField(line->barcode);
    line->name = editorField(QStringLiteral("Ürün adı giriniz"), line->row);
    line->quantity = editorField(QStringLiteral("Miktar"), line->row, true);
    line->quantity->setText(QStringLiteral("1"));
    line->unit = new QComboBox(line->row);
    line->unit->addItems({ QStringLiteral("Adet"), QStringLiteral("Kg"), QStringLiteral("Lt") });
    line->unitPrice = editorField(QStringLiteral("Birim Fiyat"), line->row, true);
    line->discount1 = editorField(QString(), line->row, true);
    line->discount1->setText(QStringLiteral("0"));
    line->discount2 = editorField(QString(), line->row, true);
    line->discount2->setText(QStringLiteral("0"));
    line->vat = new QComboBox(line->row);
    for (int rate : kEditorVatRates)
        line->vat->addItem(QStringLiteral("%") + QString::number(rate), rate);
    // 18 stands fourth in the list, so this selects index 3.
    line->vat->setCurrentIndex(int(kEditorVatRates.indexOf(18)));
    line->amount = core::makeLabel(QString(), 13, 700, core::colors::headingInk, 1, line->row);
    line->amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const QList<QWidget*> cells { line->remove, line->barcode, line->name, line->quantity, line->unit, line->unitPrice,
        line->discount1, line->discount2, line->vat, line->amount };
    for (int i = 0; i < cells.size(); ++i) {
        if (kEditorColumnWidths[i] > 0)
            cells.at(i)->setFixedWidth(kEditorColumnWidths[i]);
        row->addWidget(cells.at(i), kEditorColumnWidths[i] > 0 ? 0 : 1);
    }
    // Looks up the row's present index at the time of the click. A row already taken out of
    // m_lines is not found, so a late second click does nothing.
    connect(line->remove, &QAbstractButton::clicked, this, [this, raw] {
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].get() == raw) {
                // The loop has to end here: removeLine erases from the vector being walked and
                // frees the row that raw points to.
                removeLine(int(i));
                return;
            }
        }
    });
    // Only Enter starts the lookup, so a half-typed code changes nothing in the row.
    connect(line->barcode, &QLineEdit::returnPressed, this, [this, raw] {
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].get() == raw) {
                fillLineFromBarcode(int(i), raw->barcode->text());
                return;
            }
        }
    });
    // textChanged also fires for setText, so values filled in from a barcode update the totals
    // like typed ones.
    for (QLineEdit* edit : { line->name, line->quantity, line->unitPrice, line->discount1, line->discount2 })
        connect(edit, &QLineEdit::textChanged, this, [this] { refreshTotals(); });
    for (QComboBox* box : { line->unit, line->vat })
        connect(box, &QComboBox::currentIndexChanged, this, [this] { refreshTotals(); });
    // Adding the row to the table's layout gives it a parent, and with it an owner.
    m_lineColumn->addWidget(line->row);
    m_lines.push_back(std::move(line));
    // Has to come after the push, since refreshTotals walks m_lines and would leave the new row's
    // amount label empty.
    refreshTotals();
}

// The last remaining row cannot be removed, so the table always offers one to fill in. An index
// out of range is ignored.
void EInvoiceScreen::removeLine(int index)
{
    if (m_lines.size() <= 1 || index < 0 || index >= int(m_lines.size()))
        return;
    // Deletion waits for the event loop because this runs inside the click of a button that
    // belongs to the row. Deleting at once would destroy the sender while its signal is still
    // being delivered.
    m_lines[std::size_t(index)]->row->deleteLater();
    // Frees the record with its pointers; the widgets themselves belong to the row widget released
    // above.
    m_lines.erase(m_lines.begin() + index);
    refreshTotals();
}

// Fills name, price and VAT of one row from the product with this barcode. The quantity, unit and
// discounts stay as they were, and an empty or unknown code leaves the whole row alone.
void EInvoiceScreen::fillLineFromBarcode(int index, const QString& text)
{
    const QString code = text.trimmed();
    if (code.isEmpty() || index < 0 || index >= int(m_lines.size()))
        return;
    // Compares the whole code exactly; if several products share one, the first in the loaded list
    // wins. Before the products are loaded the list is empty and nothing is found.
    const auto found = std::find_if(m_products.cbegin(), m_products.cend(),
        [&](const catalog::ProductRecord& product) { return product.barcode == code; });
    if (found == m_products.cend())
        return;
    InvoiceLineRow& line = *m_lines[std::size_t(index)];
    line.name->setText(found->name);
    line.unitPrice->setText(QString::number(found->price, 'f', 2));
    int at = line.vat->findData(found->vatRate);
    if (at < 0) {
        // A rate outside the usual choices is kept as it is.
        line.vat->addItem(QStringLiteral("%") + QString::number(found->vatRate), found->vatRate);
        // addItem appends at the end, so the new rate is the last entry.
        at = line.vat->count() - 1;
    }
    line.vat->setCurrentIndex(at);
    refreshTotals();
}

// Adds the line amounts after discounts. Since invoiceLineAmount never goes below 0, a discount
// larger than its line does not eat into the other lines. Fees are not part of it.
double EInvoiceScreen::invoiceLinesTotal() const
{
    double total = 0;
    for (const std::unique_ptr<InvoiceLineRow>& line : m_lines)
        total += invoiceLineAmount(*line);
    return total;
}

// Asks the layout itself, so the answer cannot drift from what is shown.
bool EInvoiceScreen::cardsSideBySide() const { return m_cardsLayout->direction() == QBoxLayout::LeftToRight; }

bool EInvoiceScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Entering the empty search offers the first customers at once.
    if (watched == m_search && event->type() == QEvent::FocusIn && m_editable && !m_loading)
        refreshSuggestions();
    // The event is passed on and not swallowed, so the search field still receives its focus.
    return QWidget::eventFilter(watched, event);
}

void EInvoiceScreen::resizeEvent(QResizeEvent* event)
{
    // The base class goes first; placeCards then reads the new width.
    QWidget::resizeEvent(event);
    placeCards();
}

void EInvoiceScreen::placeCards()
{
    const bool wide = width() >= kSideBySideFrom;
    const QBoxLayout::Direction direction = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The direction is set only when it changes, so resizing within the same range does not cause
    // a needless new layout.
    if (m_cardsLayout->direction() != direction)
        m_cardsLayout->setDirection(direction);
}

// Reads customers and products and then shows the form. While m_loading is set the spinner covers
// the page, and both the suggestions on focus and sending are held back.
QCoro::Task<> EInvoiceScreen::loadInvoiceEditorData()
{
    // The screen can be closed during either read. The pointer turns null then, and it is tested
    // after each co_await before a member is touched.
    QPointer<EInvoiceScreen> self(this);
    m_loading = true;
    refresh();
    auto listing = sales::listCustomers(*m_services.database);
    QList<QVariantMap> customers = co_await listing;
    if (!self)
        co_return;
    QList<catalog::ProductRecord> products;
    // The product store is optional. Without it the list stays empty and a barcode finds nothing,
    // while lines can still be typed by hand.
    if (m_services.products) {
        QFuture<QList<catalog::ProductRecord>> reading = m_services.products->getAllProducts();
        products = co_await reading;
        if (!self)
            co_return;
    }
    // Both lists are put in place together after the last await, so no handler sees new customers
    // next to missing products.
    m_customers = std::move(customers);
    m_products = std::move(products);
    m_loading = false;
    refresh();
    // Emitted last, when the lists are in place and the form is visible, so a receiver can use the
    // screen right away.
    emit loaded();
}

// Matches the text anywhere in the name or the tax number, in the order of the loaded list. Both
// sides go through turkishLower so that capitals do not matter.
QList<QVariantMap> EInvoiceScreen::customerSuggestions() const
{
    const QString text = core::turkishLower(m_search->text().trimmed());
    // Only the list for an empty search is cut to kSuggestionLimit; a typed search returns every
    // match.
    if (text.isEmpty())
        return m_customers.mid(0, kSuggestionLimit);
    QList<QVariantMap> found;
    for (const QVariantMap& customer : m_customers) {
        if (core::turkishLower(customer.value(QStringLiteral("name")).toString()).contains(text)
            || core::turkishLower(customer.value(QStringLiteral("tckn_vkn")).toString()).contains(text))
            found.append(customer);
    }
    return found;
}

void EInvoiceScreen::refreshSuggestions()
{
    m_suggestions->clear();
    const QList<QVariantMap> offered = customerSuggestions();
    for (const QVariantMap& customer : offered) {
        auto* item = new QListWidgetItem(customer.value(QStringLiteral("name")).toString(), m_suggestions);
        // The row in the list is not the position in m_customers once a search filters it. If only
        // the customer at position 7 matches, list row 0 carries 7.
        item->setData(Qt::UserRole, int(m_customers.indexOf(customer)));
    }
    // An empty list is hidden, so a search without a match leaves no blank box behind.
    m_suggestions->setVisible(m_editable && !offered.isEmpty());
}

void EInvoiceScreen::applySelectedCustomer(const QVariantMap& row)
{
    // Kept as the full row, since the id for the write-back and the phone number have no field in
    // the form.
    m_chosen = row;
    const QString name = row.value(QStringLiteral("name")).toString();
    m_search->setText(name);
    const bool corporate = row.value(QStringLiteral("is_corporate")).toLongLong() == 1;
    (corporate ? m_corporateChoice : m_individual)->setChecked(true);
    // The toggled handler runs only when the button's state changes. Setting the flag here as well
    // keeps it right when the type was already the chosen one.
    m_corporate = corporate;
    const auto [first, last] = splitCustomerName(name);
    m_firstName->setText(first);
    m_lastName->setText(last);
    m_address->setPlainText(row.value(QStringLiteral("address")).toString());
    m_taxOffice->setText(row.value(QStringLiteral("tax_office")).toString());
    m_taxId->setText(row.value(QStringLiteral("tckn_vkn")).toString());
    m_email->setText(row.value(QStringLiteral("email")).toString());
    m_suggestions->hide();
    // Locks the filled fields against accidental changes until the edit button is pressed, and
    // refreshes the customer type text.
    setBuyerEditable(false);
}

// Forgets the chosen customer, so a later send has no card to write back to, and leaves the buyer
// fields open for typing.
void EInvoiceScreen::clearInvoiceBuyer()
{
    m_chosen.reset();
    for (QLineEdit* edit : { m_search, m_firstName, m_lastName, m_taxOffice, m_taxId, m_email })
        edit->clear();
    m_address->clear();
    m_individual->setChecked(true);
    m_corporate = false;
    m_suggestions->hide();
    setBuyerEditable(true);
}

// Locks or opens the buyer fields together. Text in locked fields still counts: buildEditorBuyer
// reads them either way.
void EInvoiceScreen::setBuyerEditable(bool editable)
{
    m_editable = editable;
    for (QWidget* field : std::initializer_list<QWidget*> { m_search, m_individual, m_corporateChoice, m_firstName, m_lastName,
             m_country, m_city, m_district, m_address, m_taxOffice, m_taxId, m_email })
        field->setEnabled(editable);
    // The list would otherwise stay open above fields that no longer accept a choice.
    if (!editable)
        m_suggestions->hide();
    refresh();
}

// Brings buyer, lines, dates and fees back to a fresh form. It runs for the clear button and after
// a sent invoice has been acknowledged.
void EInvoiceScreen::resetInvoiceForm()
{
    clearInvoiceBuyer();
    for (const std::unique_ptr<InvoiceLineRow>& line : m_lines)
        line->row->deleteLater();
    // The rows are cleared directly because removeLine refuses to take out the last one. addLine
    // then restores the single empty row the table must have.
    m_lines.clear();
    addLine();
    m_invoiceDate = m_services.clock->now();
    m_dispatchDate.reset();
    m_dueDate.reset();
    for (QLineEdit* edit : { m_bagCount, m_bagFee, m_deliveryFee, m_dispatchNumber })
        edit->clear();
    refresh();
}

// Lets the user choose one date: 0 is the invoice date, 1 the dispatch date and any other number
// the due date. Without a date picker the click does nothing.
QCoro::Task<> EInvoiceScreen::pickInvoiceDate(int field)
{
    if (!m_services.datePicker)
        co_return;
    QPointer<EInvoiceScreen> self(this);
    // The invoice date always has a value, while the other two may be unset. The optional wrapping
    // gives all branches the same type.
    std::optional<QDate> current = field == 0 ? std::optional(m_invoiceDate.date()) : field == 1 ? m_dispatchDate : m_dueDate;
    core::DatePickRequest request;
    request.first = QDate(2020, 1, 1);
    request.last = QDate(2100, 1, 1);
    // The picker opens on the field's present day, or on today when it has none.
    request.initial = current.value_or(m_services.clock->now().date());
    request.locale = QLocale(QLocale::Turkish, QLocale::Turkey);
    auto picking = m_services.datePicker->pickDate(request);
    const std::optional<QDate> picked = co_await picking;
    // Closing the picker without a choice leaves the date as it was; there is no way here to empty
    // a date again.
    if (!self || !picked)
        co_return;
    // A picked day carries no time, so the invoice date becomes midnight of that day, in place of
    // the clock time it starts with. The receipt built for sending takes over this value.
    if (field == 0)
        m_invoiceDate = QDateTime(*picked, QTime(0, 0));
    else if (field == 1)
        m_dispatchDate = picked;
    else
        m_dueDate = picked;
    refresh();
}

// Reads the buyer from the form as it stands. Corrections made after choosing a customer therefore
// count, and the stored row supplies only the phone number.
sales::InvoiceBuyer EInvoiceScreen::buildEditorBuyer() const
{
    sales::InvoiceBuyer buyer;
    QStringList names;
    for (QLineEdit* edit : { m_firstName, m_lastName }) {
        if (!edit->text().trimmed().isEmpty())
            names.append(edit->text().trimmed());
    }
    // The default name keeps the document's buyer from being blank. Because of it, the send code
    // tests the two fields themselves to learn whether a name was typed.
    buyer.name = names.isEmpty() ? QStringLiteral("Nihai Tüketici") : names.join(QLatin1Char(' '));
    if (m_chosen) {
        const QVariant phone = m_chosen->value(QStringLiteral("phone"));
        // A null phone in the row stays unset on the buyer and does not turn into an empty text.
        if (!phone.isNull() && phone.isValid())
            buyer.phone = phone.toString();
    }
    // Set even when the field is empty. The buyer then has an empty tax id, which
    // buildUblInvoicePayload treats differently from a missing one.
    buyer.taxId = m_taxId->text().trimmed();
    buyer.taxOffice = m_taxOffice->text().trimmed();
    buyer.corporate = m_corporate;
    return buyer;
}

// Turns the form into the receipt that the service issues. It reads the widgets directly, so the
// figures have to be checked first: an unreadable one would count as 0 here.
devices::ReceiptData EInvoiceScreen::buildEditorReceipt() const
{
    devices::ReceiptData receipt;
    receipt.receiptNo = 0;
    receipt.paymentType = QStringLiteral("E-Fatura");
    // Line amounts already have their discounts taken off. Lines of 85, a bag fee of 0.50 and a
    // delivery fee of 20 give 105.50.
    receipt.total = invoiceLinesTotal() + invoiceFieldNumber(m_bagFee->text()) + invoiceFieldNumber(m_deliveryFee->text());
    receipt.date = m_invoiceDate;
    receipt.businessName = QStringLiteral("Tarvo");
    receipt.customerName = buildEditorBuyer().name;
    for (const std::unique_ptr<InvoiceLineRow>& line : m_lines) {
        const QString name = line->name->text().trimmed();
        const double quantity = invoiceFieldNumber(line->quantity->text());
        // Rows without a name or a positive quantity are left out, by the same test as in
        // hasUsableLine. Changing only one of the two could let through an invoice without lines.
        if (name.isEmpty() || !(quantity > 0))
            continue;
        receipt.lines.append({ name, int(std::round(quantity)), invoiceFieldNumber(line->unitPrice->text()) });
    }
    return receipt;
}

// True when at least one row would end up in the receipt. The price plays no part, so a line that
// costs nothing is accepted.
bool EInvoiceScreen::hasUsableLine() const
{
    return std::any_of(m_lines.cbegin(), m_lines.cend(), [](const std::unique_ptr<InvoiceLineRow>& line) {
        return !line->name->text().trimmed().isEmpty() && invoiceFieldNumber(line->quantity->text()) > 0;
    });
}

void EInvoiceScreen::say(const QString& text, const QColor& color) { core::showColoredSnackBar(this, text, color, core::kLongSnackBarMs); }

// Shows the present state in the widgets and changes none of it, so it can be called at any time.
// Code that changes a date, the chosen customer or one of the flags has to call it afterwards.
void EInvoiceScreen::refresh()
{
    m_states->setCurrentIndex(m_loading ? 0 : 1);
    m_invoiceDateField->setText(editorDayText(m_invoiceDate.date()));
    m_dispatchDateField->setText(editorDayText(m_dispatchDate));
    m_dueDateField->setText(editorDayText(m_dueDate));
    // The type is named only for a chosen customer; for a buyer typed by hand the prompt to choose
    // one stays.
    m_customerType->setText(QStringLiteral("Müşteri tipi : ")
        + (!m_chosen ? QStringLiteral("Bir müşteri seçiniz") : m_corporate ? QStringLiteral("Kurumsal") : QStringLiteral("Bireysel")));
    // Clearing is blocked during a send, so the form is still complete if the send fails and has
    // to be repeated.
    m_clear->setEnabled(!m_sending);
    m_send->setEnabled(!m_sending);
    m_send->setText(m_sending ? QStringLiteral("Gönderiliyor...") : kEditorSendCaption);
    // A null content widget gives the button back its own caption and icon.
    m_send->setContentWidget(m_sending ? m_sendSpinner : nullptr);
    m_sendSpinner->setVisible(m_sending);
    refreshTotals();
}

// Recalculates every row's amount and the three totals. Quantities are added over all rows, while
// the row count takes only those with a name.
void EInvoiceScreen::refreshTotals()
{
    double quantities = 0;
    int named = 0;
    for (const std::unique_ptr<InvoiceLineRow>& line : m_lines) {
        line->amount->setText(editorLiraText(invoiceLineAmount(*line)));
        quantities += invoiceFieldNumber(line->quantity->text());
        if (!line->name->text().trimmed().isEmpty())
            ++named;
    }
    m_productTotal->setText(QStringLiteral("Toplam Ürün : ") + editorLiraText(invoiceLinesTotal()));
    m_quantityTotal->setText(QStringLiteral("Toplam Miktar : ") + QString::number(quantities, 'f', 2));
    m_lineCount->setText(QStringLiteral("Satır sayısı : ") + QString::number(named));
}

// Runs the whole send: the checks, the issue with its write-back, and the message at the end. Each
// early exit goes through stopWith, which frees the button and leaves the typed form untouched.
QCoro::Task<> EInvoiceScreen::sendEInvoiceFromEditor()
{
    if (m_sending || m_loading)
        co_return;
    QPointer<EInvoiceScreen> self(this);
    // Kept from the first await on so that a second press does not start a second send.
    m_sending = true;
    refresh();
    // Holds the plain this pointer, so it may only be called after self has been tested. The flag
    // is cleared before refresh(), which would otherwise show the spinner again.
    const auto stopWith = [this](const QString& text, const QColor& color) {
        m_sending = false;
        refresh();
        say(text, color);
    };

    bool allowed = false;
    std::optional<IntegratorSettings> settings;
    QString failure;
    try {
        // The right is asked first, and the integrator settings are read only for someone who may
        // send.
        auto checking = m_services.maySend();
        allowed = co_await checking;
        if (allowed) {
            auto loading = m_services.service->settingsStore().loadIntegratorSettings();
            settings = co_await loading;
        }
    } catch (const std::exception& error) {
        // Only a local is written here. The screen may be gone by now, and the message waits until
        // self has been tested.
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        stopWith(QStringLiteral("E-Fatura hatası: ") + failure, core::colors::errorBanner);
        co_return;
    }
    if (!allowed) {
        stopWith(core::kNoRightText, core::colors::errorBanner);
        co_return;
    }
    // The settings hold a value at this point: they are loaded whenever the right was given, and a
    // failed load has already left through the error branch.
    if (!hasIntegratorCredentials(*settings)) {
        stopWith(QStringLiteral("Önce Ayarlar > E-Fatura Entegratör Seçimi bölümünden entegratör tanımlayın."),
            core::colors::warningBanner);
        co_return;
    }
    // Comes before the check of the figures, so an empty form is told to add a line and not to
    // correct a number.
    if (!hasUsableLine()) {
        stopWith(QStringLiteral("En az bir ürün satırı ekleyin."), core::colors::warningBanner);
        co_return;
    }
    // A typed figure that does not read is never sent as 0.
    QList<const QLineEdit*> typedFigures { m_bagFee, m_deliveryFee };
    // Every row is checked, also one that would be left out of the receipt, because its amount
    // still counts in the total.
    for (const std::unique_ptr<InvoiceLineRow>& line : m_lines)
        typedFigures << line->quantity << line->unitPrice << line->discount1 << line->discount2;
    for (const QLineEdit* field : typedFigures) {
        // An empty answer means that the text is acceptable. The first refused field ends the send
        // with its own message.
        if (const QString refused = core::amountRefusalOr(field->text(), QString()); !refused.isEmpty()) {
            stopWith(refused, core::colors::warningBanner);
            co_return;
        }
    }

    // Nothing is awaited between the checks and this point, so the values taken here are the ones
    // that were checked.
    const sales::InvoiceBuyer buyer = buildEditorBuyer();
    // Tested on the fields and not on buyer.name, which is never empty because of its default
    // text.
    const bool nameTyped = !m_firstName->text().trimmed().isEmpty() || !m_lastName->text().trimmed().isEmpty();
    std::optional<qint64> customerId;
    // The write-back needs a ticked box, a chosen customer and an id in the row. If one is
    // missing, customerId stays unset and the card is left alone.
    if (m_updateCard->isChecked() && m_chosen && m_chosen->contains(QStringLiteral("id")))
        customerId = m_chosen->value(QStringLiteral("id")).toLongLong();
    QVariantMap writeBack;
    for (const auto& [key, value] : editorCustomerWriteBack(buyer, nameTyped, m_address->toPlainText()))
        writeBack.insert(key, value);
    // Everything handed over is a copy, so typing during the send does not alter the invoice, and
    // closing the screen does not cut off the write-back.
    auto sending = runEditorSend(m_services.service, m_services.customers, buildEditorReceipt(), buyer, customerId, writeBack);
    const EditorSendOutcome outcome = co_await sending;
    if (!self)
        co_return;
    m_sending = false;
    refresh();
    // Emitted for a success, a refusal and an error alike, but not when one of the checks above
    // ended the send. The button is already free again at this moment.
    emit sendFinished();
    if (!outcome.result) {
        say(QStringLiteral("E-Fatura hatası: ") + outcome.error, core::colors::errorBanner);
        co_return;
    }
    if (!outcome.result->success) {
        // The service's own reason is shown when it gives one; a missing or empty reason falls
        // back to the general text.
        const QString text = outcome.result->errorMessage.value_or(QString());
        say(text.isEmpty() ? QStringLiteral("E-Fatura gönderilemedi.") : text, core::colors::errorBanner);
        co_return;
    }
    // The screen is the parent, so the box is destroyed along with it if the screen goes first.
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("E-Fatura Gönderildi"),
        outcome.result->documentKind + QLatin1Char(' ') + outcome.result->invoiceNumber + QStringLiteral(" başarıyla iletildi."),
        QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("eInvoiceSentBox"));
    // The text contains values from the service's answer; as plain text they are shown literally
    // and not read as markup.
    box->setTextFormat(Qt::PlainText);
    box->button(QMessageBox::Ok)->setText(QStringLiteral("Tamam"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto waiting = core::openDialogAndWait(box);
    co_await waiting;
    // The form is emptied only once the box is closed, so the sent invoice stays visible behind it
    // until then. After a failure the code does not get here and the entries are kept.
    if (self)
        resetInvoiceForm();
}

} // namespace tarvo::einvoice::ui
