/*
 * Adds a product from barcode, name, category and price on one form. Submitting a barcode asks the
 * product store first and the name lookup second, then fills in the name and moves the focus to
 * the field to type in next. Saving checks the fields, asks the store again whether the barcode is
 * taken, inserts the row, caches the barcode with its name and empties the form. Both flows are
 * coroutines, so after each wait they check that the page still exists, and a counter tells the
 * newest lookup from older ones.
 */
#include "catalog/ui/quick_product_add_screen.h"

#include "catalog/barcode.h"
#include "catalog/category_service.h"
#include "catalog/open_food_facts_lookup.h"
#include "catalog/product_store.h"
#include "catalog/quick_add_product.h"
#include "catalog/ui/form_labels.h"
#include "core/amount_input.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/snack_bar.h"
#include "devices/barcode_scanner_service.h"
#include "platform/log.h"

#include <QComboBox>
#include <QCoroFuture>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace tarvo::catalog {

using ui::errorLabel;
using ui::plainLabel;
using ui::showError;

// Fills the category box last, once the box and its signal handler exist. The three services are
// kept as references, so they must outlive the page.
QuickProductAddScreen::QuickProductAddScreen(ProductStore& products, OpenFoodFactsLookup& lookup,
    CategoryService& categories, QWidget* parent)
    : QWidget(parent)
    , m_products(products)
    , m_lookup(lookup)
    , m_categories(categories)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    QLabel* title = plainLabel(QStringLiteral("Hızlı Ürün Ekleme"), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);
    title->setContentsMargins(16, 12, 16, 12);
    outer->addWidget(title);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);

    auto* holder = new QWidget(scroll);
    auto* centring = new QHBoxLayout(holder);
    auto* card = new QFrame(holder);
    card->setFrameShape(QFrame::StyledPanel);
    card->setMaximumWidth(560);
    // The card takes the width up to 560 pixels; the stretches on both sides share what is left
    // and keep it centred.
    centring->addStretch();
    centring->addWidget(card, 1);
    centring->addStretch();
    scroll->setWidget(holder);

    auto* form = new QVBoxLayout(card);
    form->setSpacing(8);

    QLabel* heading = plainLabel(QStringLiteral("Barkod Okut"), card);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    form->addWidget(heading);
    form->addWidget(plainLabel(QStringLiteral("Barkodu okutup Enter'a basın. Ürün adı önce yerel önbellekten, sonra "
                                              "Open Food Facts'ten aranır."),
        card));

    form->addWidget(plainLabel(QStringLiteral("Barkod"), card));
    auto* barcodeRow = new QHBoxLayout;
    m_barcode = new QLineEdit(card);
    devices::BarcodeScannerService::markBarcodeEntryField(m_barcode);
    m_barcode->setObjectName(QStringLiteral("quickAddBarcode"));
    m_barcode->setPlaceholderText(QStringLiteral("8690632007898"));
    m_barcode->setInputMethodHints(Qt::ImhDigitsOnly);
    barcodeRow->addWidget(m_barcode, 1);
    m_search = new QToolButton(card);
    m_search->setText(QStringLiteral("Ara"));
    m_search->setToolTip(QStringLiteral("Ara"));
    barcodeRow->addWidget(m_search);
    // The spinner and the search button take turns at the end of the row: setSearching() shows one
    // and hides the other.
    m_searchSpinner = new core::BusySpinner(18, 2, core::colors::warning, card);
    m_searchSpinner->hide();
    barcodeRow->addWidget(m_searchSpinner);
    form->addLayout(barcodeRow);
    m_status = plainLabel(QString(), card);
    m_status->setObjectName(QStringLiteral("quickAddStatus"));
    m_status->hide();
    form->addWidget(m_status);

    form->addWidget(plainLabel(QStringLiteral("Ürün Adı *"), card));
    m_name = new QLineEdit(card);
    m_name->setObjectName(QStringLiteral("quickAddName"));
    form->addWidget(m_name);
    m_nameError = errorLabel(card);
    form->addWidget(m_nameError);

    form->addWidget(plainLabel(QStringLiteral("Kategori *"), card));
    m_categoryBox = new QComboBox(card);
    form->addWidget(m_categoryBox);

    form->addWidget(plainLabel(QStringLiteral("Satış Fiyatı (₺) *"), card));
    m_price = new QLineEdit(card);
    m_price->setObjectName(QStringLiteral("quickAddPrice"));
    m_price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Takes digits, one point and up to two decimals: "12.50" can be typed, a comma or the last
    // digit of "12.505" can't. An empty field passes too, so Enter still reaches
    // saveQuickProduct() and the missing price is reported.
    m_price->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral(R"(\d*\.?\d{0,2})")), m_price));
    form->addWidget(m_price);
    m_priceError = errorLabel(card);
    form->addWidget(m_priceError);

    m_save = new QPushButton(QStringLiteral("Kaydet"), card);
    m_save->setDefault(false);
    form->addWidget(m_save);
    m_clear = new QPushButton(QStringLiteral("Formu Temizle"), card);
    form->addWidget(m_clear);
    form->addStretch();

    // The lambdas start the flows without waiting; each flow guards itself against a closed page.
    connect(m_barcode, &QLineEdit::returnPressed, this, [this] { lookupQuickProductBarcode(m_barcode->text()); });
    connect(m_search, &QToolButton::clicked, this, [this] { lookupQuickProductBarcode(m_barcode->text()); });
    connect(m_name, &QLineEdit::returnPressed, this, [this] { m_price->setFocus(); });
    connect(m_price, &QLineEdit::returnPressed, this, [this] { saveQuickProduct(); });
    connect(m_save, &QPushButton::clicked, this, [this] { saveQuickProduct(); });
    connect(m_clear, &QPushButton::clicked, this, [this] { resetForm(); });
    connect(m_categoryBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 means that nothing is selected; m_category then keeps its last value instead of
        // becoming empty.
        if (index >= 0)
            m_category = m_categoryBox->itemText(index);
    });
    // The categories may change while the page is open; the refill keeps the one already chosen.
    connect(&m_categories, &CategoryService::categoriesChanged, this, [this] { fillCategories(); });
    fillCategories();
}

