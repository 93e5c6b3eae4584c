/*
 * Builds and runs the phone page that adds or edits one product. m_form holds the working values:
 * readFields copies the widgets into it, fillFields copies it back, and refreshState sets
 * visibility and enabled states from it and the flags. The constructor shows a spinner and starts
 * loadProductForm, which fills m_form before buildFields creates the input widgets from it.
 * Lookup, photo choice, save and delete are coroutines that may outlive the page, so they hold a
 * QPointer and test it after waiting, before touching members. A stored or deleted product leaves
 * through finish, whose closedWith signal carries the row to openProductFormPage's caller.
 */
#include "catalog/ui/product_form_screen.h"

#include "auth/permissions.h"
#include "catalog/barcode.h"
#include "catalog/category_service.h"
#include "catalog/product_store.h"
#include "catalog/sample_product_archive.h"
#include "catalog/stock_quantity.h"
#include "catalog/ui/editor_dialog_parts.h"
#include "catalog/ui/product_thumbnail.h"
#include "core/kit_colors.h"
#include "core/refusals.h"
#include "core/theme_data.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/snack_bar.h"
#include "devices/barcode_scanner_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoroFuture>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

namespace tarvo::catalog::ui {

namespace {

const QColor kNoteFill(0xFF, 0xF3, 0xE0);
const QColor kNoteInk(0xE6, 0x51, 0x00);
const QString kAddFailed = QStringLiteral("Ürün eklenemedi");
const QString kUpdateFailed = QStringLiteral("Ürün güncellenemedi");
const QString kDeleteFailed = QStringLiteral("Ürün silinemedi");

// Captions and notes wrap: a long branch name must not make the form wider than a phone.
QLabel* caption(const QString& text, QWidget* parent)
{
    QLabel* label = core::makePlainLabel(text, 13, 600, core::colors::darkInk, parent);
    label->setWordWrap(true);
    return label;
}

// Stacks a caption over a line edit and returns the edit. The caption is a separate label, so its
// text is also set as the edit's accessible name; without that a screen reader would meet an
// unnamed field.
QLineEdit* formField(QVBoxLayout* into, const QString& label, QWidget* parent)
{
    into->addWidget(caption(label, parent));
    auto* field = new QLineEdit(parent);
    field->setAccessibleName(label);
    field->setMinimumHeight(42);
    into->addWidget(field);
    return field;
}

// Starts hidden and empty; setError shows it once there is a message.
QLabel* fieldError(QVBoxLayout* into, QWidget* parent)
{
    auto* label = core::makePlainLabel(QString(), 12, 500, core::colors::errorBanner, parent);
    label->setVisible(false);
    into->addWidget(label);
    return label;
}

QComboBox* formChoice(QVBoxLayout* into, const QString& label, QWidget* parent)
{
    into->addWidget(caption(label, parent));
    auto* box = new QComboBox(parent);
    box->setAccessibleName(label);
    box->setMinimumHeight(42);
    into->addWidget(box);
    return box;
}

// Adds a card to the given layout and returns the column inside it, ready for formField and
// formChoice. The optional card pointer is for a caller that must reach the card itself, as the
// branch price block does.
QVBoxLayout* formCard(QVBoxLayout* into, QWidget* parent, QWidget** card = nullptr)
{
    auto* box = new core::DecoratedBox(core::cardDecoration(), parent);
    box->setContentsMargins(14, 12, 14, 14);
    into->addWidget(box);
    if (card)
        *card = box;
    return core::makeColumn(box, 6);
}

// An empty text hides the label, so passing a field's empty error also clears the message of an
// earlier attempt.
void setError(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

// The percent sign stands in front, as Turkish writes it: 20 gives "%20".
QString vatText(int rate) { return QStringLiteral("%") + QString::number(rate); }

} // namespace

// A product row means editing, none means adding. The input widgets are not made here: m_content
// stays empty behind the spinner until loadProductForm knows the mode, the VAT choices and the
// branches.
ProductFormScreen::ProductFormScreen(
    PhoneCatalogServices services, std::optional<QVariantMap> product, QVariantMap user, QWidget* parent)
    : core::MobileStackPage(parent)
    , m_services(std::move(services))
    , m_row(std::move(product))
    , m_user(std::move(user))
{
    m_barcodeTimer.setObjectName(QString::fromLatin1(kBarcodeTimerName));
    // The timer is a member and also a child, which lets findChild reach it by its name. Members
    // are destroyed before the QObject base deletes its children, and the timer leaves the child
    // list as it goes, so it is not deleted twice.
    m_barcodeTimer.setParent(this);
    m_barcodeTimer.setSingleShot(true);
    m_barcodeTimer.setInterval(kBarcodeDelayMs);
    connect(&m_barcodeTimer, &QTimer::timeout, this, [this] { lookupProductFormBarcode(m_form.barcode); });

    m_states = new QStackedWidget;
    // Index 0 is the spinner and index 1 the scrolling form; loadProductForm switches between them
    // by number, so the order of these two addWidget calls matters.
    m_states->addWidget(core::centredSpinner(m_states));
    auto* scroll = new QScrollArea(m_states);
    // Lets the content follow the width of the viewport, so that long captions wrap instead of
    // scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_content = new QWidget(scroll);
    scroll->setWidget(m_content);
    m_states->addWidget(scroll);

    core::MobilePageScaffold::Fields fields;
    fields.title = m_row ? QStringLiteral("Ürün Düzenle") : QStringLiteral("Ürün Ekle");
    fields.body = m_states;
    // m_delete stays null for a new product or a user without the right, so other code tests the
    // pointer first. The right is asked for again through mayWrite when the deletion is confirmed.
    if (m_row && userMay(product_rights::kDelete)) {
        m_delete = new core::HeaderActionButton(
            core::KitIcon::named(QStringLiteral("delete")), [this] { deleteProductFromForm(); }, QStringLiteral("Sil"));
        m_delete->setVisible(false); // until the catalogue lock is known
        fields.actions = { m_delete };
    }
    m_scaffold = new core::MobilePageScaffold(std::move(fields), this);
    // Closing this way emits no closedWith, which is how the caller of openProductFormPage ends up
    // with no row.
    m_scaffold->setOnBack([this] { closePage(false); });
    core::makeColumn(this)->addWidget(m_scaffold);

    connect(m_services.product.categories, &CategoryService::categoriesChanged, this, [this] {
        if (!m_loading)
            fillFields();
    });
    // A QCoro task starts at once and runs on after its handle is dropped. If nothing on the way
    // suspends, loaded() has already been emitted when the constructor returns, so a caller should
    // look at isLoading() before waiting for the signal.
    loadProductForm();
}

// Waiting coroutines are not cancelled here; their QPointer turns null with the page and they
// return at their next check.
ProductFormScreen::~ProductFormScreen() { m_barcodeTimer.stop(); }

// Admins pass without the callback. For other users a missing hasPermission counts as no.
bool ProductFormScreen::userMay(const QString& key) const
{
    return auth::isAdmin(m_user)
        || (m_services.hasPermission && m_services.hasPermission(m_user, product_rights::kModule, key));
}

QString ProductFormScreen::barcodeStatus() const { return m_status; }

// Gathers what the form depends on, one wait after another, into locals, and touches m_form and
// the widgets at the end. If the page goes away during a wait, the coroutine returns without
// emitting loaded().
QCoro::Task<> ProductFormScreen::loadProductForm()
{
    QPointer<ProductFormScreen> self(this);
    // A reference into a member of the page: it may be used after a wait only once self has been
    // checked.
    const ProductDialogServices& product = m_services.product;
    // The profile is awaited before operationMode is asked below. Both callbacks are optional, and
    // without operationMode the form is a retail one.
    if (m_services.loadBusinessProfile) {
        auto loadingProfile = m_services.loadBusinessProfile();
        co_await loadingProfile;
        if (!self)
            co_return;
    }
    const core::BusinessOperationMode mode
        = product.operationMode ? product.operationMode() : core::BusinessOperationMode::retail;
    auto checking = readCatalogEditRight(m_services.catalogEdit);
    const bool editable = co_await checking;
    if (!self)
        co_return;
    if (!product.categories->isLoaded()) {
        auto loadingCategories = product.categories->ensureCategoriesLoaded();
        co_await loadingCategories;
        if (!self)
            co_return;
    }
    QList<ProductDialogBranch> branches;
    if (product.listBranches) {
        auto listing = product.listBranches();
        branches = co_await listing;
        if (!self)
            co_return;
    }
    QList<BranchProductPrice> prices;
    // A new product has no stored prices to show, and without a branch to price there is no field
    // for them, so the read is skipped in both cases.
    if (m_row && branchesForPricing(branches).size() > 0) {
        auto reading = product.products->getBranchProductPrices();
        prices = co_await reading;
        if (!self)
            co_return;
    }
    // Must come before buildFields, which reads the mode, the VAT choices and the branches from
    // m_form to decide which widgets exist.
    m_form = m_row ? phoneProductFormFromRow(*m_row, mode, product.categories->allCategoryNames(), branches, prices)
                   : newPhoneProductForm(mode, branches);
    m_editable = editable;
    // Cleared before fillFields, because the refreshState at its end reads m_loading: left true,
    // it would keep Save disabled and the delete button hidden.
    m_loading = false;
    buildFields();
    fillFields();
    m_states->setCurrentIndex(1);
    emit loaded();
}

// Runs once, from loadProductForm; a second call would add a second set of widgets to the column.
// m_typeField, m_typeBox and m_branchCard stay null when the form has no use for them, so code
// that uses the type widgets tests them first.
void ProductFormScreen::buildFields()
{
    auto* column = core::makeColumn(m_content, 12);
    column->setContentsMargins(16, 12, 16, 16);

    m_note = core::makePlainLabel(kCentralNote, 13, 500, kNoteInk, m_content);
    m_note->setWordWrap(true);
    // A label does not paint its own background by default; without this the Window colour set
    // below would not show.
    m_note->setAutoFillBackground(true);
    QPalette notePalette = m_note->palette();
    notePalette.setColor(QPalette::Window, kNoteFill);
    m_note->setPalette(notePalette);
    m_note->setContentsMargins(12, 10, 12, 10);
    column->addWidget(m_note);

    // The picture with its two buttons.
    auto* picture = core::makeRow(12);
    ProductThumbnail::Look look;
    look.size = 120;
    look.cornerRadius = 12;
    m_thumbnail = new ProductThumbnail(m_services.product.products->images(), look, m_content);
    picture->addWidget(m_thumbnail);
    auto* pictureButtons = core::makeColumn(8);
    const core::KitButtonStyle outline = core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue);
    m_photo = new core::KitButton(QStringLiteral("Fotoğraf"), outline, core::KitIcon::named(QStringLiteral("add_photo")), m_content);
    m_removePhoto = new core::KitButton(QStringLiteral("Sil"), core::KitButtonStyle::outlined(core::colors::error, core::colors::error),
        core::KitIcon::named(QStringLiteral("delete")), m_content);
    m_removePhoto->setObjectName(QStringLiteral("removePhoto"));
    pictureButtons->addStretch(1);
    pictureButtons->addWidget(m_photo);
    pictureButtons->addWidget(m_removePhoto);
    pictureButtons->addStretch(1);
    picture->addLayout(pictureButtons);
    picture->addStretch(1);
    column->addLayout(picture);
    connect(m_photo, &QAbstractButton::clicked, this, [this] { pickProductFormImage(); });
    connect(m_removePhoto, &QAbstractButton::clicked, this, [this] {
        // Drops a freshly picked file and marks the stored picture as removed. Nothing is deleted
        // yet: the mark travels with the next save as image.removed, and picking another photo
        // before that takes it back.
        m_form.pickedImage.reset();
        m_form.imageRemoved = true;
        refreshState();
    });

