/*
 * Builds the purchase invoice dialog, loads suppliers and products into it, and hands the typed
 * lines to supplierActions to be stored as one invoice. The constructor lays out the widgets and
 * then starts the load; until that ends, m_loading keeps the spinner page up and holds back saving
 * and quick adding. A search narrows m_products to the positions in m_filtered, and a chip, the
 * list button or Enter passes one of them to addProductToInvoice. An edited field re-reads its
 * line's figures, and the summary is then added up from all lines. Because m_filtered holds
 * positions, m_products and m_productKeys must change together and be followed by refreshSearch.
 */
#include "accounts/ui/purchase_invoice_form.h"

#include "accounts/purchase_invoice_service.h"
#include "accounts/supplier_service.h"
#include "accounts/ui/supplier_dialogs.h"
#include "auth/right_keys.h"
#include "catalog/product_store.h"
#include "core/amount_input.h"
#include "core/date_picker.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/refusals.h"
#include "core/theme_data.h"
#include "core/turkish_text.h"
#include "core/ui/amount_field.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "platform/clock.h"

#include <QComboBox>
#include <QCoroFuture>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo::accounts::ui {

namespace {

// Limits the search result itself as well as the chips drawn from it, so m_filtered holds at most
// six positions however many products match.
constexpr int kChipCount = 6;
// Column widths of the lines table: name, quantity, price, discount, VAT, total, bin.
constexpr int kLineWidths[] = { 0, 80, 130, 90, 80, 120, 36 };

const QColor kOrangeNote(0xE6, 0x51, 0x00);
const QColor kDiscountRed(0xD3, 0x2F, 0x2F);

// The read-only date field: a click opens the date picker.
class PurchaseDateField : public QLineEdit {
public:
    PurchaseDateField(std::function<void()> onPick, QWidget* parent)
        : QLineEdit(parent)
        , m_onPick(std::move(onPick))
    {
        setReadOnly(true);
        setCursor(Qt::PointingHandCursor);
        addAction(core::KitIcon::named(QStringLiteral("calendar")).icon(18, core::colors::slateText), QLineEdit::TrailingPosition);
    }

protected:
    // The base class handles the release first, so the line edit has finished its own mouse work
    // before the callback runs. The callback is tested because calling an empty std::function
    // throws.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLineEdit::mouseReleaseEvent(event);
        if (m_onPick)
            m_onPick();
    }

private:
    std::function<void()> m_onPick;
};

// Stacks a caption over a field in a box of fixed width. The field may arrive without a parent, as
// those from buildHeader do; setParent puts it under the box, which then deletes it with the form.
QWidget* purchaseHeaderField(const QString& label, QWidget* field, QWidget* parent, int width = 200)
{
    auto* box = new QWidget(parent);
    auto* column = core::makeColumn(box, 4);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(core::makeLabel(label, 12, 600, core::colors::darkInk, 1, box));
    field->setParent(box);
    field->setMinimumHeight(36);
    column->addWidget(field);
    box->setFixedWidth(width);
    return box;
}

QString purchaseDayText(const QDate& day) { return QLocale::c().toString(day, QStringLiteral("dd.MM.yyyy")); }

QString quotedProduct(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

} // namespace