// Focuses the barcode field the first time the page is shown; later shows leave the focus alone.
void QuickProductAddScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    QPointer self(this);
    // A zero timer fires from the event loop, after this show event has been handled.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_barcode->setFocus();
    });
}

// Rebuilds the box around m_category, which is the value that gets saved; the box only displays
// it.
void QuickProductAddScreen::fillCategories()
{
    QStringList names = m_categories.allCategoryNames();
    // A chosen category that the service doesn't list is put in front, so indexOf() below finds it
    // and the selection isn't lost.
    if (!names.contains(m_category))
        names.prepend(m_category);
    // Without the blocker the refill would change the choice: with "A" and "B" in the list and "B"
    // chosen, adding items to the emptied box selects index 0, the handler would set m_category to
    // "A", and "B" would be gone.
    const QSignalBlocker blocker(m_categoryBox);
    m_categoryBox->clear();
    m_categoryBox->addItems(names);
    m_categoryBox->setCurrentIndex(int(names.indexOf(m_category)));
}

void QuickProductAddScreen::setCategory(const QString& category)
{
    m_category = category;
    fillCategories();
}

// An empty text hides the label, so it takes no room in the form.
void QuickProductAddScreen::setStatus(const QString& status)
{
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
}

// Hiding the button doesn't stop Enter in the barcode field from starting another lookup;
// m_lookupGeneration decides which one counts.
void QuickProductAddScreen::setSearching(bool searching)
{
    m_searching = searching;
    m_search->setVisible(!searching);
    m_searchSpinner->setVisible(searching);
}

// Disabling the save button leaves one way in, Enter in the price field, which saveQuickProduct()
// closes by testing m_saving. The clear button is locked too, so the form isn't emptied in the
// middle of a save.
void QuickProductAddScreen::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setEnabled(!saving);
    m_save->setText(saving ? QStringLiteral("Kaydediliyor...") : QStringLiteral("Kaydet"));
    m_clear->setEnabled(!saving);
}

// Checks both fields before returning, so two mistakes show together, and clears the error of a
// field that is now right. The barcode isn't required: a product without one can be saved.
bool QuickProductAddScreen::validateForm()
{
    bool valid = true;
    if (m_name->text().trimmed().isEmpty()) {
        showError(m_nameError, QStringLiteral("Ürün adı zorunludur"));
        valid = false;
    } else {
        showError(m_nameError, QString());
    }
    const QString price = m_price->text().trimmed();
    const bool number = core::readDecimalText(price).has_value();
    if (price.isEmpty()) {
        showError(m_priceError, QStringLiteral("Fiyat zorunludur"));
        valid = false;
    } else if (!number) {
        showError(m_priceError, core::amountRefusalOr(price, QStringLiteral("Geçerli bir fiyat girin")));
        valid = false;
    } else {
        showError(m_priceError, QString());
    }
    return valid;
}

// A lookup still running isn't cancelled. Its answer no longer matches the emptied barcode field,
// so it only ends the searching state and clears the status.
void QuickProductAddScreen::resetForm()
{
    m_barcode->clear();
    m_name->clear();
    m_price->clear();
    showError(m_nameError, QString());
    showError(m_priceError, QString());
    setCategory(kDefaultCategory);
    setStatus(QString());
    m_barcode->setFocus();
}