    QVBoxLayout* main = formCard(column, m_content);
    m_barcode = formField(main, QStringLiteral("Barkod"), m_content);
    devices::BarcodeScannerService::markBarcodeEntryField(m_barcode);
    auto* statusLine = core::makeRow(6);
    m_barcodeStatus = core::makePlainLabel(QString(), 12, 500, core::colors::slateText, m_content);
    m_barcodeStatus->setObjectName(QStringLiteral("barcodeStatus"));
    m_barcodeSpinner = new core::BusySpinner(14, 2, core::colors::primaryBlue, m_content);
    m_barcodeSpinner->setVisible(false);
    statusLine->addWidget(m_barcodeStatus, 1);
    statusLine->addWidget(m_barcodeSpinner);
    main->addLayout(statusLine);
    m_name = formField(main, QStringLiteral("Ürün adı *"), m_content);
    m_nameError = fieldError(main, m_content);
    // Restaurant mode shows the type as fixed text and mixed mode offers a choice. In any other
    // mode there is no type widget, and readFields leaves m_form.productType as it was.
    if (m_form.mode == core::BusinessOperationMode::restaurant) {
        m_typeField = formField(main, QStringLiteral("Ürün tipi"), m_content);
        m_typeField->setReadOnly(true);
    } else if (m_form.mode == core::BusinessOperationMode::mixed) {
        m_typeBox = formChoice(main, QStringLiteral("Ürün tipi"), m_content);
        // The item data holds the stored key and the text is what the user sees. fillFields
        // searches by data and readFields takes the data back, so the Turkish caption can change
        // without touching stored values.
        m_typeBox->addItem(QStringLiteral("Perakende"), QStringLiteral("retail"));
        m_typeBox->addItem(QStringLiteral("Restoran"), QStringLiteral("restaurant"));
    }
    m_category = formChoice(main, QStringLiteral("Kategori"), m_content);
    m_unit = formChoice(main, QStringLiteral("Birim"), m_content);
    m_unit->addItems(productUnits());
    m_vat = formChoice(main, QStringLiteral("KDV %"), m_content);
    // The number goes along as item data, so nobody has to parse "%20" back into 20.
    for (int rate : std::as_const(m_form.vatChoices))
        m_vat->addItem(vatText(rate), rate);