// m_rights is built from the member m_user, not from the parameter, which has been moved from by
// then; this relies on m_user being declared before m_rights in the class. In the body,
// buildHeader needs m_invoiceDate already set, and buildLinesArea needs m_rights to decide on the
// new product button.
PurchaseInvoiceForm::PurchaseInvoiceForm(
    SupplierScreenServices services, QVariantMap user, std::optional<qint64> supplierId, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_rights(auth::buildPermissionSet(m_user))
    , m_openingSupplier(supplierId)
{
    setWindowTitle(QStringLiteral("Alış Faturası Oluştur"));
    core::markAsPage(this);
    m_invoiceDate = m_services.cari.clock ? m_services.cari.clock->now().date() : QDate::currentDate();
    auto* layout = core::makeColumn(this, 0);

    auto* titleBar = new core::DecoratedBox({ core::colors::primaryBlue, 0, {}, 0, {} }, this);
    titleBar->setContentsMargins(8, 6, 16, 6);
    auto* titleLine = core::makeRow(titleBar, 8);
    auto* back = new QToolButton(titleBar);
    back->setObjectName(QStringLiteral("purchaseFormBack"));
    back->setIcon(core::KitIcon::named(QStringLiteral("arrow_back")).icon(22, Qt::white));
    back->setIconSize(QSize(22, 22));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("Geri"));
    connect(back, &QAbstractButton::clicked, this, &QDialog::reject);
    titleLine->addWidget(back);
    titleLine->addWidget(core::makeLabel(windowTitle(), 17, 700, Qt::white, 1, titleBar), 1);
    layout->addWidget(titleBar);

    // Page 0 is the spinner and page 1 the form. loadPurchaseFormData switches between them by
    // these numbers, so the order of the two addWidget calls matters.
    m_states = new QStackedWidget(this);
    m_states->addWidget(core::centredSpinner(m_states));
    auto* page = new QWidget(m_states);
    auto* pageColumn = core::makeColumn(page, 12);
    pageColumn->setContentsMargins(16, 12, 16, 12);
    auto* headerCard = new core::DecoratedBox(core::cardDecoration(), page);
    headerCard->setContentsMargins(16, 12, 16, 14);
    buildHeader(headerCard);
    pageColumn->addWidget(headerCard);
    auto* linesCard = new core::DecoratedBox(core::cardDecoration(), page);
    linesCard->setContentsMargins(16, 12, 16, 12);
    buildLinesArea(linesCard);
    pageColumn->addWidget(linesCard, 1);

    // The bottom bar: the save button beside the summary.
    auto* bottom = new QWidget(page);
    auto* bottomLine = core::makeRow(bottom, 16);
    bottomLine->setContentsMargins(0, 0, 0, 0);
    core::KitButtonStyle saveStyle = core::KitButtonStyle::filled(core::colors::success);
    saveStyle.minHeight = 52;
    saveStyle.textSize = 16;
    m_save = new core::KitButton(QStringLiteral("Mal Kabulü Tamamla"), saveStyle, core::KitIcon::named(QStringLiteral("inventory")), bottom);
    m_save->setObjectName(QStringLiteral("purchaseSave"));
    // Made once as a hidden child of the save button; setSaving swaps it in as the button's
    // content while an invoice is being stored.
    m_saveSpinner = new QWidget(m_save);
    auto* spinnerLine = core::makeRow(m_saveSpinner, 8);
    spinnerLine->addWidget(new core::BusySpinner(18, 2, Qt::white, m_saveSpinner));
    spinnerLine->addWidget(core::makeLabel(QStringLiteral("Kaydediliyor..."), 15, 600, Qt::white, 1, m_saveSpinner));
    m_saveSpinner->hide();
    connect(m_save, &QAbstractButton::clicked, this, [this] { completeGoodsReceipt(); });
    bottomLine->addWidget(m_save, 1, Qt::AlignBottom);
    auto* summary = new core::DecoratedBox(core::cardDecoration(), bottom);
    summary->setContentsMargins(16, 10, 16, 10);
    summary->setMinimumWidth(300);
    auto* summaryColumn = core::makeColumn(summary, 4);
    summaryColumn->addWidget(core::makeLabel(QStringLiteral("Fatura Özeti"), 14, 700, core::colors::headingInk, 1, summary));
    // The order of the captions fixes the positions in m_summaryFigures, which refreshSummary
    // fills by number from 0 to 4. Position 1 is the discount and gets the red ink, and the last
    // one is the grand total with its rule and larger type. Moving a caption means changing both
    // places.
    const QStringList captions { QStringLiteral("Brüt Toplam"), QStringLiteral("İskonto Tutarı"), QStringLiteral("Ara Toplam"),
        QStringLiteral("KDV Tutarı"), QStringLiteral("Genel Toplam") };
    for (int i = 0; i < captions.size(); ++i) {
        const bool grand = i == captions.size() - 1;
        if (grand) {
            auto* rule = new QFrame(summary);
            rule->setFixedHeight(1);
            rule->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
            summaryColumn->addWidget(rule);
        }
        auto* line = core::makeRow(8);
        line->addWidget(core::makeLabel(captions.at(i), grand ? 16 : 13, grand ? 800 : 500, core::colors::darkInk, 1, summary), 1);
        auto* figure = core::makeLabel(QStringLiteral("0.00 ₺"), grand ? 18 : 13, grand ? 800 : 600,
            i == 1 ? kDiscountRed : core::colors::darkInk, 1, summary);
        figure->setAlignment(Qt::AlignRight);
        // The size is fixed from the starting text, so a longer or shorter amount does not change
        // the layout of the summary; the width has to leave room for large totals.
        figure->setFixedSize(grand ? 170 : 150, figure->sizeHint().height());
        line->addWidget(figure);
        summaryColumn->addLayout(line);
        m_summaryFigures.append(figure);
    }
    bottomLine->addWidget(summary);
    pageColumn->addWidget(bottom);
    m_states->addWidget(page);
    layout->addWidget(m_states, 1);

    resize(1100, 720);
    // Both refreshes bring the empty form into a consistent state: the placeholder instead of the
    // table, and a zero summary. They need m_lineStates and all five summary labels to exist. The
    // load comes last because it runs at once up to its first wait and already touches m_states.
    refreshLines();
    refreshSummary();
    loadPurchaseFormData();
}

PurchaseInvoiceForm::~PurchaseInvoiceForm() = default;

