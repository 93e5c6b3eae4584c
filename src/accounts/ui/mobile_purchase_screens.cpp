/*
 * Builds the phone pages for purchase invoices: a list with a payment filter, an entry page that
 * creates an invoice, and a detail page that shows one and can delete it. The list pushes the
 * other two, waits until they close and then reloads, whatever they closed with. Loading, saving
 * and deleting are coroutines; each holds a QPointer to its page and tests it after a wait before
 * touching members, because the page may be gone when the answer arrives. On the entry page the
 * draft lives in m_lines, whose text fields are the source of the figures: totals are read from
 * them again on each change. Writes go through supplierActions, and an empty answer from there is
 * shown as the missing-right text.
 */
#include "accounts/ui/mobile_purchase_screens.h"

#include "accounts/purchase_invoice_service.h"
#include "accounts/supplier_service.h"
#include "accounts/ui/purchase_invoice_list_screen.h"
#include "accounts/ui/supplier_dialogs.h"
#include "auth/permissions.h"
#include "auth/right_keys.h"
#include "catalog/product_store.h"
#include "core/amount_input.h"
#include "core/date_picker.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/refusals.h"
#include "core/theme_data.h"
#include "core/turkish_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/bottom_sheet_dialog.h"
#include "core/ui/decorated_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/report_blocks.h"
#include "core/ui/snack_bar.h"
#include "core/ui/summary_blocks.h"
#include "platform/clock.h"

#include <QAbstractItemView>
#include <QListView>
#include <QComboBox>
#include <QCoroFuture>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo::accounts::ui {

namespace {

const QColor kEntryRed(0xD3, 0x2F, 0x2F);
const QColor kTagGreen(0x2E, 0x7D, 0x32);
const QColor kTagGreenFill(0xE8, 0xF5, 0xE9);

// A missing key and a stored null both come back as an empty string, so callers need just one
// isEmpty() test before they put "—" or another fallback in its place.
QString entryText(const QVariantMap& row, const char* key)
{
    const QVariant value = row.value(QString::fromLatin1(key));
    return value.isNull() ? QString() : value.toString();
}

// The column made here is relied on later: callers cast card->layout() to QVBoxLayout to add
// nested rows, so the card must keep a vertical box as its layout.
core::DecoratedBox* entryCard(QWidget* parent)
{
    auto* card = new core::DecoratedBox(core::cardDecoration(), parent);
    card->setContentsMargins(14, 12, 14, 12);
    core::makeColumn(card, 8);
    return card;
}

// Appends the label and then the field to the card's existing layout, so the order of the calls is
// the order on the page. The card must already have a layout, as those from entryCard do.
QLineEdit* entryField(const QString& label, QWidget* card)
{
    card->layout()->addWidget(core::makeLabel(label, 13, 600, core::colors::darkInk, 1, card));
    auto* edit = new QLineEdit(card);
    edit->setMinimumHeight(42);
    card->layout()->addWidget(edit);
    return edit;
}

QComboBox* entryChoice(const QString& label, QWidget* card)
{
    card->layout()->addWidget(core::makeLabel(label, 13, 600, core::colors::darkInk, 1, card));
    auto* box = new QComboBox(card);
    box->setMinimumHeight(42);
    card->layout()->addWidget(box);
    return box;
}

// "#" and the invoice number, or "#" and the id without one.
QString compactInvoiceTitle(const QVariantMap& invoice)
{
    const QString number = entryText(invoice, "invoice_number");
    // A number made of blanks counts as none, so "  " with id 12 gives "#12". The trim serves the
    // test alone; a real number is shown as it is stored.
    return QStringLiteral("#") + (number.trimmed().isEmpty()
            ? QString::number(core::parseIntLoose(invoice.value(QStringLiteral("id"))))
            : number);
}

// A tappable suggestion of the entry page: name, buy price and a plus.
class EntrySuggestion : public core::SheetRowButton {
public:
    EntrySuggestion(const catalog::ProductRecord& product, QWidget* parent)
        : core::SheetRowButton(parent)
    {
        // suggestions() finds the rows by this name among the direct children of the suggestion
        // box. With another name refreshSuggestions would no longer find the old rows, and they
        // would pile up under the new ones.
        setObjectName(QStringLiteral("entrySuggestion"));
        auto* line = core::makeRow(this, 8);
        line->setContentsMargins(12, 8, 12, 8);
        line->addWidget(core::makeLabel(product.name.isEmpty() ? QStringLiteral("—") : product.name, 14, 600,
                            core::colors::headingInk, 0, this),
            1);
        line->addWidget(core::makeLabel(core::formatLira(product.buyPrice), 13, 500, core::colors::slateText, 1, this));
        line->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("add")), 18, core::colors::primaryBlue, this));
        setMinimumHeight(44);
    }
};

} // namespace

// Reads the quantity and price from the fields on each call, so there is no cached figure to keep
// in step with typing. The braces fill PurchaseLineFigures by position; reordering its members
// would silently change the totals.
PurchaseLineFigures PurchaseEntryLineRow::figures() const
{
    return { readPurchaseQuantityText(quantity->text(), wholeUnits), readPurchaseDecimalText(buyPrice->text()), 0, vatRate };
}

// ---- the entry page ----