    QVBoxLayout* prices = formCard(column, m_content);
    m_buyPrice = formField(prices, QStringLiteral("Alış fiyatı"), m_content);
    m_buyPrice->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_price = formField(prices, QStringLiteral("Satış fiyatı *"), m_content);
    m_price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_priceError = fieldError(prices, m_content);
    m_tracked = new QCheckBox(QStringLiteral("Stok takibi"), m_content);
    prices->addWidget(m_tracked);
    // A widget of its own, so that refreshState can hide the stock field, its error and the
    // critical level together when tracking is off.
    m_stockBlock = new QWidget(m_content);
    auto* stockColumn = core::makeColumn(m_stockBlock, 6);
    // The lower bound of zero digits lets the user empty the field. The critical stock field uses
    // this validator directly, and the stock field borrows its pattern for whole units.
    const auto* digits = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kPhoneStockDigits)), m_stockBlock);
    m_stock = formField(stockColumn, QStringLiteral("Stok"), m_stockBlock);
    // A product kept by weight or volume takes its stock with up to three decimals; pieces stay whole.
    auto* stockRule = new QRegularExpressionValidator(digits->regularExpression(), m_stock);
    m_stock->setValidator(stockRule);
    m_stock->setInputMethodHints(Qt::ImhDigitsOnly);
    // Swaps the pattern whenever the unit changes. A whole unit takes 7 but not 7,5; other units
    // take 7,125 or 7.125, and a fourth decimal is refused. The lambda does not look at m_filling,
    // so it also runs while fillFields sets the unit. The whole-number pattern is copied into it,
    // and using m_stock as context ends the connection together with the field.
    const auto followUnit = [stockRule, whole = digits->regularExpression()](const QString& unit) {
        stockRule->setRegularExpression(isWholeUnit(unit)
                ? whole
                : QRegularExpression(QStringLiteral("[0-9]{0,%1}([.,][0-9]{0,3})?").arg(kPhoneStockDigits)));
    };
    connect(m_unit, &QComboBox::currentTextChanged, m_stock, followUnit);
    m_stockError = fieldError(stockColumn, m_stockBlock);
    m_critical = formField(stockColumn, QStringLiteral("Kritik stok"), m_stockBlock);
    m_critical->setValidator(digits);
    m_critical->setInputMethodHints(Qt::ImhDigitsOnly);
    prices->addWidget(m_stockBlock);

    if (!m_form.branches.isEmpty()) {
        QVBoxLayout* branches = formCard(column, m_content, &m_branchCard);
        m_branchCard->setObjectName(QStringLiteral("branchPriceCard"));
        branches->addWidget(core::makePlainLabel(QStringLiteral("Şubeye Özel Fiyatlar"), 15, 700, core::colors::headingInk, m_content));
        QLabel* hint = core::makePlainLabel(
            QStringLiteral("Boş bırakılırsa merkez fiyatı kullanılır."), 12, 400, core::colors::slateText, m_content);
        hint->setWordWrap(true);
        branches->addWidget(hint);
        // Fields are appended in the order of m_form.branches. fillFields and readFields pair them
        // with branchPriceTexts by index alone, so both lists must keep that order.
        for (const ProductDialogBranch& branch : std::as_const(m_form.branches)) {
            QLineEdit* field = formField(branches, branch.name + QStringLiteral(" fiyatı (₺)"), m_content);
            field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            m_branchFields.append(field);
        }
    }

    core::KitButtonStyle saveStyle = core::KitButtonStyle::filled(core::colors::primaryBlue);
    saveStyle.minHeight = 50;
    m_save = new core::KitButton(QStringLiteral("Kaydet"), saveStyle, {}, m_content);
    // A child of the button outside any layout, which is why refreshState has to place it by hand.
    m_saveSpinner = new core::BusySpinner(20, 2.5, Qt::white, m_save);
    m_saveSpinner->setVisible(false);
    column->addWidget(m_save);
    column->addStretch(1);

    connect(m_save, &QAbstractButton::clicked, this, [this] { saveProductForm(); });
    // The m_filling test tells typing from fillFields: without it, opening a stored product would
    // start a lookup of its own barcode.
    connect(m_barcode, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_filling)
            return;
        m_form.barcode = text;
        // start() on a running timer begins the delay anew, so a lookup waits for a pause. With
        // the 450 ms delay, keys at 0, 200 and 400 ms lead to a single lookup at 850 ms.
        m_barcodeTimer.start();
    });
    connect(m_category, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (m_filling || text.isEmpty())
            return;
        // Takes in the texts typed so far before the category is applied. fillFields rewrites the
        // widgets from m_form, so unread input would be lost.
        readFields();
        choosePhoneCategory(m_form, text);
        fillFields();
    });
    connect(m_tracked, &QCheckBox::toggled, this, [this](bool on) {
        if (m_filling)
            return;
        // Unticking hides the stock block but leaves its texts in place, so they are back when the
        // box is ticked again.
        m_form.tracked = on;
        refreshState();
    });
}