void PurchaseInvoiceForm::buildHeader(QWidget* card)
{
    auto* column = core::makeColumn(card, 8);
    column->addWidget(core::makeLabel(QStringLiteral("Fatura Bilgileri"), 15, 700, core::colors::headingInk, 1, card));
    auto* fieldsBox = new QWidget(card);
    auto* flow = new core::FlowLayout(fieldsBox, 12, 10);
    m_type = new QComboBox;
    m_type->addItem(QStringLiteral("Alış Faturası"));
    flow->addWidget(purchaseHeaderField(QStringLiteral("Fatura Tipi"), m_type, fieldsBox, 160));
    m_number = new QLineEdit;
    m_number->setObjectName(QStringLiteral("purchaseInvoiceNumber"));
    flow->addWidget(purchaseHeaderField(QStringLiteral("Fatura No"), m_number, fieldsBox, 160));
    m_waybill = new QLineEdit;
    flow->addWidget(purchaseHeaderField(QStringLiteral("İrsaliye No"), m_waybill, fieldsBox, 160));
    // The field gets a callback rather than a signal connection. The callback drops the task that
    // pickInvoiceDate returns, and the coroutine carries on by itself while the picker is open.
    m_date = new PurchaseDateField([this] { pickInvoiceDate(); }, nullptr);
    m_date->setText(purchaseDayText(m_invoiceDate));
    flow->addWidget(purchaseHeaderField(QStringLiteral("Tarih"), m_date, fieldsBox, 150));
    // Page 0 holds the supplier box and page 1 the note shown when there are no suppliers.
    // loadPurchaseFormData finds this stack again through the note's parentWidget(), so the note
    // must stay a direct page of it and must not be wrapped in another widget.
    auto* supplierStack = new QStackedWidget;
    m_supplier = new QComboBox(supplierStack);
    // The width hint comes from the minimum length of 18 characters instead of the longest entry,
    // so a long company name cannot push the box beyond its place in the header.
    m_supplier->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_supplier->setMinimumContentsLength(18);
    supplierStack->addWidget(m_supplier);
    m_noSupplier = core::makeLabel(
        QStringLiteral("Tedarikçi yok — Firma Yönetimi'nden ekleyin"), 13, 600, kOrangeNote, 2, supplierStack);
    supplierStack->addWidget(m_noSupplier);
    flow->addWidget(purchaseHeaderField(QStringLiteral("Tedarikçi *"), supplierStack, fieldsBox, 240));
    // The captions are for display, while the item data is what completeGoodsReceipt passes on as
    // the payment type. A caption can be reworded freely; the codes are part of what gets stored.
    m_payment = new QComboBox;
    m_payment->addItem(QStringLiteral("Cari (Veresiye)"), QStringLiteral("CARI"));
    m_payment->addItem(QStringLiteral("Kasa"), QStringLiteral("KASA"));
    m_payment->addItem(QStringLiteral("Banka"), QStringLiteral("BANKA"));
    flow->addWidget(purchaseHeaderField(QStringLiteral("Ödeme Tipi"), m_payment, fieldsBox, 170));
    column->addWidget(fieldsBox);
}