PurchaseInvoiceEntryPage::PurchaseInvoiceEntryPage(
    SupplierScreenServices services, QVariantMap user, std::optional<qint64> supplierId, QWidget* parent)
    : core::MobileStackPage(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_openingSupplier(supplierId)
{
    // Today comes from the injected clock when there is one, else from the system.
    // pickMobilePurchaseDate makes the same choice for its upper limit, so the two must agree on
    // the source.
    m_invoiceDate = m_services.cari.clock ? m_services.cari.clock->now().date() : QDate::currentDate();
    m_states = new QStackedWidget;
    // The spinner is page 0 and the form, added further down, is page 1.
    // loadMobilePurchaseFormData switches between them by index, so the order of the addWidget
    // calls matters.
    m_states->addWidget(core::centredSpinner(m_states));
    QScrollArea* scroll = core::clearScrollArea(m_states);
    auto* content = new QWidget(scroll);
    auto* column = core::makeColumn(content, 12);
    column->setContentsMargins(16, 12, 16, 16);

    auto* head = entryCard(content);
    m_supplier = entryChoice(QStringLiteral("Tedarikçi"), head);
    // A long firm name is cut in the closed drop-down; its open list shows every name whole.
    m_supplier->view()->setTextElideMode(Qt::ElideNone);
    // Word wrap is not part of QAbstractItemView, the type view() returns, hence the cast. With
    // eliding off, wrapping is what lets a long name fit the width of the open list.
    if (auto* names = qobject_cast<QListView*>(m_supplier->view()))
        names->setWordWrap(true);
    m_number = entryField(QStringLiteral("Fatura No (isteğe bağlı)"), head);
    m_dateButton = new core::KitButton(QString(), core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::hairline),
        core::KitIcon::named(QStringLiteral("calendar")), head);
    m_dateButton->setObjectName(QStringLiteral("entryDate"));
    // The returned Task is dropped on purpose here and in the other handlers: a QCoro task starts
    // at once and runs on without its Task object. That is also why the coroutine must guard
    // itself with a QPointer.
    connect(m_dateButton, &QAbstractButton::clicked, this, [this] { pickMobilePurchaseDate(); });
    head->layout()->addWidget(m_dateButton);
    m_payment = entryChoice(QStringLiteral("Ödeme Tipi"), head);
    // The second argument is the code that the save hands to createPurchaseInvoice; the label is
    // for display alone. The first item added to an empty combo box becomes current, so a new
    // invoice starts as CARI.
    m_payment->addItem(QStringLiteral("Cari"), QStringLiteral("CARI"));
    m_payment->addItem(QStringLiteral("Kasa"), QStringLiteral("KASA"));
    m_payment->addItem(QStringLiteral("Banka"), QStringLiteral("BANKA"));
    column->addWidget(head);

    auto* picks = entryCard(content);
    m_search = new QLineEdit(picks);
    m_search->setObjectName(QStringLiteral("entrySearch"));
    m_search->setPlaceholderText(QStringLiteral("Ürün ara veya barkod"));
    m_search->setMinimumHeight(44);
    m_search->addAction(core::KitIcon::named(QStringLiteral("search")).icon(18, core::colors::slateText), QLineEdit::LeadingPosition);
    // Administrators pass before hasPermission is asked, and an unset hasPermission callback
    // counts as no right for everybody else.
    const bool mayAddProducts = auth::isAdmin(m_user)
        || (m_services.hasPermission && m_services.hasPermission(m_user, auth::kProductsModule, auth::kAddProductRight));
    // The button needs both the right and a defineProduct callback. Otherwise the search field
    // takes the row alone and m_newProduct is not set here, which addNewProductToMobilePurchase
    // checks before it does anything.
    if (mayAddProducts && m_services.defineProduct) {
        auto* searchLine = core::makeRow(8);
        searchLine->addWidget(m_search, 1);
        auto* newProduct = new QToolButton(picks);
        newProduct->setObjectName(QStringLiteral("entryNewProduct"));
        newProduct->setToolTip(QStringLiteral("Yeni ürün"));
        newProduct->setAccessibleName(QStringLiteral("Yeni ürün"));
        newProduct->setIcon(core::KitIcon::named(QStringLiteral("add")).icon(22, core::colors::primaryBlue));
        newProduct->setIconSize(QSize(22, 22));
        newProduct->setMinimumSize(44, 44);
        newProduct->setAutoRaise(true);
        connect(newProduct, &QAbstractButton::clicked, this, [this] { addNewProductToMobilePurchase(); });
        searchLine->addWidget(newProduct);
        static_cast<QVBoxLayout*>(picks->layout())->addLayout(searchLine);
        m_newProduct = newProduct;
    } else {
        picks->layout()->addWidget(m_search);
    }
    // The suggestions get a box of their own so that suggestions() can look through its direct
    // children and refreshSuggestions can replace them without disturbing the search field above.
    m_suggestionBox = new QWidget(picks);
    m_suggestionColumn = core::makeColumn(m_suggestionBox, 2);
    m_suggestionColumn->setContentsMargins(0, 0, 0, 0);
    picks->layout()->addWidget(m_suggestionBox);
    // This also fires when addProduct clears the field, so the suggestions return to the idle set
    // after a product is added from a search.
    connect(m_search, &QLineEdit::textChanged, this, [this] { refreshSuggestions(); });
    column->addWidget(picks);

    auto* linesBox = new QWidget(content);
    m_lineColumn = core::makeColumn(linesBox, 10);
    m_lineColumn->setContentsMargins(0, 0, 0, 0);
    m_noLines = new core::EmptyStateView(
        QStringLiteral("Ürün eklemek için arama kutusunu kullanın."), core::KitIcon::named(QStringLiteral("inventory")), std::nullopt, {}, linesBox);
    // The empty note sits first in the line column and stays there; addProduct appends cards after
    // it, and refreshTotals hides it as soon as m_lines holds something.
    m_lineColumn->addWidget(m_noLines);
    column->addWidget(linesBox);
    column->addStretch(1);
    core::setClearScrollContent(scroll, content);
    m_states->addWidget(scroll);

    auto* bottom = new QWidget;
    auto* bottomLine = core::makeRow(bottom);
    bottomLine->setContentsMargins(16, 10, 16, 12);
    core::KitButtonStyle saveStyle = core::KitButtonStyle::filled(core::colors::primaryBlue);
    saveStyle.minHeight = 50;
    m_save = new core::KitButton(QString(), saveStyle, {}, bottom);
    m_save->setObjectName(QStringLiteral("entrySave"));
    // Built once and kept hidden as a child of the save button. saveMobilePurchaseInvoice installs
    // it as the button's content during the wait and takes it out again afterwards.
    m_saveSpinner = new QWidget(m_save);
    core::makeRow(m_saveSpinner)->addWidget(new core::BusySpinner(20, 2, Qt::white, m_saveSpinner));
    m_saveSpinner->hide();
    connect(m_save, &QAbstractButton::clicked, this, [this] { saveMobilePurchaseInvoice(); });
    bottomLine->addWidget(m_save);

    core::MobilePageScaffold::Fields fields;
    fields.title = QStringLiteral("Alış Faturası");
    fields.body = m_states;
    fields.bottomBar = bottom;
    m_scaffold = new core::MobilePageScaffold(std::move(fields), this);
    m_scaffold->setOnBack([this] { closePage(false); });
    core::makeColumn(this)->addWidget(m_scaffold);
    m_dateButton->setText(QLocale::c().toString(m_invoiceDate, QStringLiteral("dd/MM/yyyy")));
    // Gives the save button its first caption, with a zero sum, and shows the empty note. It needs
    // m_save and m_noLines, so it cannot move above their creation.
    refreshTotals();
    // Must stay last: the coroutine runs straight away up to its first wait and uses the stack, so
    // the widgets it fills have to exist by now.
    loadMobilePurchaseFormData();
}