// Copies m_form into the widgets. m_filling stays true meanwhile, so the barcode, category and
// tracking handlers do not take these changes for user input; it must be false again before
// returning or those handlers stay mute.
void ProductFormScreen::fillFields()
{
    m_filling = true;
    m_barcode->setText(m_form.barcode);
    m_name->setText(m_form.name);
    if (m_typeField)
        m_typeField->setText(QStringLiteral("Restoran"));
    // findData gives -1 for a type that is not in the list. The max turns that into the first
    // item, "retail", where -1 would leave the box blank.
    if (m_typeBox)
        m_typeBox->setCurrentIndex(std::max(0, m_typeBox->findData(m_form.productType)));
    const QStringList active = m_services.product.categories->activeCategoryNames();
    // The name chosen for display is written back to the form, so that box and form agree. When no
    // category is active, the form's own name becomes the single item and the box is not empty.
    m_form.category = shownPhoneCategory(m_form, active);
    m_category->clear();
    m_category->addItems(active.isEmpty() ? QStringList { m_form.category } : active);
    m_category->setCurrentText(m_form.category);
    m_unit->setCurrentText(m_form.unit);
    m_vat->setCurrentIndex(std::max(0, m_vat->findData(m_form.vatRate)));
    m_buyPrice->setText(m_form.buyPriceText);
    m_price->setText(m_form.priceText);
    m_tracked->setChecked(m_form.tracked);
    m_stock->setText(m_form.stockText);
    m_critical->setText(m_form.criticalText);
    for (qsizetype i = 0; i < m_branchFields.size() && i < m_form.branchPriceTexts.size(); ++i)
        m_branchFields[i]->setText(m_form.branchPriceTexts.at(i));
    m_filling = false;
    refreshState();
}