void PurchaseInvoiceForm::buildLinesArea(QWidget* area)
{
    auto* column = core::makeColumn(area, 8);
    auto* searchLine = core::makeRow(8);
    m_search = new QLineEdit(area);
    m_search->setObjectName(QStringLiteral("purchaseProductSearch"));
    m_search->setPlaceholderText(QStringLiteral("Listeden Ürün Ekle (ad veya barkod)"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(38);
    m_search->addAction(core::KitIcon::named(QStringLiteral("search")).icon(16, core::colors::slateText), QLineEdit::LeadingPosition);
    searchLine->addWidget(m_search, 1);
    m_addFromList = new core::KitButton(QStringLiteral("Listeden Ekle"),
        core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue), core::KitIcon::named(QStringLiteral("table")), area);
    connect(m_addFromList, &QAbstractButton::clicked, this, [this] { addFirstFilteredProduct(false); });
    searchLine->addWidget(m_addFromList);
    // Without the defineProduct service or the right to add products, m_newProduct stays null.
    // refreshSearch and definePurchaseProduct test that pointer, and so must any other code that
    // uses the button.
    if (m_services.defineProduct
        && auth::permissionSetAllows(m_rights, auth::kProductsModule, auth::kAddProductRight)) {
        m_newProduct = new core::KitButton(QStringLiteral("Yeni Ürün Tanımla"), core::KitButtonStyle::filled(core::colors::primaryBlue),
            core::KitIcon::named(QStringLiteral("add")), area);
        connect(m_newProduct, &QAbstractButton::clicked, this, [this] { definePurchaseProduct(); });
        searchLine->addWidget(m_newProduct);
    }
    column->addLayout(searchLine);
    m_chipBox = new QWidget(area);
    m_chips = new core::FlowLayout(m_chipBox, 6, 6);
    column->addWidget(m_chipBox);
    m_notFound = core::makeLabel(QStringLiteral("Aranan ürün bulunamadı. \"+ Yeni Ürün Tanımla\" ile hemen ekleyebilirsiniz."),
        13, 500, kOrangeNote, 2, area);
    column->addWidget(m_notFound);
    connect(m_search, &QLineEdit::textChanged, this, [this] { refreshSearch(); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { addFirstFilteredProduct(true); });

    m_lineStates = new QStackedWidget(area);
    auto* empty = new QWidget(m_lineStates);
    auto* emptyColumn = core::makeColumn(empty, 8);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("inventory")), 44, core::colors::mutedIcon, empty),
        0, Qt::AlignHCenter);
    m_emptyLines = core::makeLabel(QStringLiteral("Fatura kalemleri burada görünecek"), 14, 500, core::colors::slateText, 1, empty);
    m_emptyLines->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(m_emptyLines);
    emptyColumn->addStretch(1);
    m_lineStates->addWidget(empty);

    auto* tableBox = new QWidget(m_lineStates);
    auto* tableColumn = core::makeColumn(tableBox, 0);
    auto* headings = new QWidget(tableBox);
    auto* headingLine = core::makeRow(headings, 8);
    headingLine->setContentsMargins(4, 4, 4, 4);
    const QStringList titles { QStringLiteral("Barkod / Ad"), QStringLiteral("Miktar"), QStringLiteral("Birim Fiyat (Alış)"),
        QStringLiteral("İskonto %"), QStringLiteral("KDV %"), QStringLiteral("Satır Toplamı"), QString() };
    // A width of 0 in kLineWidths marks the name column, which takes the stretch and so all the
    // spare room; the others keep their fixed width. titles and kLineWidths have to stay the same
    // length and in the same order.
    for (int i = 0; i < titles.size(); ++i) {
        auto* title = core::makeLabel(titles.at(i), 12, 700, core::colors::slateText, 1, headings);
        if (kLineWidths[i] > 0)
            title->setFixedWidth(kLineWidths[i]);
        headingLine->addWidget(title, kLineWidths[i] > 0 ? 0 : 1);
    }
    // The headings and the line list share the same minimum width and the same spacing and side
    // margins, which keeps the titles above their fields.
    headings->setMinimumWidth(820);
    auto* scroll = new QScrollArea(tableBox);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_lineList = new QWidget(scroll);
    m_lineList->setMinimumWidth(820);
    m_lineColumn = core::makeColumn(m_lineList, 0);
    // The stretch pushes the lines to the top and must remain the last item, since
    // addProductToInvoice inserts at count() - 1. With two lines the count is 3, so the third goes
    // in at position 2, just before the stretch.
    m_lineColumn->addStretch(1);
    scroll->setWidget(m_lineList);
    // Two scroll areas are nested: the outer one moves the headings and lines sideways together in
    // a narrow window, while the inner one scrolls the lines vertically and leaves the headings in
    // place. The outer vertical bar is switched off so that the two do not compete.
    auto* sideways = new QScrollArea(tableBox);
    sideways->setFrameShape(QFrame::NoFrame);
    sideways->setWidgetResizable(true);
    sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(sideways);
    inner->setMinimumWidth(830);
    auto* innerColumn = core::makeColumn(inner, 0);
    innerColumn->addWidget(headings);
    innerColumn->addWidget(scroll, 1);
    sideways->setWidget(inner);
    tableColumn->addWidget(sideways, 1);
    m_lineStates->addWidget(tableBox);
    column->addWidget(m_lineStates, 1);
}

// Returns no value both when the supplier list is empty and when nothing is chosen in the box.
// completeGoodsReceipt depends on this to refuse a save without a supplier instead of sending an
// id of 0.
std::optional<qint64> PurchaseInvoiceForm::selectedSupplierId() const
{
    if (m_suppliers.isEmpty() || m_supplier->currentIndex() < 0)
        return std::nullopt;
    return m_supplier->currentData().toLongLong();
}

QList<core::KitButton*> PurchaseInvoiceForm::productChips() const
{
    return m_chipBox->findChildren<core::KitButton*>(QString(), Qt::FindDirectChildrenOnly);
}