PurchaseInvoiceEntryPage::~PurchaseInvoiceEntryPage() = default;

// Gives nothing before the suppliers have loaded, when there are none, or when no entry is
// current. The id is the item data that the load stored beside each name, so equal firm names
// still lead to different suppliers.
std::optional<qint64> PurchaseInvoiceEntryPage::selectedSupplierId() const
{
    if (m_suppliers.isEmpty() || m_supplier->currentIndex() < 0)
        return std::nullopt;
    return m_supplier->currentData().toLongLong();
}

// Adds up the lines from their current field texts, the same way refreshTotals gets the sum on the
// save button, so the two agree without a stored total.
double PurchaseInvoiceEntryPage::total() const
{
    PurchaseSummary summary;
    for (const std::unique_ptr<PurchaseEntryLineRow>& line : m_lines)
        summary.add(line->figures());
    return summary.total;
}

// Leaves out rows marked "leaving". Those are already replaced but remain children of the box
// until the event loop carries out their deleteLater, and would otherwise be counted beside the
// new ones.
QList<QAbstractButton*> PurchaseInvoiceEntryPage::suggestions() const
{
    QList<QAbstractButton*> shown;
    for (QAbstractButton* row : m_suggestionBox->findChildren<QAbstractButton*>(QStringLiteral("entrySuggestion"), Qt::FindDirectChildrenOnly)) {
        if (!row->property("leaving").toBool())
            shown.append(row);
    }
    return shown;
}

QCoro::Task<> PurchaseInvoiceEntryPage::loadMobilePurchaseFormData()
{
    QPointer<PurchaseInvoiceEntryPage> self(this);
    m_loading = true;
    m_states->setCurrentIndex(0);
    // Both requests are started before either is awaited, so they can run side by side. Between
    // the two waits just local variables are used, which is why a single check of self after the
    // second is enough.
    auto listingSuppliers = m_services.cari.suppliers->listSuppliers();
    // Without a product store a ready, empty list takes its place, so the page still opens with
    // its suppliers and simply has nothing to suggest.
    auto listingProducts = m_services.products ? m_services.products->getAllProducts()
                                               : QtFuture::makeReadyFuture(QList<catalog::ProductRecord>());
    QList<QVariantMap> suppliers = co_await listingSuppliers;
    QList<catalog::ProductRecord> products = co_await listingProducts;
    if (!self)
        co_return;
    m_suppliers = std::move(suppliers);
    m_products = std::move(products);
    // m_productKeys runs parallel to m_products: entry i is the search key of product i.
    // filterPurchaseProducts answers with such positions, so both lists must be rebuilt together
    // and in the same order.
    m_productKeys.clear();
    for (const catalog::ProductRecord& product : std::as_const(m_products))
        m_productKeys.append(purchaseProductKey(product.name, product.barcode));
    m_supplier->clear();
    for (const QVariantMap& row : std::as_const(m_suppliers)) {
        const QString name = entryText(row, "company_name");
        m_supplier->addItem(name.isEmpty() ? QStringLiteral("—") : name, core::parseIntLoose(row.value(QStringLiteral("id"))));
    }
    if (!m_suppliers.isEmpty()) {
        // Selects the supplier the page was opened for, else the first. If id 7 was asked for but
        // is not in the list, findData gives -1 and index 0 is chosen.
        const int found = m_openingSupplier ? m_supplier->findData(*m_openingSupplier) : -1;
        m_supplier->setCurrentIndex(found >= 0 ? found : 0);
    }
    m_loading = false;
    m_states->setCurrentIndex(1);
    // Has to follow the change of m_products, because the rows hold positions in that list and old
    // positions could point at other products.
    refreshSuggestions();
    emit loaded();
}

// Rebuilds the suggestion rows from the search text. The text is trimmed and lowered by Turkish
// rules before matching; an empty search is limited to kIdleSuggestions rows, a typed one to
// kSearchSuggestions.
void PurchaseInvoiceEntryPage::refreshSuggestions()
{
    const QString query = core::turkishLower(m_search->text().trimmed());
    m_suggested = filterPurchaseProducts(m_productKeys, query, query.isEmpty() ? kIdleSuggestions : kSearchSuggestions);
    for (QAbstractButton* row : suggestions()) {
        // The old rows are marked and hidden now but deleted later, since this often runs inside
        // the click of one of them: the tap calls addProduct, which clears the search and so comes
        // back here. Deleting at once would destroy the button that is still sending its signal.
        row->setProperty("leaving", true);
        row->hide();
        row->deleteLater();
    }
    QPointer<PurchaseInvoiceEntryPage> self(this);
    for (int index : std::as_const(m_suggested)) {
        auto* row = new EntrySuggestion(m_products.at(index), m_suggestionBox);
        // The row keeps a position in m_products, not a product. Whoever replaces that list must
        // call refreshSuggestions before control returns to the event loop, as both places that
        // load it do.
        connect(row, &QAbstractButton::clicked, this, [self, index] {
            if (self)
                self->addProduct(index);
        });
        m_suggestionColumn->addWidget(row);
    }
}