// Derives what is shown and enabled from m_form and the flags without reading any input, so it can
// be called after every change of state. Before buildFields has run m_save is null and there is
// nothing to update.
void ProductFormScreen::refreshState()
{
    if (!m_save)
        return;
    m_note->setVisible(!m_loading && !m_editable);
    if (m_delete)
        m_delete->setVisible(!m_loading && m_editable);
    if (m_form.pickedImage)
        m_thumbnail->setPickedFile(*m_form.pickedImage);
    else
        m_thumbnail->setPickedFile(QString());
    // A stored path outside product_images is never shown.
    m_thumbnail->setProduct(m_form.imageRemoved || !isConfinedProductImagePath(m_form.storedImage) ? QString() : m_form.storedImage,
        m_form.category);
    m_removePhoto->setVisible(m_form.showsImage());
    m_stockBlock->setVisible(m_form.tracked);
    for (QLineEdit* field : std::as_const(m_branchFields))
        field->setEnabled(m_editable);
    m_save->setEnabled(!m_saving && !m_loading && m_editable);
    m_save->setText(m_saving ? QString() : QStringLiteral("Kaydet"));
    m_saveSpinner->setVisible(m_saving);
    // The size is taken at the moment of the call: in a button 300 wide, a spinner 20 wide lands
    // at x = 140.
    if (m_saving)
        m_saveSpinner->move((m_save->width() - m_saveSpinner->width()) / 2, (m_save->height() - m_saveSpinner->height()) / 2);
    m_barcodeStatus->setText(m_status);
    m_barcodeStatus->setVisible(!m_status.isEmpty());
    m_barcodeSpinner->setVisible(m_checking);
}