// Both listings are started before the first wait, so the products need not wait for the
// suppliers' answer. The results stay in locals until the form is known to be still there, and
// then replace the members without another wait in between, so no other code sees half of the new
// data.
QCoro::Task<> PurchaseInvoiceForm::loadPurchaseFormData()
{
    // The dialog can be destroyed while the coroutine waits, and the QPointer then turns null. No
    // member may be touched after a co_await before this pointer has been checked.
    QPointer<PurchaseInvoiceForm> self(this);
    m_loading = true;
    m_states->setCurrentIndex(0);
    auto listingSuppliers = m_services.cari.suppliers->listSuppliers();
    auto listingProducts = m_services.products ? m_services.products->getAllProducts()
                                               : QtFuture::makeReadyFuture(QList<catalog::ProductRecord>());
    QList<QVariantMap> suppliers = co_await listingSuppliers;
    QList<catalog::ProductRecord> products = co_await listingProducts;
    if (!self)
        co_return;
    m_suppliers = std::move(suppliers);
    m_products = std::move(products);
    // m_productKeys runs parallel to m_products: key i belongs to product i. The search looks at
    // the keys but returns positions that are used on the products, so a gap or a different order
    // would add the wrong product.
    m_productKeys.clear();
    m_productKeys.reserve(m_products.size());
    for (const catalog::ProductRecord& product : std::as_const(m_products))
        m_productKeys.append(purchaseProductKey(product.name, product.barcode));
    m_supplier->clear();
    for (const QVariantMap& row : std::as_const(m_suppliers)) {
        const QVariant name = row.value(QStringLiteral("company_name"));
        m_supplier->addItem(name.isNull() ? QString() : name.toString(), core::parseIntLoose(row.value(QStringLiteral("id"))));
    }
    // The supplier the form was opened for is preselected if it is in the list. findData gives -1
    // for an unknown id, and the choice then stays on the first entry, row 0.
    int chosen = 0;
    if (m_openingSupplier) {
        const int found = m_supplier->findData(*m_openingSupplier);
        if (found >= 0)
            chosen = found;
    }
    if (!m_suppliers.isEmpty())
        m_supplier->setCurrentIndex(chosen);
    static_cast<QStackedWidget*>(m_noSupplier->parentWidget())->setCurrentIndex(m_suppliers.isEmpty() ? 1 : 0);
    // Loading is marked as done before the signal goes out, and the search is refreshed too, so a
    // slot on loaded() can add a line or save straight away.
    m_loading = false;
    m_states->setCurrentIndex(1);
    refreshSearch();
    emit loaded();
}

void PurchaseInvoiceForm::refreshSearch()
{
    const QString query = core::turkishLower(m_search->text().trimmed());
    // Only the first matches are ever used (the chips and the one the list button adds), so the scan
    // stops there.
    m_filtered = filterPurchaseProducts(m_productKeys, query, kChipCount);
    // The list button follows m_filtered even when the search is empty, whereas the chips appear
    // just for a typed text. Text made of blanks counts as empty because the query is trimmed.
    m_addFromList->setEnabled(!m_filtered.isEmpty());
    core::clearLayout(m_chips);
    const bool searching = !query.isEmpty();
    if (searching) {
        QPointer<PurchaseInvoiceForm> self(this);
        for (int i = 0; i < std::min<int>(kChipCount, int(m_filtered.size())); ++i) {
            // The chip remembers a position, not the product. That holds because both places that
            // replace m_products call refreshSearch afterwards without waiting in between, which
            // builds new chips for the new list.
            const int index = m_filtered.at(i);
            auto* chip = new core::KitButton(m_products.at(index).name,
                core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::hairline), {}, m_chipBox);
            connect(chip, &QAbstractButton::clicked, this, [self, index] {
                if (!self)
                    return;
                // The product is added before the search is cleared, because clearing fires
                // textChanged, and that rebuilds the very row of chips this button belongs to.
                self->addProductToInvoice(index);
                self->m_search->clear();
            });
            m_chips->addWidget(chip);
        }
    }
    m_chipBox->setVisible(searching && !m_filtered.isEmpty());
    // The hint tells the user to press the new product button, so it stays hidden when that button
    // was not created, even if nothing matches.
    m_notFound->setVisible(searching && m_filtered.isEmpty() && m_newProduct);
}

// Creates one field of a line with a validator that limits typing. The quantity pattern lets
// through 12,5 and 0.125 and an empty field, but stops a fourth decimal as in 1.2345 or a tenth
// digit before the comma. Passing the validator does not make the text a valid entry;
// completeGoodsReceipt checks it again.
QLineEdit* PurchaseInvoiceForm::lineField(const QString& text, const QString& suffix, bool quantity, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    // A quantity takes up to three decimals whatever the unit, so a decimal typed for a piece product
    // is refused with its reason on saving rather than silently losing its comma here.
    if (quantity)
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}([.,]\\d{0,3})?")), edit));
    else
        edit->setValidator(new core::AmountInputValidator(edit));
    edit->setText(text);
    edit->setMinimumHeight(32);
    if (!suffix.isEmpty()) {
        // The unit sits at the field's right end; the caller places it once the width is fixed.
        auto* mark = new QLabel(suffix, edit);
        mark->setObjectName(QStringLiteral("fieldSuffix"));
        mark->setStyleSheet(QStringLiteral("color: #607D8B;"));
        // Clicks on the unit mark fall through to the field, so the cursor still lands there. The
        // right text margin of 18 pixels keeps typed digits from running under the mark.
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        edit->setTextMargins(0, 0, 18, 0);
    }
    return edit;
}