QCoro::Task<> QuickProductAddScreen::lookupQuickProductBarcode(QString text)
{
    const QString code = normalizeBarcode(text);
    // Nothing to look up: the status and a lookup already running stay as they are.
    if (code.isEmpty())
        co_return;
    QPointer self(this);
    // Makes this the newest lookup. If code A starts as 1 and code B as 2, the answer for A finds
    // the counter at 2 and leaves the spinner and status to B.
    const quint64 generation = ++m_lookupGeneration;
    setSearching(true);
    setStatus(QStringLiteral("Aranıyor..."));

    // A late answer belongs to its own code: it applies only while the field still holds that code,
    // and only the newest lookup may end the searching state.
    const auto current = [self, code, generation] {
        return self && self->m_lookupGeneration == generation && normalizeBarcode(self->m_barcode->text()) == code;
    };
    const auto finish = [self, generation] {
        if (self && self->m_lookupGeneration == generation)
            self->setSearching(false);
    };

    try {
        // The store comes first, so a barcode that is already registered never reaches the name
        // lookup.
        auto finding = m_products.findProductByBarcode(code);
        const std::optional<ProductRecord> existing = co_await finding;
        if (!self)
            co_return;
        if (existing) {
            finish();
            // The field was edited during the wait, so the answer is dropped. The status is
            // cleared only if no newer lookup has started, since otherwise the text belongs to
            // that one.
            if (!current()) {
                if (self->m_lookupGeneration == generation)
                    self->setStatus(QString());
                co_return;
            }
            self->setStatus(QStringLiteral("Bu barkod zaten kayıtlı"));
            core::showColoredSnackBar(self, QStringLiteral("Bu ürün zaten kayıtlı: ") + existing->name, core::colors::warning);
            self->m_name->setFocus();
            co_return;
        }

        auto asking = self->m_lookup.lookupProductName(code);
        const QuickLookupResult found = co_await asking;
        if (!self)
            co_return;
        // Must come before the test below: even an answer that is dropped has to bring the search
        // button back.
        finish();
        if (!current()) {
            if (self->m_lookupGeneration == generation)
                self->setStatus(QString());
            co_return;
        }
        // A hit without a usable name counts as not found, because the name is all this form takes
        // from it.
        if (found.found && found.name && !found.name->isEmpty()) {
            self->m_name->setText(*found.name);
            self->setStatus(found.fromLocal ? QStringLiteral("Önbellekten bulundu") : QStringLiteral("Open Food Facts'ten bulundu"));
            self->m_price->setFocus();
        } else {
            // Removes a name left from an earlier barcode, which could otherwise be saved under
            // this one.
            self->m_name->clear();
            self->setStatus(QStringLiteral("Bulunamadı — elle girin"));
            self->m_name->setFocus();
        }
    } catch (...) {
        const QString error = platform::currentExceptionText();
        if (!self)
            co_return;
        finish();
        // The failure of an outdated lookup isn't shown, as the user has moved on to another code.
        if (!current())
            co_return;
        self->setStatus(QStringLiteral("Arama başarısız"));
        core::showColoredSnackBar(self, QStringLiteral("Barkod araması sırasında hata: ") + error, core::colors::error);
        self->m_name->setFocus();
    }
}

// Any failure, including a refused insert, ends in the catch block with the form still filled in,
// so the user can try again; only a completed save empties it.
QCoro::Task<> QuickProductAddScreen::saveQuickProduct()
{
    // m_saving is set before the first wait, so a second Enter during the save returns here.
    if (m_saving || !validateForm())
        co_return;
    QPointer self(this);
    // The values are copied before the first wait, so the check, the insert and the cache all work
    // with the same ones.
    const QString code = normalizeBarcode(m_barcode->text());
    const QString name = m_name->text().trimmed();
    const double price = core::readDecimalText(m_price->text()).value_or(0);
    const QString category = m_category;
    setSaving(true);

    try {
        if (!code.isEmpty()) {
            // The barcode is checked again because the user can save without a lookup, or after
            // editing the field since the last one.
            auto finding = m_products.findProductByBarcode(code);
            const std::optional<ProductRecord> existing = co_await finding;
            if (!self)
                co_return;
            if (existing) {
                core::showColoredSnackBar(self, QStringLiteral("Bu barkod zaten kayıtlı"), core::colors::warning,
                    core::kLongSnackBarMs);
                // This return skips the release at the end of the method, so the buttons are
                // unlocked here.
                self->setSaving(false);
                co_return;
            }
        }

        auto inserting = self->m_products.insertProduct(quickAddProductRow(code, name, category, price));
        const qint64 id = co_await inserting;
        if (!self)
            co_return;
        // An id below 1 means that no row was written; throwing sends it down the same path as an
        // error from the store.
        if (id < 1)
            throw std::runtime_error("Ürün veritabanına yazılamadı");

        // Runs after the insert, so a product that wasn't stored leaves nothing in the cache.
        if (!code.isEmpty()) {
            auto caching = self->m_lookup.cacheManualBarcode(code, category, name);
            co_await caching;
            if (!self)
                co_return;
        }
        core::showColoredSnackBar(self, QStringLiteral("Ürün kaydedildi"), core::colors::success);
        self->resetForm();
    } catch (...) {
        const QString error = platform::currentExceptionText();
        if (!self)
            co_return;
        core::showColoredSnackBar(self, QStringLiteral("Kayıt hatası: ") + error, core::colors::error, core::kLongSnackBarMs);
    }
    // Reached after success and after failure alike.
    if (self)
        self->setSaving(false);
}

} // namespace tarvo::catalog