// Copies the widgets into m_form as plain text, with no checking; that is left to
// validatePhoneProductForm. The picture fields are not touched, since the photo buttons write them
// directly.
void ProductFormScreen::readFields()
{
    m_form.barcode = m_barcode->text();
    m_form.name = m_name->text();
    if (m_typeBox)
        m_form.productType = m_typeBox->currentData().toString();
    if (!m_category->currentText().isEmpty())
        m_form.category = m_category->currentText();
    m_form.unit = m_unit->currentText();
    m_form.vatRate = m_vat->currentData().toInt();
    m_form.buyPriceText = m_buyPrice->text();
    m_form.priceText = m_price->text();
    m_form.tracked = m_tracked->isChecked();
    m_form.stockText = m_stock->text();
    m_form.criticalText = m_critical->text();
    for (qsizetype i = 0; i < m_branchFields.size() && i < m_form.branchPriceTexts.size(); ++i)
        m_form.branchPriceTexts[i] = m_branchFields.at(i)->text();
}

// Sets the three labels on each attempt, so a field that has been corrected loses its old message.
void ProductFormScreen::showErrors(const PhoneProductFormErrors& errors)
{
    setError(m_nameError, errors.name);
    setError(m_priceError, errors.price);
    setError(m_stockError, errors.stock);
}

void ProductFormScreen::setStatus(const QString& status)
{
    m_status = status;
    refreshState();
}

void ProductFormScreen::say(const QString& text, const QColor& color)
{
    core::showColoredSnackBar(this, text, color, core::kSnackBarMs);
}

// The order matters: the timer stops so that no lookup starts on a closing page, and closedWith
// goes out before closePage so that openProductFormPage has its row when its wait ends.
void ProductFormScreen::finish(QVariantMap result)
{
    m_barcodeTimer.stop();
    m_result = result;
    emit closedWith(result);
    closePage(true);
}

// Asked at the moment of writing, in addition to the editable flag read at load. Without a
// checkProductRight callback the answer is no, so nothing is written.
QCoro::Task<bool> ProductFormScreen::mayWrite(QString rightKey)
{
    if (!m_services.product.checkProductRight)
        co_return false;
    auto checking = m_services.product.checkProductRight(rightKey);
    co_return co_await checking;
}