void PurchaseInvoiceForm::addProductToInvoice(int productIndex)
{
    if (productIndex < 0 || productIndex >= m_products.size())
        return;
    const catalog::ProductRecord& product = m_products.at(productIndex);
    // A product has at most one line, so picking it again raises the quantity instead. Setting the
    // text fires textChanged, which refreshes the line and the summary, and that is why this path
    // can return without doing so itself. If the new quantity equals the old text, nothing is
    // fired and nothing needs refreshing.
    for (const std::unique_ptr<PurchaseLineRow>& line : m_lines) {
        if (line->productId == product.id) {
            line->quantity->setText(purchaseQuantityPlusOne(line->quantity->text(), line->wholeUnits));
            return;
        }
    }
    auto line = std::make_unique<PurchaseLineRow>();
    // The line keeps its own copies of the product's id, name, barcode and kind of unit, so it
    // stays usable when definePurchaseProduct later replaces m_products.
    line->productId = product.id;
    line->name = product.name;
    line->barcode = product.barcode;
    line->wholeUnits = catalog::isWholeUnit(product.unitType);
    line->row = new QWidget(m_lineList);
    line->row->setObjectName(QStringLiteral("purchaseLineRow"));
    auto* rowLine = core::makeRow(line->row, 8);
    rowLine->setContentsMargins(4, 6, 4, 6);
    auto* names = core::makeColumn(1);
    if (!product.barcode.isEmpty())
        names->addWidget(core::makeLabel(product.barcode, 11, 400, core::colors::slateText, 1, line->row));
    names->addWidget(core::makeLabel(product.name, 14, 600, core::colors::headingInk, 2, line->row));
    if (!line->wholeUnits) {
        auto* unit = core::makeLabel(QStringLiteral("Birim: ") + product.unitType.trimmed(), 11, 500, core::colors::slateText, 1, line->row);
        unit->setObjectName(QStringLiteral("purchaseLineUnit"));
        names->addWidget(unit);
    }
    rowLine->addLayout(names, 1);
    line->quantity = lineField(QStringLiteral("1"), QString(), true, line->row);
    line->buyPrice = lineField(purchaseStartPriceText(product.buyPrice), QStringLiteral("₺"), false, line->row);
    line->discount = lineField(QStringLiteral("0"), QStringLiteral("%"), false, line->row);
    line->vat = lineField(purchaseStartVatText(product.vatRate), QStringLiteral("%"), false, line->row);
    // The fields stand in column order, so field i takes kLineWidths[i + 1], with position 0 being
    // the name. Each is also connected to the same refresh further down.
    QLineEdit* fields[] = { line->quantity, line->buyPrice, line->discount, line->vat };
    for (int i = 0; i < 4; ++i) {
        fields[i]->setFixedWidth(kLineWidths[i + 1]);
        // Puts the mark into the strip that lineField left free. In the price column, 130 wide, it
        // starts at 112 and is 16 wide, which leaves 2 pixels to the right edge.
        if (auto* mark = fields[i]->findChild<QLabel*>(QStringLiteral("fieldSuffix")))
            mark->setGeometry(kLineWidths[i + 1] - 18, 0, 16, 32);
        rowLine->addWidget(fields[i]);
    }
    line->total = core::makeLabel(QStringLiteral("0.00 ₺"), 14, 700, core::colors::darkInk, 1, line->row);
    // A fixed size keeps a new total from laying out every line of a long invoice again.
    line->total->setFixedSize(kLineWidths[5], line->total->sizeHint().height());
    rowLine->addWidget(line->total);
    auto* bin = new QToolButton(line->row);
    bin->setIcon(core::KitIcon::named(QStringLiteral("delete")).icon(18, core::colors::error));
    bin->setAutoRaise(true);
    bin->setToolTip(QStringLiteral("Sil"));
    bin->setFixedWidth(kLineWidths[6]);
    rowLine->addWidget(bin);
    // The handlers keep a plain pointer to the line. It stays valid when m_lines grows or shifts,
    // because the vector moves the unique_ptrs and not the rows they own.
    PurchaseLineRow* raw = line.get();
    for (QLineEdit* field : fields) {
        connect(field, &QLineEdit::textChanged, this, [this, raw] {
            refreshLine(*raw);
            refreshSummary();
        });
    }
    connect(bin, &QAbstractButton::clicked, this, [this, raw] {
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].get() == raw) {
                removeLine(int(i));
                return;
            }
        }
    });
    m_lineColumn->insertWidget(m_lineColumn->count() - 1, line->row);
    m_lines.push_back(std::move(line));
    // The starting texts were set before the signals were connected, so the figures have not been
    // read yet. refreshLine must run before refreshSummary, which adds up the stored figures and
    // not the texts.
    refreshLine(*raw);
    refreshLines();
    refreshSummary();
}

// Takes the first match in the list. With no match, Enter gets a message, while the button,
// disabled in that case anyway, stays silent. The position is used before the search is cleared,
// because clearing recomputes m_filtered.
void PurchaseInvoiceForm::addFirstFilteredProduct(bool fromEnter)
{
    if (m_loading)
        return;
    if (m_filtered.isEmpty()) {
        if (fromEnter)
            core::showInfoSnackBar(this, QStringLiteral("Eklenecek ürün bulunamadı"), core::colors::warning);
        return;
    }
    addProductToInvoice(m_filtered.first());
    m_search->clear();
}