// Lets the user define a product, then fetches the whole product list again and puts the new
// product on the invoice. A cancelled dialog leaves the page as it was. Nothing starts while the
// form data is still loading, since that load would replace the same lists.
QCoro::Task<> PurchaseInvoiceEntryPage::addNewProductToMobilePurchase()
{
    if (!m_newProduct || !m_services.defineProduct || m_loading)
        co_return;
    QPointer<PurchaseInvoiceEntryPage> self(this);
    auto defining = m_services.defineProduct(this);
    const std::optional<QVariantMap> saved = co_await defining;
    if (!self || !saved || !m_services.products)
        co_return;
    const qint64 id = core::parseIntLoose(saved->value(QStringLiteral("id")));
    auto listing = m_services.products->getAllProducts();
    QList<catalog::ProductRecord> products = co_await listing;
    if (!self)
        co_return;
    m_products = std::move(products);
    m_productKeys.clear();
    for (const catalog::ProductRecord& product : std::as_const(m_products))
        m_productKeys.append(purchaseProductKey(product.name, product.barcode));
    // The new product is found by its id, because addProduct takes a position in the fresh list.
    // If the id is not there, no line is added, though the suggestions are still renewed.
    for (qsizetype i = 0; i < m_products.size(); ++i) {
        if (m_products.at(i).id == id) {
            addProduct(int(i));
            break;
        }
    }
    // Needed even after addProduct: that clears the search, but QLineEdit sends textChanged only
    // if the text really changes, and a product already on the invoice returns before the clear.
    // Without this call the rows could keep positions from the old list.
    refreshSuggestions();
}

// Puts a product on the invoice, with at most one line per product id: adding it again raises the
// quantity of its line. A position outside m_products is ignored.
void PurchaseInvoiceEntryPage::addProduct(int productIndex)
{
    if (productIndex < 0 || productIndex >= m_products.size())
        return;
    const catalog::ProductRecord& product = m_products.at(productIndex);
    for (const std::unique_ptr<PurchaseEntryLineRow>& line : m_lines) {
        if (line->productId == product.id) {
            // No call to refreshTotals is needed here, as setting the text fires textChanged,
            // which the field connected to it when the line was made.
            line->quantity->setText(purchaseQuantityPlusOne(line->quantity->text(), line->wholeUnits));
            return; // the search stays as typed
        }
    }
    auto line = std::make_unique<PurchaseEntryLineRow>();
    line->productId = product.id;
    line->name = product.name;
    // Decides three things for this line: the label of the quantity field, the keyboard hint, and
    // how the typed quantity is read by figures() and by the check on saving.
    line->wholeUnits = catalog::isWholeUnit(product.unitType);
    line->vatRate = double(product.vatRate);
    auto* card = entryCard(m_lineColumn->parentWidget());
    card->setObjectName(QStringLiteral("entryLine"));
    line->card = card;
    auto* top = core::makeRow(8);
    top->addWidget(core::makeLabel(product.name.isEmpty() ? QStringLiteral("—") : product.name, 15, 700, core::colors::headingInk, 0, card), 1);
    auto* bin = new QToolButton(card);
    bin->setIcon(core::KitIcon::named(QStringLiteral("delete")).icon(20, core::colors::error));
    bin->setAutoRaise(true);
    bin->setToolTip(QStringLiteral("Sil"));
    top->addWidget(bin);
    // addLayout belongs to QBoxLayout, not to the QLayout that layout() returns. The cast holds
    // because entryCard gives its cards a vertical box.
    static_cast<QVBoxLayout*>(card->layout())->addLayout(top);
    auto* fields = core::makeRow(8);
    auto* quantityColumn = core::makeColumn(2);
    quantityColumn->addWidget(core::makeLabel(line->wholeUnits ? QStringLiteral("Adet")
                                                                : QStringLiteral("Miktar (") + product.unitType.trimmed() + QLatin1Char(')'),
        12, 600, core::colors::darkInk, 1, card));
    line->quantity = new QLineEdit(QStringLiteral("1"), card);
    line->quantity->setObjectName(QStringLiteral("entryLineQuantity"));
    line->quantity->setInputMethodHints(line->wholeUnits ? Qt::ImhDigitsOnly : Qt::ImhFormattedNumbersOnly);
    line->quantity->setMinimumHeight(40);
    quantityColumn->addWidget(line->quantity);
    fields->addLayout(quantityColumn, 1);
    auto* priceColumn = core::makeColumn(2);
    priceColumn->addWidget(core::makeLabel(QStringLiteral("Alış fiyatı"), 12, 600, core::colors::darkInk, 1, card));
    line->buyPrice = new QLineEdit(purchaseStartPriceText(product.buyPrice), card);
    line->buyPrice->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    line->buyPrice->setMinimumHeight(40);
    priceColumn->addWidget(line->buyPrice);
    fields->addLayout(priceColumn, 1);
    static_cast<QVBoxLayout*>(card->layout())->addLayout(fields);
    line->total = core::makeLabel(QString(), 14, 700, core::colors::darkInk, 1, card);
    line->total->setObjectName(QStringLiteral("entryLineTotal"));
    line->total->setAlignment(Qt::AlignRight);
    card->layout()->addWidget(line->total);
    // The plain pointer stays good while the line is on the invoice: m_lines owns the row through
    // a unique_ptr, so when the container grows the pointers move but the row itself does not.
    PurchaseEntryLineRow* raw = line.get();
    for (QLineEdit* field : { line->quantity, line->buyPrice })
        connect(field, &QLineEdit::textChanged, this, [this] { refreshTotals(); });
    connect(bin, &QAbstractButton::clicked, this, [this, raw] { removeLine(raw); });
    m_lineColumn->addWidget(card);
    // The line must be in m_lines before refreshTotals runs, or its own total would stay blank and
    // the empty note would remain visible.
    m_lines.push_back(std::move(line));
    m_search->clear();
    refreshTotals();
}

// Takes a line off the invoice and works out the sums again. A pointer that is not in m_lines
// changes nothing.
void PurchaseInvoiceEntryPage::removeLine(PurchaseEntryLineRow* line)
{
    for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
        if (it->get() != line)
            continue;
        m_lineColumn->removeWidget(line->card);
        // Deleted later, not at once: the call comes from the click of the bin button, which is a
        // child of this card and still in the middle of its signal.
        line->card->deleteLater();
        // This frees the row that line points to, and it also invalidates the iterator, so the
        // loop has to end right after it.
        m_lines.erase(it);
        break;
    }
    refreshTotals();
}

// One pass over the lines writes each line's total, adds up the invoice and sets the caption of
// the save button. It runs on each edit of a quantity or price and after a line is added or
// removed, and it also decides whether the empty note shows.
void PurchaseInvoiceEntryPage::refreshTotals()
{
    PurchaseSummary summary;
    for (const std::unique_ptr<PurchaseEntryLineRow>& line : m_lines) {
        const PurchaseLineFigures figures = line->figures();
        summary.add(figures);
        line->total->setText(QStringLiteral("Satır: ") + core::formatLira(figures.total()));
    }
    m_noLines->setVisible(m_lines.empty());
    m_save->setText(QStringLiteral("Kaydet · ") + core::formatLira(summary.total));
}