// Looks for the code among the stored products first and in the sample archive after that; an
// archive hit fills the form. The code is taken by value because m_form.barcode can change while
// the store is being asked.
QCoro::Task<> ProductFormScreen::lookupProductFormBarcode(QString typed)
{
    const QString code = normalizeBarcode(typed);
    // The length is that of the normalized code: 7 characters end here, 8 go on to the store.
    if (code.size() < kMinCheckedCodeLength || m_checking || m_loading)
        co_return;
    QPointer<ProductFormScreen> self(this);
    m_checking = true;
    setStatus(QStringLiteral("Aranıyor..."));
    auto finding = m_services.product.products->findProductByBarcode(code, m_form.productId);
    const std::optional<ProductRecord> existing = co_await finding;
    if (!self)
        co_return;
    if (existing) {
        m_checking = false;
        setStatus(QStringLiteral("Zaten kayıtlı"));
        emit barcodeChecked();
        co_return;
    }
    const std::optional<SampleArchiveEntry> entry = SampleProductArchive::lookup(code);
    // Cleared before the status or the fields are refreshed, because refreshState shows the
    // spinner for as long as m_checking is set.
    m_checking = false;
    if (!entry) {
        setStatus(QStringLiteral("Arşivde yok"));
        emit barcodeChecked();
        co_return;
    }
    // The user may have typed during the wait. Reading the widgets first keeps that input when the
    // entry is applied and fillFields writes everything back.
    readFields();
    applyPhoneArchiveEntry(m_form, *entry, m_services.product.categories->allCategoryNames());
    // Set directly instead of through setStatus, since fillFields ends with refreshState and shows
    // it anyway.
    m_status = QStringLiteral("Bulundu");
    fillFields();
    emit barcodeChecked();
}

QCoro::Task<> ProductFormScreen::pickProductFormImage()
{
    QPointer<ProductFormScreen> self(this);
    // Held in a local so that the function object outlives the wait even if the page and its
    // services are gone by then.
    const ImageFilePicker picker = m_services.product.pickImageFile ? m_services.product.pickImageFile : systemImageFilePicker();
    auto picking = picker(this);
    const std::optional<QString> file = co_await picking;
    if (!self || !file || file->isEmpty())
        co_return;
    // A refused file leaves an earlier choice and the removed mark as they were.
    if (!ProductImageFiles::isSupportedImageFile(*file)) {
        core::showInfoSnackBar(this, QStringLiteral("JPG, PNG, WEBP veya GIF seçin"), core::colors::warning, core::kSnackBarMs);
        co_return;
    }
    // Only the path is remembered here; the file is handed to the store with the next save.
    m_form.pickedImage = *file;
    m_form.imageRemoved = false;
    refreshState();
}

// Validates, asks for the right, then stores. Returns made before m_saving is set emit no
// saveFinished. After that point a page that still exists either emits it or closes through
// finish.
QCoro::Task<> ProductFormScreen::saveProductForm()
{
    if (m_saving || m_loading)
        co_return;
    // Save is disabled in this state, but the method is public and can be called without the
    // button.
    if (!m_editable) {
        say(kCentralSaveRefused, core::colors::warning);
        co_return;
    }
    readFields();
    const PhoneProductFormErrors errors = validatePhoneProductForm(m_form);
    showErrors(errors);
    if (!errors.ok())
        co_return;
    QPointer<ProductFormScreen> self(this);
    const bool editing = m_form.editing();
    // Set before the first wait, so that a second tap returns at the check above instead of
    // storing the product twice.
    m_saving = true;
    refreshState();
    auto checking = mayWrite(editing ? product_rights::kEdit : product_rights::kAdd);
    const bool allowed = co_await checking;
    if (!self)
        co_return;
    if (!allowed) {
        m_saving = false;
        refreshState();
        say(core::kNoRightText, core::colors::errorBanner);
        emit saveFinished();
        co_return;
    }
    const ProductFormWrite write = phoneProductFormWrite(m_form);
    ProductStore::ImageChange image;
    // A stored path outside product_images is never handed on, so nothing there is deleted.
    image.deletablePath = isConfinedProductImagePath(m_form.storedImage) ? m_form.storedImage : QString();
    image.pickedFile = m_form.pickedImage;
    image.removed = m_form.imageRemoved;
    // Copied out of m_services, which dies with the page; the call after the wait must work
    // without it.
    const std::function<void()> push = m_services.pushProducts;
    auto saving = m_services.product.products->saveProductForm(write, image);
    const ProductFormSaveResult result = co_await saving;
    // The product is stored whether or not the page is still there: the main register hears of it.
    if (result.saved() && push)
        push();
    if (!self)
        co_return;
    m_saving = false;
    using Outcome = ProductFormSaveResult::Outcome;
    switch (result.outcome) {
    case Outcome::Saved: {
        if (result.imageFailed) {
            // The rows are in; a second save edits that product instead of adding another.
            phoneFormSavedAs(m_form, result.id, result.imagePath);
            refreshState();
            say(QStringLiteral("Ürün resmi kaydedilemedi."), core::colors::errorBanner);
            emit saveFinished();
            co_return;
        }
        QVariantMap saved = write.values;
        saved.insert(QStringLiteral("id"), result.id);
        // An empty path becomes a null value in the returned row instead of an empty string.
        saved.insert(QStringLiteral("image_path"), result.imagePath.isEmpty() ? QVariant() : QVariant(result.imagePath));
        finish(saved);
        co_return;
    }
    // The page stays open with its input, so the user can correct the barcode and save again.
    case Outcome::DuplicateBarcode:
        say(QStringLiteral("Bu ürün zaten kayıtlı (") + result.conflict + QStringLiteral("). Stok güncelleyebilirsiniz."),
            core::colors::warning);
        break;
    case Outcome::DuplicateVariantBarcode:
    case Outcome::Missing:
    case Outcome::Failed:
        say(editing ? kUpdateFailed : kAddFailed, core::colors::errorBanner);
        break;
    }
    // Reached by the refused outcomes; m_saving is already false here, so this brings the Save
    // button back.
    refreshState();
    emit saveFinished();
}