void PurchaseInvoiceForm::removeLine(int index)
{
    if (index < 0 || index >= int(m_lines.size()))
        return;
    // The line is moved out before the erase, so its row widget can still be reached afterwards.
    // The widget goes through deleteLater because the call can come from the clicked signal of the
    // bin inside that same row, and the button must outlive its own signal.
    std::unique_ptr<PurchaseLineRow> line = std::move(m_lines[size_t(index)]);
    m_lines.erase(m_lines.begin() + index);
    m_lineColumn->removeWidget(line->row);
    line->row->deleteLater();
    refreshLines();
    refreshSummary();
}

// Reads the four texts into figures and shows the total. refreshSummary adds up these figures and
// completeGoodsReceipt books them, so the amounts on screen and the amounts sent come from the
// same reading.
void PurchaseInvoiceForm::refreshLine(PurchaseLineRow& line)
{
    line.figures = readPurchaseLineTexts(
        line.quantity->text(), line.buyPrice->text(), line.discount->text(), line.vat->text(), line.wholeUnits);
    line.total->setText(core::formatLiraPlain(line.figures.total()));
}

void PurchaseInvoiceForm::refreshLines() { m_lineStates->setCurrentIndex(m_lines.empty() ? 0 : 1); }

// Starts from an empty summary on each call, so an edited or removed line needs no correction of
// the old sums. The discount gets a minus sign when it is above zero, though m_summary keeps it as
// a positive amount.
void PurchaseInvoiceForm::refreshSummary()
{
    PurchaseSummary summary;
    for (const std::unique_ptr<PurchaseLineRow>& line : m_lines)
        summary.add(line->figures);
    m_summary = summary;
    m_summaryFigures.at(0)->setText(core::formatLiraPlain(summary.gross));
    m_summaryFigures.at(1)->setText(
        (summary.discount > 0 ? QStringLiteral("- ") : QString()) + core::formatLiraPlain(summary.discount));
    m_summaryFigures.at(2)->setText(core::formatLiraPlain(summary.subtotal()));
    m_summaryFigures.at(3)->setText(core::formatLiraPlain(summary.vat));
    m_summaryFigures.at(4)->setText(core::formatLiraPlain(summary.total));
}

// Sets the flag that completeGoodsReceipt checks first, and changes the button to match. A call
// with true must be followed by one with false if the form stays open, or no further save is
// possible.
void PurchaseInvoiceForm::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setEnabled(!saving);
    if (saving) {
        m_saveSpinner->resize(m_saveSpinner->sizeHint());
        m_save->setContentWidget(m_saveSpinner);
    } else {
        m_saveSpinner->hide();
        m_save->setContentWidget(nullptr);
    }
}

QCoro::Task<> PurchaseInvoiceForm::pickInvoiceDate()
{
    QPointer<PurchaseInvoiceForm> self(this);
    if (!m_services.datePicker)
        co_return;
    // Today is read again for each pick, so the limit moves on if the form stays open past
    // midnight. The range runs from 1 January 2020 to 365 days ahead: on 1 March 2024 the last day
    // is 1 March 2025. A cancelled or invalid pick leaves the date as it was.
    const QDate today = m_services.cari.clock ? m_services.cari.clock->now().date() : QDate::currentDate();
    core::DatePickRequest request;
    request.first = QDate(2020, 1, 1);
    request.initial = m_invoiceDate;
    request.last = today.addDays(365);
    auto picking = m_services.datePicker->pickDate(request);
    const std::optional<QDate> picked = co_await picking;
    if (!self || !picked || !picked->isValid())
        co_return;
    m_invoiceDate = *picked;
    m_date->setText(purchaseDayText(m_invoiceDate));
}