// Offers dates from 1 January 2020 to 365 days after today; with today at 10 March 2025 the last
// is 10 March 2026. Without a date picker the button does nothing, and a cancelled or invalid pick
// keeps the old date.
QCoro::Task<> PurchaseInvoiceEntryPage::pickMobilePurchaseDate()
{
    QPointer<PurchaseInvoiceEntryPage> self(this);
    if (!m_services.datePicker)
        co_return;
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
    m_dateButton->setText(QLocale::c().toString(m_invoiceDate, QStringLiteral("dd/MM/yyyy")));
}

// Checks the supplier and the lines, sends the invoice and closes the page when it is stored. A
// refusal leaves the page open with the entries intact, so the user can correct them and try
// again.
QCoro::Task<> PurchaseInvoiceEntryPage::saveMobilePurchaseInvoice()
{
    QPointer<PurchaseInvoiceEntryPage> self(this);
    // m_saving turns away a second call until the first has its answer, so one invoice is not sent
    // twice by a quick second tap.
    if (m_saving || m_loading)
        co_return;
    // Shared way out for refusals, both those found here and those that come back from the save.
    // It shows the reason and emits saveFinished; the caller must still co_return itself.
    auto refuse = [this](const QString& text) {
        core::showInfoSnackBar(m_scaffold, text, kEntryRed);
        emit saveFinished();
    };
    if (m_suppliers.isEmpty()) {
        refuse(QStringLiteral("Önce tedarikçi eklemelisiniz"));
        co_return;
    }
    const std::optional<qint64> supplierId = selectedSupplierId();
    if (!supplierId) {
        refuse(QStringLiteral("Tedarikçi seçmelisiniz"));
        co_return;
    }
    if (m_lines.empty()) {
        refuse(QStringLiteral("En az bir ürün ekleyin"));
        co_return;
    }
    // All lines are checked and collected before anything is sent, so the first bad line stops the
    // whole invoice and no part of it is stored.
    QList<QVariantMap> lineMaps;
    for (const std::unique_ptr<PurchaseEntryLineRow>& line : m_lines) {
        const QString invalid = QLatin1Char('"') + line->name + QStringLiteral("\" için geçerli adet/fiyat girin");
        const catalog::StockQuantityReading quantity = readPurchaseLineQuantity(line->quantity->text(), line->wholeUnits, invalid);
        if (!quantity.value) {
            // The general message already names the product, so it is shown as it is. Another
            // refusal does not, and gets the name in front: for a product Çay the text becomes
            // "Çay": followed by the reason.
            refuse(quantity.refusal == invalid ? invalid : QLatin1Char('"') + line->name + QStringLiteral("\": ") + quantity.refusal);
            co_return;
        }
        const PurchaseLineFigures figures = line->figures();
        if (figures.buyPrice < 0) {
            refuse(invalid);
            co_return;
        }
        // A typed price that does not read is never booked as 0.
        if (const QString refused = core::amountRefusalOr(line->buyPrice->text(), QString()); !refused.isEmpty()) {
            refuse(QLatin1Char('"') + line->name + QStringLiteral("\": ") + refused);
            co_return;
        }
        lineMaps.append(purchaseLineMap(line->productId, figures));
    }
    // From here on the values are locals of the coroutine. They outlive the wait below even if the
    // page is destroyed, and edits made while it runs do not reach the invoice being sent.
    const QString number = trimmedOrNone(m_number->text());
    const QString paymentType = m_payment->currentData().toString();
    const QDate day = m_invoiceDate;
    // Kept in a named local so that the object lasts until its call has answered; a temporary
    // would be gone at the end of the statement that starts the call.
    SupplierActions actions = supplierActions(m_services);
    m_saving = true;
    m_save->setEnabled(false);
    m_saveSpinner->resize(m_saveSpinner->sizeHint());
    m_save->setContentWidget(m_saveSpinner);
    auto creating = actions.createPurchaseInvoice(*supplierId, day, number, QString(), paymentType, lineMaps);
    const std::optional<qint64> invoiceId = co_await creating;
    if (!self)
        co_return;
    // The button is restored before the answer is looked at, so that each refusal below leaves it
    // ready for another attempt.
    m_saving = false;
    m_save->setEnabled(true);
    m_saveSpinner->hide();
    m_save->setContentWidget(nullptr);
    // The answer has three forms: empty means the user lacks the right, a negative id means the
    // invoice was not stored, and otherwise the page closes with true.
    if (!invoiceId) {
        refuse(core::kNoRightText);
        co_return;
    }
    if (*invoiceId < 0) {
        refuse(QStringLiteral("Fatura kaydedilemedi"));
        co_return;
    }
    closePage(true);
}

// ---- the list ----