// Asks for confirmation, then for the right, then deletes. The page closes only if the store
// reports a deleted row; otherwise it stays open with a message.
QCoro::Task<> ProductFormScreen::deleteProductFromForm()
{
    if (!m_form.editing() || m_saving || m_loading)
        co_return;
    if (!m_editable) {
        say(kCentralDeleteRefused, core::colors::warning);
        co_return;
    }
    QPointer<ProductFormScreen> self(this);
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("productDeleteDialog"));
    auto* column = editorDialogFrame(dialog, QStringLiteral("Ürünü Sil"), 320);
    column->addWidget(editorText(QLatin1Char('"') + m_form.name.trimmed() + QStringLiteral("\" silinsin mi?"), 14,
        core::colors::darkInk, dialog));
    auto* buttons = editorButtonRow(column);
    auto* cancel = editorTextButton(QStringLiteral("İptal"), dialog);
    auto* confirm = editorFilledButton(QStringLiteral("Sil"), core::colors::errorBanner, dialog);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
    auto asking = core::openDialogAndWait(dialog);
    const bool yes = co_await asking;
    if (!yes || !self)
        co_return;
    // The save flag also covers deletion: it disables Save and makes a second save or delete
    // return at once.
    m_saving = true;
    refreshState();
    auto checking = mayWrite(product_rights::kDelete);
    const bool allowed = co_await checking;
    if (!self)
        co_return;
    if (!allowed) {
        m_saving = false;
        refreshState();
        say(core::kNoRightText, core::colors::errorBanner);
        co_return;
    }
    // The dereference relies on the editing() check at the top, which turns away a form without a
    // stored product.
    auto deleting = m_services.product.products->deleteProduct(*m_form.productId);
    const int rows = co_await deleting;
    if (!self)
        co_return;
    m_saving = false;
    if (rows > 0) {
        finish(QVariantMap { { QStringLiteral("deleted"), true } });
        co_return;
    }
    refreshState();
    say(kDeleteFailed, core::colors::errorBanner);
}

QCoro::Task<std::optional<QVariantMap>> openProductFormPage(
    QWidget* from, PhoneCatalogServices services, std::optional<QVariantMap> product, QVariantMap user)
{
    auto* page = new ProductFormScreen(std::move(services), std::move(product), std::move(user));
    // Shared between this coroutine and the lambda held by the connection, so the row can still be
    // read below after the page and its connection are gone.
    auto result = std::make_shared<std::optional<QVariantMap>>();
    // Connected before the page is pushed, so no result can be missed. If closedWith is not
    // emitted, the optional stays empty and the caller gets none.
    QObject::connect(page, &ProductFormScreen::closedWith, page, [result](const QVariantMap& row) { *result = row; });
    auto pushing = core::pushMobilePage(from, page);
    co_await pushing;
    co_return *result;
}

} // namespace tarvo::catalog::ui