// Checks supplier, lines and fields first and stops at the first refusal, so nothing is sent
// unless all lines pass. Refusals and failed saves emit saveFinished and leave the form open,
// while success ends in accept() without that signal. A call during a running save or load returns
// without any signal.
QCoro::Task<> PurchaseInvoiceForm::completeGoodsReceipt()
{
    QPointer<PurchaseInvoiceForm> self(this);
    if (m_saving || m_loading)
        co_return;
    const std::optional<qint64> supplierId = selectedSupplierId();
    if (!supplierId) {
        core::showInfoSnackBar(this, QStringLiteral("Tedarikçi seçmelisiniz"), core::colors::warning);
        emit saveFinished();
        co_return;
    }
    if (m_lines.empty()) {
        core::showInfoSnackBar(this, QStringLiteral("Faturaya en az bir ürün ekleyin"), core::colors::warning);
        emit saveFinished();
        co_return;
    }
    QList<QVariantMap> lineMaps;
    for (const std::unique_ptr<PurchaseLineRow>& line : m_lines) {
        // This sentence is handed to the quantity reader as its text for an unreadable entry. If
        // it comes back as the refusal it already names the product; another refusal does not, so
        // the name is put in front below.
        const QString invalid = quotedProduct(line->name)
            + (line->wholeUnits ? QStringLiteral(" için geçerli adet girin") : QStringLiteral(" için geçerli miktar girin"));
        const catalog::StockQuantityReading quantity = readPurchaseLineQuantity(line->quantity->text(), line->wholeUnits, invalid);
        if (!quantity.value) {
            core::showInfoSnackBar(this,
                quantity.refusal == invalid ? invalid : quotedProduct(line->name) + QStringLiteral(": ") + quantity.refusal,
                core::colors::warning);
            emit saveFinished();
            co_return;
        }
        // A typed price, discount or VAT rate that does not read is never booked as 0.
        for (const QLineEdit* field : { line->buyPrice, line->discount, line->vat }) {
            // With an empty fallback, an empty answer means there is nothing to refuse, and any
            // other text is the reason to show.
            const QString refused = core::amountRefusalOr(field->text(), QString());
            if (!refused.isEmpty()) {
                core::showInfoSnackBar(this, quotedProduct(line->name) + QStringLiteral(": ") + refused, core::colors::warning);
                emit saveFinished();
                co_return;
            }
        }
        // Just a price below zero is refused here; a price of 0 passes, as for goods received free
        // of charge.
        if (line->figures.buyPrice < 0) {
            core::showInfoSnackBar(this, quotedProduct(line->name) + QStringLiteral(" için geçerli fiyat girin"), core::colors::warning);
            emit saveFinished();
            co_return;
        }
        lineMaps.append(purchaseLineMap(line->productId, line->figures));
    }
    // The values for the invoice are copied into locals, which live in the coroutine and not in
    // the form. They therefore remain available to the running call even if the dialog is
    // destroyed meanwhile, and later edits in the form do not alter them.
    const QString number = trimmedOrNone(m_number->text());
    const QString waybill = trimmedOrNone(m_waybill->text());
    const QString paymentType = m_payment->currentData().toString();
    const QDate day = m_invoiceDate;
    SupplierActions actions = supplierActions(m_services);
    // Must come before the call, so that a second click during the wait meets m_saving and does
    // not store the invoice twice.
    setSaving(true);
    auto creating = actions.createPurchaseInvoice(*supplierId, day, number, waybill, paymentType, lineMaps);
    const std::optional<qint64> invoiceId = co_await creating;
    if (!self)
        co_return;
    setSaving(false);
    // The answer has three cases: no value means the user lacks the right, a negative id means
    // storing failed, and any other id closes the form as accepted. In the first two the lines
    // stay for another try.
    if (!invoiceId) {
        core::showInfoSnackBar(self, core::kNoRightText, core::colors::error);
        emit saveFinished();
        co_return;
    }
    if (*invoiceId < 0) {
        core::showInfoSnackBar(self, QStringLiteral("Mal kabulü kaydedilemedi"), core::colors::error);
        emit saveFinished();
        co_return;
    }
    accept();
}

// Lets the user define a product, reads the product list again and puts the new product on the
// invoice. Cancelling the definition leaves list and lines unchanged. After each wait the form is
// checked again, as both the definition and the listing can outlast it.
QCoro::Task<> PurchaseInvoiceForm::definePurchaseProduct()
{
    QPointer<PurchaseInvoiceForm> self(this);
    if (!m_newProduct || !m_services.defineProduct || m_loading)
        co_return;
    auto defining = m_services.defineProduct(this);
    const std::optional<QVariantMap> saved = co_await defining;
    if (!self || !saved)
        co_return;
    auto listing = m_services.products->getAllProducts();
    QList<catalog::ProductRecord> products = co_await listing;
    if (!self)
        co_return;
    m_products = std::move(products);
    m_productKeys.clear();
    m_productKeys.reserve(m_products.size());
    for (const catalog::ProductRecord& product : std::as_const(m_products))
        m_productKeys.append(purchaseProductKey(product.name, product.barcode));
    const catalog::ProductRecord made = catalog::ProductRecord::fromMap(*saved);
    int index = -1;
    for (int i = 0; i < m_products.size(); ++i) {
        if (m_products.at(i).id == made.id) {
            index = i;
            break;
        }
    }
    // If the fresh list does not contain the product but its id is above zero, it is added at the
    // end with its key, keeping both lists parallel. With 40 products loaded it becomes position
    // 40. Without a usable id, index stays -1 and no line is added.
    if (index < 0 && made.id > 0) {
        m_products.append(made);
        m_productKeys.append(purchaseProductKey(made.name, made.barcode));
        index = int(m_products.size()) - 1;
    }
    // Runs before the early return as well, because m_products has been replaced and the positions
    // held by m_filtered and the chips belong to the old list.
    refreshSearch();
    if (index < 0)
        co_return;
    addProductToInvoice(index);
    core::showInfoSnackBar(this, quotedProduct(m_products.at(index).name) + QStringLiteral(" faturaya eklendi"), core::colors::success);
    emit productDefined();
}

} // namespace tarvo::accounts::ui