MobilePurchasesScreen::MobilePurchasesScreen(SupplierScreenServices services, QVariantMap user, QWidget* parent)
    : core::MobileStackPage(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
{
    auto* body = new QWidget;
    auto* column = core::makeColumn(body, 8);
    column->setContentsMargins(16, 10, 16, 0);
    m_filter = new QComboBox(body);
    m_filter->setObjectName(QStringLiteral("purchaseFilter"));
    for (const QString& label : { QStringLiteral("Tümü"), QStringLiteral("Kasa"), QStringLiteral("Banka"), QStringLiteral("Cari") })
        m_filter->addItem(label);
    m_filter->setMinimumHeight(40);
    // Connected after the labels are added. The first addItem makes index 0 current and would send
    // the signal, and render() would then use m_states and m_list before they exist.
    connect(m_filter, &QComboBox::currentIndexChanged, this, [this] { render(); });
    column->addWidget(m_filter);
    m_states = new QStackedWidget(body);
    // render() picks these pages by number: 0 is the spinner, 1 the cards and 2 the empty page.
    // The order in which they are added here has to match.
    m_states->addWidget(core::centredSpinner(m_states));
    m_list = core::mobileCardList(m_states, [this] { reloadMobilePurchaseInvoices(); });
    m_list->widget()->layout()->setContentsMargins(0, 4, 0, 16);
    m_states->addWidget(m_list);
    m_emptyPage = new QWidget(m_states);
    core::makeColumn(m_emptyPage);
    m_states->addWidget(m_emptyPage);
    column->addWidget(m_states, 1);

    core::MobilePageScaffold::Fields fields;
    fields.title = QStringLiteral("Alış Faturaları");
    fields.body = body;
    if (mayCreate()) {
        m_newAction = new core::HeaderActionButton(core::KitIcon::named(QStringLiteral("add")),
            [this] { openMobilePurchaseForm(); }, QStringLiteral("Yeni Fatura"));
        fields.actions = { m_newAction };
    }
    m_scaffold = new core::MobilePageScaffold(std::move(fields), this);
    m_scaffold->setOnBack([this] { closePage(false); });
    core::makeColumn(this)->addWidget(m_scaffold);
    render();
    reloadMobilePurchaseInvoices();
}

// One rule for the header button, the button of the empty page and openMobilePurchaseForm itself.
// Administrators pass at once; without a hasPermission callback nobody else does.
bool MobilePurchasesScreen::mayCreate() const
{
    return auth::isAdmin(m_user)
        || (m_services.hasPermission && m_services.hasPermission(m_user, kSupplierModule, auth::kPurchaseInvoiceRight));
}

// The filter compares visible labels: "Kasa" keeps the rows for which compactPurchasePaymentLabel
// also says "Kasa". The labels in the box must therefore match that function's wording. The first
// entry, or no selection, gives all rows.
QList<QVariantMap> MobilePurchasesScreen::shownRows() const
{
    const QString filter = m_filter->currentText();
    if (m_filter->currentIndex() <= 0)
        return m_rows;
    QList<QVariantMap> shown;
    for (const QVariantMap& row : m_rows) {
        if (compactPurchasePaymentLabel(row.value(QStringLiteral("payment_type"))) == filter)
            shown.append(row);
    }
    return shown;
}

QList<QWidget*> MobilePurchasesScreen::cards() const
{
    return core::shownMobileCards(m_list, QStringLiteral("purchaseCard"));
}

// Fetches the invoices and shows them, with the spinner up in the meantime. The old m_rows stay
// until the new ones arrive.
QCoro::Task<> MobilePurchasesScreen::reloadMobilePurchaseInvoices()
{
    QPointer<MobilePurchasesScreen> self(this);
    m_loading = true;
    render();
    auto listing = m_services.purchases->listPurchaseInvoices();
    QList<QVariantMap> rows = co_await listing;
    if (!self)
        co_return;
    m_rows = std::move(rows);
    // Must be cleared before render(), which stops at the spinner as long as it is set.
    m_loading = false;
    render();
    emit loaded();
}

// Draws the list anew from m_rows and the filter. A filter change during a load has no visible
// effect at first, but the render after the load reads the filter again and so respects it.
void MobilePurchasesScreen::render()
{
    if (m_loading) {
        m_states->setCurrentIndex(0);
        return;
    }
    core::clearMobileCards(m_list);
    const QList<QVariantMap> shown = shownRows();
    if (shown.isEmpty()) {
        // The empty view is replaced, not reused. Deleting a child widget also takes it out of its
        // parent's layout, so m_emptyPage holds one view at a time.
        delete m_emptyView;
        // Label and action are filled together or not at all; without the right both stay empty
        // and the view leads nowhere.
        std::optional<QString> label;
        std::function<void()> action;
        if (mayCreate()) {
            label = QStringLiteral("Fatura Ekle");
            action = [this] { openMobilePurchaseForm(); };
        }
        m_emptyView = new core::EmptyStateView(QStringLiteral("Alış faturası bulunamadı."),
            core::KitIcon::named(QStringLiteral("receipt")), label, action, m_emptyPage);
        m_emptyPage->layout()->addWidget(m_emptyView);
        m_states->setCurrentIndex(2);
        return;
    }
    QVBoxLayout* column = core::mobileCardColumn(m_list);
    QWidget* content = m_list->widget();
    QPointer<MobilePurchasesScreen> self(this);
    for (const QVariantMap& row : shown) {
        auto* card = new core::DecoratedBox(core::cardDecoration(), content);
        card->setObjectName(QStringLiteral("purchaseCard"));
        card->setContentsMargins(14, 12, 14, 12);
        // The row is captured by value, because the loop variable refers into a local list that is
        // gone by the time somebody taps the card.
        card->setOnTap([self, row] {
            if (self)
                self->openMobilePurchaseInvoiceDetail(row);
        });
        auto* line = core::makeRow(card, 10);
        line->addWidget(core::makeIconBox(core::KitIcon::named(QStringLiteral("receipt")), 20, core::colors::primaryBlue,
                            core::colors::lightBlue, 10, 8, card),
            0, Qt::AlignTop);
        // The number and its tag take the card's whole width above the figures, so a narrow phone
        // never cuts the invoice number short.
        auto* body = core::makeColumn(3);
        auto* titleLine = core::makeRow(6);
        auto* title = core::makeLabel(compactInvoiceTitle(row), 15, 700, core::colors::headingInk, 0, card);
        title->setObjectName(QStringLiteral("purchaseCardTitle"));
        titleLine->addWidget(title);
        auto* tag = new core::DecoratedBox({ kTagGreenFill, 6, {}, 0, {} }, card);
        tag->setContentsMargins(6, 1, 6, 1);
        tag->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        core::makeRow(tag)->addWidget(core::makeLabel(QStringLiteral("Alış fatura"), 11, 600, kTagGreen, 1, tag));
        titleLine->addWidget(tag, 0, Qt::AlignTop);
        titleLine->addStretch(1);
        body->addLayout(titleLine);
        auto* lower = core::makeRow(10);
        auto* texts = core::makeColumn(3);
        const QString supplier = entryText(row, "supplier_name");
        texts->addWidget(core::makeLabel(supplier.isEmpty() ? QStringLiteral("Firmasız") : supplier, 13, 500, core::colors::darkInk, 0, card));
        texts->addWidget(core::makeLabel(purchaseInvoiceDayText(row, QStringLiteral("dd/MM/yyyy")), 12, 400, core::colors::slateText, 1, card));
        lower->addLayout(texts, 1);
        auto* figures = core::makeColumn(3);
        QVariant quantity = row.value(QStringLiteral("total_quantity"));
        // Uses total_quantity when the row has it and falls back to quantity. With total_quantity
        // null and quantity 3 the card reads "Miktar : 3.00"; the decimal point is fixed, since
        // QString::number ignores the locale.
        if (quantity.isNull() || !quantity.isValid())
            quantity = row.value(QStringLiteral("quantity"));
        auto* units = core::makeLabel(QStringLiteral("Miktar : ") + QString::number(core::parseDoubleLoose(quantity), 'f', 2), 12, 500,
            core::colors::slateText, 1, card);
        units->setObjectName(QStringLiteral("purchaseCardQuantity"));
        units->setAlignment(Qt::AlignRight);
        figures->addWidget(units);
        auto* amount = core::makeLabel(QStringLiteral("Tutar : ") + core::formatLira(core::parseDoubleLoose(row.value(QStringLiteral("total_amount")))),
            14, 700, core::colors::headingInk, 1, card);
        amount->setObjectName(QStringLiteral("purchaseCardAmount"));
        amount->setAlignment(Qt::AlignRight);
        figures->addWidget(amount);
        lower->addLayout(figures);
        body->addLayout(lower);
        line->addLayout(body, 1);
        // Inserts in front of the column's last item, which thus stays at the end, while the cards
        // keep the order of the rows.
        column->insertWidget(column->count() - 1, card);
    }
    m_states->setCurrentIndex(1);
}

QCoro::Task<> MobilePurchasesScreen::openMobilePurchaseForm()
{
    QPointer<MobilePurchasesScreen> self(this);
    // Asked again here, so that the rule holds for a direct call as well as for the buttons.
    if (!mayCreate())
        co_return;
    // The wait lasts until the entry page closes. Its result is not read, so the list reloads
    // after the back arrow too. No supplier is passed, so the form starts on the first one.
    auto pushing = core::pushMobilePage(this, new PurchaseInvoiceEntryPage(m_services, m_user, std::nullopt));
    co_await pushing;
    if (!self)
        co_return;
    auto loading = reloadMobilePurchaseInvoices();
    co_await loading;
}

// Takes the invoice by value, so the coroutine has its own copy: the card that was tapped, with
// the row it captured, is removed when the list is drawn again.
QCoro::Task<> MobilePurchasesScreen::openMobilePurchaseInvoiceDetail(QVariantMap invoice)
{
    QPointer<MobilePurchasesScreen> self(this);
    auto pushing = core::pushMobilePage(this, new MobilePurchaseInvoiceDetailScreen(m_services, m_user, std::move(invoice)));
    co_await pushing;
    if (!self)
        co_return;
    auto loading = reloadMobilePurchaseInvoices();
    co_await loading;
}

// ---- the detail ----

MobilePurchaseInvoiceDetailScreen::MobilePurchaseInvoiceDetailScreen(
    SupplierScreenServices services, QVariantMap user, QVariantMap invoice, QWidget* parent)
    : core::MobileStackPage(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_invoice(std::move(invoice))
{
    m_states = new QStackedWidget;
    m_states->addWidget(core::centredSpinner(m_states));
    m_list = core::mobileCardList(m_states, {});
    m_states->addWidget(m_list);
    core::MobilePageScaffold::Fields fields;
    // Title, subtitle and the large figure come from the row the page was given, so they are there
    // before any loading; just the invoice lines are fetched.
    fields.title = compactInvoiceTitle(m_invoice);
    const QString supplier = entryText(m_invoice, "supplier_name");
    fields.subtitle = supplier.isEmpty() ? QStringLiteral("Tedarikçi") : supplier;
    fields.body = m_states;
    auto* figure = core::makeLabel(core::formatLira(core::parseDoubleLoose(m_invoice.value(QStringLiteral("total_amount")))), 28,
        800, Qt::white, 1);
    figure->setAlignment(Qt::AlignHCenter);
    fields.headerView = figure;
    if (mayCreate()) {
        m_deleteAction = new core::HeaderActionButton(core::KitIcon::named(QStringLiteral("delete")),
            [this] { deleteMobilePurchaseInvoice(); }, QStringLiteral("Faturayı Sil"));
        fields.actions = { m_deleteAction };
    }
    m_scaffold = new core::MobilePageScaffold(std::move(fields), this);
    m_scaffold->setOnBack([this] { closePage(false); });
    core::makeColumn(this)->addWidget(m_scaffold);
    render();
    loadMobilePurchaseInvoiceItems();
}

// The same right that allows creating an invoice also governs deleting one: it decides whether the
// header action exists and is checked again in deleteMobilePurchaseInvoice.
bool MobilePurchaseInvoiceDetailScreen::mayCreate() const
{
    return auth::isAdmin(m_user)
        || (m_services.hasPermission && m_services.hasPermission(m_user, kSupplierModule, auth::kPurchaseInvoiceRight));
}

QList<QWidget*> MobilePurchaseInvoiceDetailScreen::lineCards() const
{
    return m_list->widget()->findChildren<QWidget*>(QStringLiteral("purchaseLineCard"), Qt::FindDirectChildrenOnly);
}

// Fetches the invoice lines by the id in the given row. The invoice row itself is not fetched
// again, so its sums stay as they were when the page opened.
QCoro::Task<> MobilePurchaseInvoiceDetailScreen::loadMobilePurchaseInvoiceItems()
{
    QPointer<MobilePurchaseInvoiceDetailScreen> self(this);
    m_loading = true;
    render();
    auto listing = m_services.purchases->listPurchaseInvoiceItems(core::parseIntLoose(m_invoice.value(QStringLiteral("id"))));
    QList<QVariantMap> lines = co_await listing;
    if (!self)
        co_return;
    m_lines = std::move(lines);
    m_loading = false;
    render();
    emit loaded();
}

// Clears and rebuilds the whole column: invoice details, the sums, then one card per line or a
// note when there are none. While loading it just shows the spinner.
void MobilePurchaseInvoiceDetailScreen::render()
{
    if (m_loading) {
        m_states->setCurrentIndex(0);
        return;
    }
    core::clearMobileCards(m_list);
    QVBoxLayout* column = core::mobileCardColumn(m_list);
    QWidget* content = m_list->widget();
    // Places each block before the column's last item, so blocks appear in the order in which they
    // are added and that item remains at the bottom.
    auto add = [column](QWidget* widget) { column->insertWidget(column->count() - 1, widget); };
    auto* info = entryCard(content);
    info->layout()->addWidget(core::makeLabel(QStringLiteral("Fatura Bilgileri"), 15, 700, core::colors::headingInk, 1, info));
    auto infoRow = [info](const QString& label, const QString& value) {
        auto* line = core::makeRow(8);
        line->addWidget(core::makeLabel(label, 13, 500, core::colors::slateText, 1, info));
        auto* shown = core::makeLabel(value, 13, 600, core::colors::darkInk, 0, info);
        shown->setAlignment(Qt::AlignRight);
        line->addWidget(shown, 1);
        static_cast<QVBoxLayout*>(info->layout())->addLayout(line);
    };
    const QString supplier = entryText(m_invoice, "supplier_name");
    infoRow(QStringLiteral("Tedarikçi"), supplier.isEmpty() ? QStringLiteral("—") : supplier);
    infoRow(QStringLiteral("Tarih"), purchaseInvoiceDayText(m_invoice, QStringLiteral("dd/MM/yyyy")));
    infoRow(QStringLiteral("Ödeme"), compactPurchasePaymentLabel(m_invoice.value(QStringLiteral("payment_type"))));
    const QString waybill = entryText(m_invoice, "waybill_number");
    // A waybill number that is missing or blank gets no row at all, unlike the supplier, whose row
    // stays and shows "—".
    if (!waybill.trimmed().isEmpty())
        infoRow(QStringLiteral("İrsaliye"), waybill);
    add(info);
    auto* strip = entryCard(content);
    m_figures = new core::AmountSummaryStrip(
        { { QStringLiteral("Brüt"), core::formatLira(core::parseDoubleLoose(m_invoice.value(QStringLiteral("gross_total")))) },
            { QStringLiteral("İskonto"), core::formatLira(core::parseDoubleLoose(m_invoice.value(QStringLiteral("discount_total")))) },
            { QStringLiteral("KDV"), core::formatLira(core::parseDoubleLoose(m_invoice.value(QStringLiteral("tax_total")))) } },
        false, strip);
    strip->layout()->addWidget(m_figures);
    add(strip);
    add(core::makeLabel(QStringLiteral("Kalemler"), 16, 700, core::colors::headingInk, 1, content));
    if (m_lines.isEmpty()) {
        auto* none = core::makeLabel(QStringLiteral("Kalem bulunamadı"), 14, 500, core::colors::slateText, 1, content);
        none->setAlignment(Qt::AlignHCenter);
        add(none);
    }
    for (const QVariantMap& line : std::as_const(m_lines)) {
        auto* card = new core::DecoratedBox(core::cardDecoration(), content);
        card->setObjectName(QStringLiteral("purchaseLineCard"));
        card->setContentsMargins(14, 10, 14, 10);
        auto* row = core::makeRow(card, 8);
        auto* texts = core::makeColumn(2);
        const QString name = entryText(line, "product_name");
        texts->addWidget(core::makeLabel(name.isEmpty() ? QStringLiteral("—") : name, 14, 700, core::colors::headingInk, 0, card));
        auto* amounts = core::makeLabel(purchaseItemQuantityText(line, true) + QStringLiteral(" · ")
                + core::formatLira(core::parseDoubleLoose(line.value(QStringLiteral("unit_price")))),
            12, 400, core::colors::slateText, 1, card);
        amounts->setObjectName(QStringLiteral("purchaseLineAmounts"));
        texts->addWidget(amounts);
        row->addLayout(texts, 1);
        row->addWidget(core::makeLabel(core::formatLira(core::parseDoubleLoose(line.value(QStringLiteral("line_total")))), 14, 700,
            core::colors::darkInk, 1, card));
        add(card);
    }
    m_states->setCurrentIndex(1);
}

// Asks for confirmation, deletes the invoice and closes the page with true. Each way out while the
// page still exists emits actionFinished, including a missing right, a delete already under way
// and a cancelled dialog.
QCoro::Task<> MobilePurchaseInvoiceDetailScreen::deleteMobilePurchaseInvoice()
{
    QPointer<MobilePurchaseInvoiceDetailScreen> self(this);
    if (!mayCreate() || m_deleting) {
        emit actionFinished();
        co_return;
    }
    auto waiting = core::openDialogAndWait(new SupplierConfirmDialog(QStringLiteral("Alış Faturasını Sil"),
        QStringLiteral("Bu faturayı silmek istediğinize emin misiniz?\n\nStok girişi geri alınır. Cari faturalarda tedarikçi borcu düşülür."),
        QStringLiteral("Vazgeç"), QStringLiteral("Sil"), this));
    const bool confirmed = co_await waiting;
    if (!self)
        co_return;
    if (!confirmed) {
        emit actionFinished();
        co_return;
    }
    const qint64 id = core::parseIntLoose(m_invoice.value(QStringLiteral("id")));
    SupplierActions actions = supplierActions(m_services);
    m_deleting = true;
    auto deleting = actions.deletePurchaseInvoice(id);
    // Two layers of optional: an empty outer one means the user lacks the right, an outer one
    // holding an empty inner means the invoice was deleted, and an inner text is the reason for a
    // refusal. The next line folds the first and last case into one refusal.
    const std::optional<std::optional<QString>> answer = co_await deleting;
    const std::optional<QString> refusal = answer ? *answer : std::optional<QString>(core::kNoRightText);
    if (!self)
        co_return;
    m_deleting = false;
    if (refusal) {
        core::showInfoSnackBar(m_scaffold, *refusal, kEntryRed);
        emit actionFinished();
        co_return;
    }
    // Emitted before closePage, so listeners hear of the result while the page is still open.
    // Nothing touches the page after it is closed.
    emit actionFinished();
    closePage(true);
}

// Wraps the list in a page stack as its first page; the entry and detail pages are pushed from
// there. The list is made without a parent and handed to the stack.
QWidget* makeMobilePurchasesModule(SupplierScreenServices services, const QVariantMap& user, QWidget* parent)
{
    return new core::MobilePageStack(new MobilePurchasesScreen(std::move(services), user), parent);
}

} // namespace tarvo::accounts::ui
