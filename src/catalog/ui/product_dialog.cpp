/*
 * Builds the product form as a dialog and runs the work behind it: barcode lookup, stock changes,
 * picture choice and saving. The ProductForm held in m_form is the truth; widget signals write
 * into it, form functions derive further values, and rebuild() copies the form back to the
 * widgets. Database work, right checks and sub-dialogs are coroutines that test a QPointer after a
 * wait before touching the dialog again. showProductDialog() is the entry point: it gathers
 * categories, branches and the product row, opens the dialog and returns the saved row, or
 * nothing.
 */
#include "catalog/ui/product_dialog.h"

#include "auth/right_keys.h"
#include "auth/staff_session.h"
#include "catalog/barcode.h"
#include "catalog/category_service.h"
#include "catalog/product_images.h"
#include "catalog/product_stock_adjustment.h"
#include "catalog/product_store.h"
#include "catalog/sample_product_archive.h"
#include "catalog/stock_quantity.h"
#include "catalog/ui/form_labels.h"
#include "catalog/ui/product_dialog_stock_amount.h"
#include "catalog/ui/product_thumbnail.h"
#include "catalog/ui/variants_editor.h"
#include "core/amount_input.h"
#include "core/kit_colors.h"
#include "core/refusals.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/snack_bar.h"
#include "devices/barcode_scanner_service.h"
#include "platform/log.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoroFuture>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo::catalog {

namespace {

// Shown while a lookup runs and also compared with m_status at its end, to tell whether an outcome
// has replaced it.
const QString kSearching = QStringLiteral("Aranıyor...");
const QColor kBlueGrey { 0x54, 0x6E, 0x7A };

using ui::errorLabel;
using ui::plainLabel;
using ui::showError;

// A caption at 90% of the label's own font size, so 10 pt becomes 9 pt, in the slate text colour.
QLabel* hintLabel(const QString& text, QWidget* parent, const QString& objectName = {})
{
    QLabel* label = plainLabel(text, parent, objectName);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, core::colors::slateText);
    label->setPalette(palette);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    return label;
}

QLineEdit* lineField(const QString& objectName, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    return field;
}

// Tab leaves the field instead of entering a tab character, so keyboard users can pass through the
// form. The height is three text lines plus 14 pixels for frame and margins: with a line spacing
// of 16 that is 62 pixels.
QPlainTextEdit* threeLineField(const QString& objectName, QWidget* parent)
{
    auto* field = new QPlainTextEdit(parent);
    field->setObjectName(objectName);
    field->setTabChangesFocus(true);
    const int line = field->fontMetrics().lineSpacing();
    field->setFixedHeight(line * 3 + 14);
    return field;
}

QCheckBox* switchBox(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(objectName);
    return box;
}

// A caption above its control.
QWidget* captioned(const QString& caption, QWidget* control, QWidget* parent, QWidget* below = nullptr)
{
    auto* block = new QWidget(parent);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(plainLabel(caption, block));
    // The control comes in with another parent and is moved into the block, as is the widget below
    // it. Hiding the returned block therefore hides caption, control and hint together, which
    // rebuild() uses for the product type.
    control->setParent(block);
    layout->addWidget(control);
    if (below) {
        below->setParent(block);
        layout->addWidget(below);
    }
    return block;
}

// Writes a value from the form into a field without raising its signals. The comparison matters as
// much as the blocker: setText() puts the cursor at the end, so rewriting an equal text on every
// keystroke would throw the cursor out of the middle of a word being corrected.
void setTextQuietly(QLineEdit* field, const QString& text)
{
    if (field->text() == text)
        return;
    const QSignalBlocker blocker(field);
    field->setText(text);
}

// Typing in a price field keeps the leading amount as typed, thousands marks included.
QString limitedPrice(const QString& text) { return core::clipAmountInput(text); }

} // namespace

// The picker used when the services bring none of their own. It yields the chosen path, or nothing
// when the file dialog is cancelled or closes without a selection.
ImageFilePicker systemImageFilePicker()
{
    return [](QWidget* parent) -> QCoro::Task<std::optional<QString>> {
        auto* dialog = new QFileDialog(parent, QStringLiteral("Resim Seç"));
        dialog->setFileMode(QFileDialog::ExistingFile);
        // Extensions are listed in both letter cases because name filters can be case-sensitive,
        // depending on the platform. The last entry lets any file through, so the caller still has
        // to check the type of what comes back.
        dialog->setNameFilter(QStringLiteral("Resimler (*.jpg *.jpeg *.png *.webp *.gif *.JPG *.JPEG *.PNG *.WEBP *.GIF);;Tüm dosyalar (*)"));
        auto waiting = core::openDialogForResult<std::optional<QString>>(dialog, [dialog]() -> std::optional<QString> {
            if (dialog->result() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
                return std::nullopt;
            return dialog->selectedFiles().first();
        });
        co_return co_await waiting;
    };
}

// Binds the right check to the products module, leaving the caller to pass just the key. The
// returned function keeps a plain pointer to the session, so the session must outlive it and every
// dialog holding a copy. The pointer is read before the first wait, so the closure itself is not
// needed once the check is running.
std::function<QCoro::Task<bool>(QString)> sessionProductRights(auth::StaffSession& session)
{
    return [session = &session](QString key) -> QCoro::Task<bool> {
        auto checking = session->checkSessionRight(auth::kProductsModule, key);
        co_return co_await checking;
    };
}

// The order of the body matters: the window title is set before buildUi(), which copies it into
// the header band, and rebuild() comes last because it needs the widgets to exist. A new product
// gets no delete button, whatever offerDelete says.
ProductDialog::ProductDialog(ProductDialogServices services, ProductForm form, bool offerDelete, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_form(std::move(form))
{
    setObjectName(QStringLiteral("productDialog"));
    setWindowTitle(m_form.editing() ? QStringLiteral("Ürün Ekle / Güncelle") : QStringLiteral("Yeni Ürün Ekle"));
    // The timer is a member and also a named child, so findChild() can reach it. Members are
    // destroyed before the QDialog base deletes its children, and a QObject leaves its parent's
    // list when destroyed, so it is not deleted twice.
    m_barcodeTimer.setParent(this);
    m_barcodeTimer.setObjectName(QLatin1String(kBarcodeTimerName));
    m_barcodeTimer.setSingleShot(true);
    m_barcodeTimer.setInterval(kBarcodeDelayMs);
    buildUi(offerDelete && m_form.editing());
    rebuild();
}

// Runs once, from the constructor: creates the widgets, connects them, then fills in the fixed
// texts. Some parts exist only for certain forms (variants, branch prices, delete button), so
// their choice is settled here and a later change to the form does not add or remove them.
void ProductDialog::buildUi(bool offerDelete)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);

    // Header band.
    auto* header = new QFrame(body);
    header->setAutoFillBackground(true);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::Window, core::colors::lightBlue);
    header->setPalette(headerPalette);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 12, 12, 12);
    QLabel* title = plainLabel(windowTitle(), header, QStringLiteral("productDialogTitle"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);
    headerLayout->addWidget(title, 1);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("productDialogClose"));
    close->setToolTip(QStringLiteral("Kapat"));
    close->setIcon(core::KitIcon::named(QStringLiteral("close")).icon(20, core::colors::darkInk));
    headerLayout->addWidget(close);
    bodyLayout->addWidget(header);
    auto* headerLine = new QFrame(body);
    headerLine->setFrameShape(QFrame::HLine);
    headerLine->setStyleSheet(QStringLiteral("color: #1565C0;"));
    bodyLayout->addWidget(headerLine);

    // The form.
    auto* scroll = new QScrollArea(body);
    // Kept so that showErrors() can scroll to a wrong field.
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(20, 16, 20, 16);
    columns->setSpacing(20);
    auto* left = new QVBoxLayout;
    left->setSpacing(12);
    columns->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    columns->addLayout(right);
    scroll->setWidget(content);
    bodyLayout->addWidget(scroll, 1);

    // Barcode.
    left->addWidget(plainLabel(QStringLiteral("Barkodu okutun veya yazın"), content));
    auto* barcodeRow = new QHBoxLayout;
    m_barcode = lineField(QStringLiteral("productBarcode"), content);
    devices::BarcodeScannerService::markBarcodeEntryField(m_barcode);
    m_barcode->setInputMethodHints(Qt::ImhDigitsOnly);
    barcodeRow->addWidget(captioned(QStringLiteral("Barkod"), m_barcode, content), 1);
    m_search = new QToolButton(content);
    m_search->setObjectName(QStringLiteral("productBarcodeSearch"));
    m_search->setToolTip(QStringLiteral("Barkodu Ara"));
    m_search->setIcon(core::KitIcon::named(QStringLiteral("search")).icon(20, core::colors::primaryBlue));
    barcodeRow->addWidget(m_search, 0, Qt::AlignBottom);
    m_spinner = new core::BusySpinner(18, 2, core::colors::primaryBlue, content);
    m_spinner->hide();
    barcodeRow->addWidget(m_spinner, 0, Qt::AlignBottom);
    left->addLayout(barcodeRow);
    m_barcodeBig = plainLabel(QString(), content, QStringLiteral("productBarcodeBig"));
    QFont bigFont = m_barcodeBig->font();
    bigFont.setBold(true);
    bigFont.setPointSizeF(bigFont.pointSizeF() * 1.6);
    m_barcodeBig->setFont(bigFont);
    // Its line is kept while there is no barcode, so the name field under it does not move when the
    // first digit is typed (a click meant for the name would land elsewhere).
    m_barcodeBig->setText(QStringLiteral("0"));
    m_barcodeBig->setFixedHeight(m_barcodeBig->sizeHint().height());
    m_barcodeBig->clear();
    QSizePolicy keep = m_barcodeBig->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_barcodeBig->setSizePolicy(keep);
    left->addWidget(m_barcodeBig);

    m_name = lineField(QStringLiteral("productName"), content);
    m_nameError = errorLabel(content, QStringLiteral("productNameError"));
    left->addWidget(captioned(QStringLiteral("Ürün Adı *"), m_name, content, m_nameError));

    m_category = new QComboBox(content);
    m_category->setObjectName(QStringLiteral("productCategory"));
    m_categoryError = errorLabel(content, QStringLiteral("productCategoryError"));
    left->addWidget(captioned(QStringLiteral("Kategori *"), m_category, content, m_categoryError));

    m_unit = new QComboBox(content);
    m_unit->setObjectName(QStringLiteral("productUnit"));
    // The unit box has no item data: rebuild() finds the current unit by its text, and the handler
    // passes the text on. The entries must therefore be spelled exactly as the units in the form.
    m_unit->addItems(productUnits());
    left->addWidget(captioned(QStringLiteral("Ürün Birimi"), m_unit, content));

    m_type = new QComboBox(content);
    m_type->setObjectName(QStringLiteral("productType"));
    // The second argument is the key stored in the form. rebuild() selects the entry by that key
    // and the handler reads it back, so the visible label can change without affecting saved
    // products.
    m_type->addItem(QStringLiteral("Perakende"), QStringLiteral("retail"));
    m_type->addItem(QStringLiteral("Restoran"), QStringLiteral("restaurant"));
    m_typeBlock = captioned(QStringLiteral("Ürün Tipi"), m_type, content,
        hintLabel(QStringLiteral("Restoran: masa/garson akışı. Perakende: standart satış. Her iki tipte de modifier "
                                 "kullanılabilir."),
            content));
    left->addWidget(m_typeBlock);

    m_showInMenu = switchBox(QStringLiteral("Menüde Göster"), QStringLiteral("productShowInMenu"), content);
    left->addWidget(m_showInMenu);
    left->addWidget(hintLabel(
        QStringLiteral("Açık: QR menü ve satış ekranında görünür. Kapalı: yalnızca satış ekranında (QR menüde gizli)."),
        content));
    m_featured = switchBox(QStringLiteral("Öne Çıkan"), QStringLiteral("productFeatured"), content);
    left->addWidget(m_featured);
    left->addWidget(hintLabel(QStringLiteral("QR menüde üst bölümde vurgulanır"), content));

    m_nameEn = lineField(QStringLiteral("productNameEn"), content);
    left->addWidget(captioned(QStringLiteral("İngilizce Ad (isteğe bağlı)"), m_nameEn, content,
        hintLabel(QStringLiteral("Çoklu dil menüsü için"), content)));
    m_menuDescription = threeLineField(QStringLiteral("productMenuDescription"), content);
    left->addWidget(captioned(QStringLiteral("Menü Açıklaması"), m_menuDescription, content,
        hintLabel(QStringLiteral("QR menüde ürün detayında gösterilir"), content)));
    m_menuDescriptionEn = threeLineField(QStringLiteral("productMenuDescriptionEn"), content);
    left->addWidget(captioned(QStringLiteral("Menü Açıklaması (EN)"), m_menuDescriptionEn, content));
    m_allergens = lineField(QStringLiteral("productAllergens"), content);
    left->addWidget(captioned(QStringLiteral("Alerjenler"), m_allergens, content,
        hintLabel(QStringLiteral("Virgülle ayırın: Gluten, Süt, Fıstık"), content)));
    m_station = new QComboBox(content);
    m_station->setObjectName(QStringLiteral("productKitchenStation"));
    for (const KitchenStation& station : kitchenStations())
        m_station->addItem(station.label, station.key);
    left->addWidget(captioned(QStringLiteral("Mutfak İstasyonu"), m_station, content,
        hintLabel(QStringLiteral("KDS ekranında filtreleme için"), content)));

    m_tracked = switchBox(QStringLiteral("Stok Takibi"), QStringLiteral("productTracked"), content);
    left->addWidget(m_tracked);
    left->addWidget(hintLabel(QStringLiteral("Kapalıyken bu ürün için stok sınırsız kabul edilir"), content));
    auto* stockRow = new QHBoxLayout;
    m_stock = lineField(QStringLiteral("productStock"), content);
    // Starts with digits only. The validator is kept in a member because rebuild() swaps its
    // pattern when the unit changes; the one for the critical amount below stays digits only for
    // every unit.
    m_stockRule = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), m_stock);
    m_stock->setValidator(m_stockRule);
    m_stock->setInputMethodHints(Qt::ImhDigitsOnly);
    m_stockError = errorLabel(content, QStringLiteral("productStockError"));
    stockRow->addWidget(captioned(QStringLiteral("Stok Miktarı *"), m_stock, content, m_stockError), 1);
    m_critical = lineField(QStringLiteral("productCritical"), content);
    m_critical->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), m_critical));
    m_critical->setInputMethodHints(Qt::ImhDigitsOnly);
    stockRow->addWidget(captioned(QStringLiteral("Kritik Stok Miktarı"), m_critical, content), 1, Qt::AlignTop);
    left->addLayout(stockRow);

    m_stockButtons = new QWidget(content);
    auto* stockButtons = new QHBoxLayout(m_stockButtons);
    stockButtons->setContentsMargins(0, 0, 0, 0);
    auto* addStock = new core::KitButton(QStringLiteral("Stok Ekle"),
        core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("add")), m_stockButtons);
    addStock->setObjectName(QStringLiteral("productStockAdd"));
    auto* removeStock = new core::KitButton(QStringLiteral("Stok Eksilt"),
        core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue), {}, m_stockButtons);
    removeStock->setObjectName(QStringLiteral("productStockRemove"));
    stockButtons->addWidget(addStock);
    stockButtons->addWidget(removeStock);
    stockButtons->addStretch();
    left->addWidget(m_stockButtons);

    // The editor takes the variants as they are now and reports changes through variantsEdited.
    // Outside the textile sector there is no editor, so the connection further down tests the
    // pointer first.
    if (m_form.textileSector) {
        m_variants = new VariantsEditor(m_form.variants, content);
        m_variants->setObjectName(QStringLiteral("productVariants"));
        left->addWidget(m_variants);
    }

    m_rawMaterial = switchBox(QStringLiteral("Hammadde / Malzeme"), QStringLiteral("productRawMaterial"), content);
    left->addWidget(m_rawMaterial);
    left->addWidget(hintLabel(QStringLiteral("Reçetelerde malzeme olarak kullanılır"), content));
    m_packageBlock = new QWidget(content);
    auto* packageLayout = new QVBoxLayout(m_packageBlock);
    packageLayout->setContentsMargins(0, 0, 0, 0);
    m_packagePriced = switchBox(QStringLiteral("Paket toplam alış fiyatı"), QStringLiteral("productPackagePriced"), m_packageBlock);
    packageLayout->addWidget(m_packagePriced);
    m_packageHint = hintLabel(QString(), m_packageBlock, QStringLiteral("productPackageHint"));
    packageLayout->addWidget(m_packageHint);
    left->addWidget(m_packageBlock);

    // One price field per branch, with none of this block built when the form has no branches.
    // Field i belongs to branches[i] and branchPriceTexts[i], so the three lists must keep the
    // same order while the dialog is open.
    if (!m_form.branches.isEmpty()) {
        m_branchBlock = new QWidget(content);
        auto* branchLayout = new QVBoxLayout(m_branchBlock);
        branchLayout->setContentsMargins(0, 0, 0, 0);
        QLabel* heading = plainLabel(QStringLiteral("Şubeye Özel Fiyatlar (boş = merkez fiyatı)"), m_branchBlock);
        QFont headingFont = heading->font();
        headingFont.setBold(true);
        heading->setFont(headingFont);
        branchLayout->addWidget(heading);
        for (qsizetype i = 0; i < m_form.branches.size(); ++i) {
            const ProductDialogBranch& branch = m_form.branches.at(i);
            QLineEdit* field = lineField(QStringLiteral("productBranchPrice_%1").arg(branch.id), m_branchBlock);
            field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            // value(i) gives an empty text when the list of prices is shorter than the list of
            // branches, where at(i) would assert.
            field->setText(m_form.branchPriceTexts.value(i));
            branchLayout->addWidget(captioned(branch.name + QStringLiteral(" fiyatı (₺)"), field, m_branchBlock));
            m_branchFields.append(field);
            // The index is captured by value, so each field writes to its own entry; the bounds
            // test skips the write if there is no such entry. The text is stored as typed and no
            // rebuild follows, since nothing shown elsewhere depends on it here.
            connect(field, &QLineEdit::textEdited, this, [this, i](const QString& text) {
                if (i < m_form.branchPriceTexts.size())
                    m_form.branchPriceTexts[i] = text;
            });
        }
        left->addWidget(m_branchBlock);
    }

    auto* priceRow = new QHBoxLayout;
    m_price = lineField(QStringLiteral("productPrice"), content);
    m_price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_priceError = errorLabel(content, QStringLiteral("productPriceError"));
    priceRow->addWidget(captioned(QStringLiteral("Fiyat 1 (₺) *"), m_price, content, m_priceError), 1, Qt::AlignTop);
    auto* buyBlock = new QWidget(content);
    auto* buyLayout = new QVBoxLayout(buyBlock);
    buyLayout->setContentsMargins(0, 0, 0, 0);
    buyLayout->setSpacing(4);
    m_buyLabel = plainLabel(QString(), buyBlock, QStringLiteral("productBuyPriceLabel"));
    buyLayout->addWidget(m_buyLabel);
    m_buyPrice = lineField(QStringLiteral("productBuyPrice"), buyBlock);
    m_buyPrice->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    buyLayout->addWidget(m_buyPrice);
    priceRow->addWidget(buyBlock, 1, Qt::AlignTop);
    m_profit = plainLabel(QString(), content, QStringLiteral("productProfitRate"));
    priceRow->addWidget(captioned(QStringLiteral("Kar Oranı (%)"), m_profit, content), 1, Qt::AlignTop);
    left->addLayout(priceRow);

    auto* taxRow = new QHBoxLayout;
    m_vat = new QComboBox(content);
    m_vat->setObjectName(QStringLiteral("productVat"));
    // The rate itself is kept as an int beside its label, so a rate of 20 reads "%20" but is found
    // and stored as 20. The choices come from the form, and a rate outside them leaves the box
    // without a selection.
    for (const int rate : std::as_const(m_form.vatChoices))
        m_vat->addItem(QStringLiteral("%") + QString::number(rate), rate);
    taxRow->addWidget(captioned(QStringLiteral("KDV (%)"), m_vat, content), 1, Qt::AlignTop);
    auto* inclusiveBlock = new QWidget(content);
    auto* inclusiveLayout = new QVBoxLayout(inclusiveBlock);
    inclusiveLayout->setContentsMargins(0, 0, 0, 0);
    m_vatInclusive = switchBox(QStringLiteral("KDV Dahil"), QStringLiteral("productVatInclusive"), inclusiveBlock);
    inclusiveLayout->addWidget(m_vatInclusive);
    m_netPrice = hintLabel(QString(), inclusiveBlock, QStringLiteral("productNetPrice"));
    inclusiveLayout->addWidget(m_netPrice);
    taxRow->addWidget(inclusiveBlock, 1, Qt::AlignBottom);
    left->addLayout(taxRow);
    left->addStretch();

    // Image column.
    auto* imageColumn = new QWidget(content);
    imageColumn->setFixedWidth(200);
    auto* imageLayout = new QVBoxLayout(imageColumn);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    ProductThumbnail::Look look;
    look.size = 200;
    look.cornerRadius = 12;
    m_thumbnail = new ProductThumbnail(m_services.products->images(), look, imageColumn);
    m_thumbnail->setObjectName(QStringLiteral("productThumbnail"));
    imageLayout->addWidget(m_thumbnail);
    auto* pick = new core::KitButton(QStringLiteral("Resim Seç"),
        core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("image")), imageColumn);
    pick->setObjectName(QStringLiteral("productPickImage"));
    imageLayout->addWidget(pick);
    m_removeImage = new core::KitButton(QStringLiteral("Resmi Sil"),
        core::KitButtonStyle::outlined(core::colors::error, core::colors::error),
        core::KitIcon::named(QStringLiteral("delete")), imageColumn);
    m_removeImage->setObjectName(QStringLiteral("productRemoveImage"));
    imageLayout->addWidget(m_removeImage);
    imageLayout->addStretch();
    right->addWidget(imageColumn);

    // Footer.
    auto* footerLine = new QFrame(body);
    footerLine->setFrameShape(QFrame::HLine);
    footerLine->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
    bodyLayout->addWidget(footerLine);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 12, 20, 12);
    if (offerDelete) {
        auto* remove = new core::KitButton(QStringLiteral("Ürünü Sil"), core::KitButtonStyle::text(core::colors::error),
            core::KitIcon::named(QStringLiteral("delete")), body);
        remove->setObjectName(QStringLiteral("productDelete"));
        footer->addWidget(remove);
        // Nothing is deleted here. The flag is set before reject() because showProductDialog()
        // collects it when the dialog closes, and then calls the delete callback itself. Edits
        // made in the form are dropped, as with cancel.
        connect(remove, &QAbstractButton::clicked, this, [this] {
            m_deleteRequested = true;
            reject();
        });
    }
    footer->addStretch();
    auto* cancel = new core::KitButton(
        QStringLiteral("İşlemi İptal Et (ESC)"), core::KitButtonStyle::text(core::colors::slateText), {}, body);
    cancel->setObjectName(QStringLiteral("productCancel"));
    footer->addWidget(cancel);
    m_save = new core::KitButton(QStringLiteral("Kaydet"), core::KitButtonStyle::filled(core::colors::primaryBlue), {}, body);
    m_save->setObjectName(QStringLiteral("productSave"));
    footer->addWidget(m_save);
    bodyLayout->addLayout(footer);

    // The dialog is given 920 pixels of width and 92% of the host window's height, so a window
    // 1000 pixels high gives 920. The form scrolls inside that, while header and footer stay in
    // view.
    const double height = core::hostWindowSize(parentWidget()).height() * 0.92;
    outer->addWidget(new core::DialogSizeBox(body, 920, height, this));

    // Texts: the form follows typing; programmatic changes are made with signals blocked.
    connect(m_barcode, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_form.barcode = text;
        onBarcodeEdited();
        rebuild();
    });
    // The returned task is dropped on purpose here and in the other handlers: a QCoro task starts
    // at once and runs on without its handle. Enter and the search button skip the timer's length
    // test, so they also look up short codes.
    connect(m_barcode, &QLineEdit::returnPressed, this, [this] { lookupBarcodeInDialog(); });
    connect(m_search, &QToolButton::clicked, this, [this] { lookupBarcodeInDialog(); });
    // The delayed lookup wants at least 8 characters after normalizing: a pause after typing
    // "869050" starts nothing, while a full 13-digit code is looked up. The length is taken from
    // the form when the timer fires, not when the key was pressed.
    connect(&m_barcodeTimer, &QTimer::timeout, this, [this] {
        if (normalizeBarcode(m_form.barcode).size() >= 8)
            lookupBarcodeInDialog();
    });
    // Fields whose text goes into the form as typed, with nothing derived from it.
    for (const auto& [field, text] : { std::pair { m_name, &ProductForm::name }, std::pair { m_nameEn, &ProductForm::nameEn },
             std::pair { m_allergens, &ProductForm::allergens }, std::pair { m_critical, &ProductForm::criticalText } })
        connect(field, &QLineEdit::textEdited, this, [this, text](const QString& typed) { m_form.*text = typed; });
    // QPlainTextEdit has no signal for user edits alone, so this also fires when the initial text
    // is set below and writes that text back to the form. It causes no loop, because neither this
    // handler nor rebuild() sets the field.
    connect(m_menuDescription, &QPlainTextEdit::textChanged, this,
        [this] { m_form.menuDescription = m_menuDescription->toPlainText(); });
    connect(m_menuDescriptionEn, &QPlainTextEdit::textChanged, this,
        [this] { m_form.menuDescriptionEn = m_menuDescriptionEn->toPlainText(); });
    connect(m_stock, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_form.stockText = text;
        rebuild();
    });
    // The form may hold less than what was typed, since the amount is clipped on the way in. The
    // rebuild() after it then puts the clipped text back into the field and refreshes the profit
    // rate and net price.
    connect(m_price, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_form.priceText = limitedPrice(text);
        rebuild();
    });
    connect(m_buyPrice, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_form.buyPriceText = limitedPrice(text);
        rebuild();
    });

    // Choices and switches.
    connect(m_category, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            chooseCategory(m_form, m_category->itemText(index));
        rebuild();
    });
    connect(m_unit, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            chooseUnit(m_form, m_unit->itemText(index));
        rebuild();
    });
    connect(m_type, &QComboBox::activated, this, [this](int index) {
        m_form.productType = m_type->itemData(index).toString();
        rebuild();
    });
    connect(m_station, &QComboBox::activated, this, [this](int index) {
        m_form.kitchenStation = m_station->itemData(index).toString();
        rebuild();
    });
    connect(m_vat, &QComboBox::activated, this, [this](int index) {
        m_form.vatRate = m_vat->itemData(index).toInt();
        rebuild();
    });
    // These switches map straight to one flag of the form each. Stock tracking and raw material
    // are connected separately below because they go through form functions. toggled also fires on
    // setChecked(), which is why rebuild() blocks signals while setting the boxes.
    for (const auto& [box, flag] : { std::pair { m_showInMenu, &ProductForm::showInMenu }, std::pair { m_featured, &ProductForm::featured },
             std::pair { m_packagePriced, &ProductForm::packagePriced }, std::pair { m_vatInclusive, &ProductForm::vatInclusive } }) {
        connect(box, &QCheckBox::toggled, this, [this, flag](bool on) {
            m_form.*flag = on;
            rebuild();
        });
    }
    connect(m_tracked, &QCheckBox::toggled, this, [this](bool on) {
        setStockTracked(m_form, on);
        rebuild();
    });
    connect(m_rawMaterial, &QCheckBox::toggled, this, [this](bool on) {
        setRawMaterial(m_form, on);
        rebuild();
    });
    if (m_variants) {
        connect(m_variants, &VariantsEditor::variantsEdited, this, [this](QList<ProductVariant> variants) {
            setVariants(m_form, std::move(variants));
            rebuild();
        });
    }

    connect(addStock, &QAbstractButton::clicked, this, [this] { adjustStockInDialog(true); });
    connect(removeStock, &QAbstractButton::clicked, this, [this] { adjustStockInDialog(false); });
    connect(pick, &QAbstractButton::clicked, this, [this] { pickProductImage(); });
    // Only marks the removal; the stored file is left to the save, so cancelling the dialog keeps
    // the picture. A newly picked file is dropped as well, otherwise it would still be shown and
    // handed to the save.
    connect(m_removeImage, &QAbstractButton::clicked, this, [this] {
        m_form.pickedImage.reset();
        m_form.imageRemoved = true;
        rebuild();
    });
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_save, &QAbstractButton::clicked, this, [this] { saveProductDialog(); });

    // Fixed texts of the form.
    m_barcode->setText(m_form.barcode);
    m_name->setText(m_form.name);
    // The English name, allergens, both menu descriptions and the critical amount are written to
    // their widgets here and not by rebuild(). Code that changes one of these in the form later
    // must also update its widget.
    m_nameEn->setText(m_form.nameEn);
    m_allergens->setText(m_form.allergens);
    m_menuDescription->setPlainText(m_form.menuDescription);
    m_menuDescriptionEn->setPlainText(m_form.menuDescriptionEn);
    m_critical->setText(m_form.criticalText);
}

// Makes the widgets match the form, and may be called after any change to it. It reads the form
// and never writes to it, so calling it twice gives the same result. Signals are blocked wherever
// a setter could raise one that leads back here.
void ProductDialog::rebuild()
{
    const ProductForm& f = m_form;
    setTextQuietly(m_barcode, f.barcode);
    m_barcode->setPlaceholderText(m_status.isEmpty() ? QStringLiteral("Örn: 8690504111107") : m_status);
    m_barcodeBig->setText(f.barcode.trimmed());
    m_barcodeBig->setVisible(!f.barcode.trimmed().isEmpty());
    m_search->setEnabled(!m_searching);
    setTextQuietly(m_name, f.name);

    {
        const QSignalBlocker blocker(m_category);
        // The entries are refilled only when their number differs from the form's, so an ordinary
        // rebuild does not empty the box. A category that is not in the list gives index -1, which
        // shows no selection.
        if (m_category->count() != f.categoryNames.size()) {
            m_category->clear();
            m_category->addItems(f.categoryNames);
        }
        m_category->setCurrentIndex(int(f.categoryNames.indexOf(f.category)));
    }
    {
        const QSignalBlocker blocker(m_unit);
        m_unit->setCurrentIndex(m_unit->findText(f.unit));
    }
    m_typeBlock->setVisible(f.showProductType);
    {
        const QSignalBlocker blocker(m_type);
        m_type->setCurrentIndex(m_type->findData(f.productType));
    }
    {
        const QSignalBlocker blocker(m_station);
        m_station->setCurrentIndex(m_station->findData(f.kitchenStation));
    }
    {
        const QSignalBlocker blocker(m_vat);
        m_vat->setCurrentIndex(m_vat->findData(f.vatRate));
    }
    for (auto [box, on] : { std::pair { m_showInMenu, f.showInMenu }, std::pair { m_featured, f.featured },
             std::pair { m_tracked, f.tracked }, std::pair { m_rawMaterial, f.rawMaterial },
             std::pair { m_packagePriced, f.packagePriced }, std::pair { m_vatInclusive, f.vatInclusive } }) {
        // setChecked() raises toggled when the state changes, and each toggled handler writes the
        // form and calls rebuild(). Without the blocker, bringing a box in line would run those
        // handlers in the middle of this pass, including the ones that change other fields.
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    }

    // A product kept by weight or volume takes its stock with up to three decimals; pieces stay whole.
    const QString stockPattern = isWholeUnit(f.unit) ? QStringLiteral("\\d*") : QStringLiteral("\\d*([.,]\\d{0,3})?");
    if (m_stockRule->regularExpression().pattern() != stockPattern)
        m_stockRule->setRegularExpression(QRegularExpression(stockPattern));
    setTextQuietly(m_stock, f.stockText);
    m_stock->setEnabled(f.tracked);
    m_critical->setEnabled(f.tracked);
    // The add and remove buttons change the stock of a stored product, so a new product does not
    // get them, nor does one whose stock is not tracked. For a new product the amount is typed
    // into the field.
    m_stockButtons->setVisible(f.editing() && f.tracked);

    // The package price switch concerns raw materials measured by weight or volume. Hiding the
    // block leaves the packagePriced flag in the form untouched.
    m_packageBlock->setVisible(f.rawMaterial && isWeightOrVolumeUnit(f.unit));
    m_packageHint->setText(f.packageHint());

    setTextQuietly(m_price, f.priceText);
    setTextQuietly(m_buyPrice, f.buyPriceText);
    m_buyLabel->setText(f.buyPriceLabel());
    m_profit->setText(f.profitRateText());
    // The form gives no net price when there is none to show, and the label is then hidden.
    // Otherwise it has two decimals: 12.5 reads "Net: 12.50 ₺".
    const std::optional<double> net = f.netPrice();
    m_netPrice->setText(net ? QStringLiteral("Net: ") + QString::number(*net, 'f', 2) + QStringLiteral(" ₺") : QString());
    m_netPrice->setVisible(net.has_value());

    m_thumbnail->setProduct(f.imageRemoved ? QString() : f.storedImage, f.category);
    m_thumbnail->setPickedFile(f.pickedImage.value_or(QString()));
    // The button shows when there is a picture to take away: a picked file, or a stored one not
    // yet marked as removed. After a removal it disappears, and picking another file brings it
    // back.
    m_removeImage->setVisible(f.pickedImage.has_value() || (!f.storedImage.isEmpty() && !f.imageRemoved));
}

// Shows the four messages together but moves the focus to just one field. The array below follows
// the form from top to bottom, so with both category and price wrong the category is focused. A
// new required field belongs in it at its place on screen.
void ProductDialog::showErrors(const ProductFormErrors& errors)
{
    showError(m_nameError, errors.name);
    showError(m_categoryError, errors.category);
    showError(m_stockError, errors.stock);
    showError(m_priceError, errors.price);
    // Save may be pressed far below the first wrong field: bring it into view and focus it.
    const std::pair<bool, QWidget*> fields[] = { { !errors.name.isEmpty(), m_name },
        { !errors.category.isEmpty(), m_category }, { !errors.stock.isEmpty(), m_stock },
        { !errors.price.isEmpty(), m_price } };
    for (const auto& [wrong, field] : fields) {
        if (wrong && field) {
            if (m_scroll)
                m_scroll->ensureWidgetVisible(field, 40, 80);
            field->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

// Swaps the search button for the spinner. m_searching is also the guard that keeps a second
// lookup from starting, so every path out of a running lookup on a live dialog has to set it back.
void ProductDialog::setSearching(bool searching)
{
    m_searching = searching;
    m_search->setVisible(!searching);
    m_spinner->setVisible(searching);
    m_search->setEnabled(!searching);
}

void ProductDialog::setStatus(const QString& status)
{
    m_status = status;
    m_barcode->setPlaceholderText(m_status.isEmpty() ? QStringLiteral("Örn: 8690504111107") : m_status);
}

// Forgetting the last resolved code lets the same barcode be looked up again once it has been
// edited and retyped. Starting a running timer restarts it, so the delay counts from the last
// keystroke.
void ProductDialog::onBarcodeEdited()
{
    // A burst of scanner keystrokes collapses into one lookup of the final text.
    m_lastResolved.clear();
    m_barcodeTimer.start();
}

// m_saving stops saveProductDialog() from being entered twice, and the disabled button shows it.
// It must be reset before any return that leaves the dialog open, or the product could not be
// saved again.
void ProductDialog::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setEnabled(!saving);
}

// accept() and reject() both end here, as does closing the window, so this one place stops the
// timer. A barcode typed just before closing would otherwise still start a lookup with its
// messages on a closed dialog.
void ProductDialog::done(int result)
{
    m_barcodeTimer.stop();
    QDialog::done(result);
}

// Decides whether a write may go ahead, asked anew for each one. The two optional checks differ
// when absent: without catalogueEditable the catalogue counts as editable, but without
// checkProductRight the answer is no. No member is touched after the wait, so callers need just
// their own test that the dialog still exists.
QCoro::Task<bool> ProductDialog::mayWrite(QString rightKey)
{
    if (m_services.catalogueEditable && !m_services.catalogueEditable())
        co_return false;
    if (!m_services.checkProductRight)
        co_return false;
    auto checking = m_services.checkProductRight(rightKey);
    co_return co_await checking;
}

// Looks for the code among the stored products first and then in the sample archive, and fills the
// form only from the archive. A stored product is reported by name and nothing is taken from it.
// Calls with an empty code, during a running search, or for a code already filled in from the
// archive do nothing.
QCoro::Task<> ProductDialog::lookupBarcodeInDialog()
{
    const QString code = normalizeBarcode(m_form.barcode);
    if (code.isEmpty() || m_searching || code == m_lastResolved)
        co_return;
    // The dialog can be destroyed while the coroutine waits. After a wait, self has to be tested
    // before any member is used, since "this" may then point to freed memory.
    QPointer self(this);
    setSearching(true);
    setStatus(kSearching);
    // Ends the search on paths where the dialog still exists. The status is cleared only if it is
    // still the searching text: an outcome such as "Zaten kayıtlı" stays, while an outdated answer
    // leaves the normal placeholder.
    const auto finish = [self] {
        if (!self)
            return;
        self->setSearching(false);
        if (self->m_status == kSearching)
            self->setStatus(QString());
    };

    auto finding = m_services.products->findProductByBarcode(code, m_form.productId);
    const std::optional<ProductRecord> existing = co_await finding;
    if (!self)
        co_return;
    // An answer for a code the field no longer holds changes nothing.
    if (normalizeBarcode(m_form.barcode) != code) {
        // The search state still has to be reset here, or the button would stay hidden and later
        // lookups would return at once.
        finish();
        co_return;
    }
    if (existing) {
        // m_lastResolved is not set on this path or when the archive has no entry, so pressing
        // search again repeats the lookup and its message. That also picks up a product stored in
        // the meantime.
        setStatus(QStringLiteral("Zaten kayıtlı"));
        core::showColoredSnackBar(this,
            QStringLiteral("Bu ürün zaten kayıtlı (") + existing->name + QStringLiteral("). Stok güncelleyebilirsiniz."),
            core::colors::warning);
        finish();
        co_return;
    }
    const std::optional<SampleArchiveEntry> entry = SampleProductArchive::lookup(code);
    if (!entry) {
        setStatus(QStringLiteral("Arşivde bulunamadı"));
        core::showColoredSnackBar(
            this, QStringLiteral("Hazır arşivde bulunamadı. Bilgileri elle girebilirsiniz."), kBlueGrey);
        finish();
        co_return;
    }
    const QString name = applyArchiveEntry(m_form, *entry);
    setStatus(QStringLiteral("Bulundu: ") + name);
    rebuild();
    // Remembering the code keeps Enter or the pending timer from applying the same archive entry
    // again and overwriting what the user has corrected since. The next edit of the barcode clears
    // it.
    m_lastResolved = code;
    core::showColoredSnackBar(this, QStringLiteral("Hazır arşivden bulundu: ") + name, core::colors::success);
    m_buyPrice->setFocus();
    finish();
}

// Adds to or takes from the stock of a stored product at once, without waiting for Save, so
// cancelling the dialog afterwards does not undo it. The amount is asked first, then checked
// against the shown stock, then the right is checked, and only then is the change made.
QCoro::Task<> ProductDialog::adjustStockInDialog(bool add)
{
    if (!m_form.editing() || m_adjusting)
        co_return;
    QPointer self(this);
    auto asking = ProductStockAmountDialog::ask(this, add ? QStringLiteral("Stok Ekle") : QStringLiteral("Stok Eksilt"));
    const std::optional<qint64> amount = co_await asking;
    if (!self || !amount || *amount <= 0)
        co_return;
    // An early answer from the number in the form, with an unreadable one counted as 0. With 3
    // shown, taking 5 gives -2 and is refused, while taking 3 gives 0 and goes on. The stored
    // stock may differ from the shown one, so the adjustment can still answer BelowZero.
    const double shown = typedStock(m_form).value_or(0);
    if (shown + double(add ? *amount : -*amount) < 0) {
        core::showColoredSnackBar(this, QStringLiteral("Stok sıfırın altına düşemez"), core::colors::warning, core::kLongSnackBarMs);
        co_return;
    }
    // Set after the amount is known and reset on each later path where the dialog still exists. A
    // cancelled amount dialog therefore leaves nothing to reset.
    m_adjusting = true;
    auto checking = mayWrite(auth::kEditProductRight);
    const bool allowed = co_await checking;
    if (!self)
        co_return;
    if (!allowed) {
        m_adjusting = false;
        core::showColoredSnackBar(this, core::kNoRightText, core::colors::error);
        co_return;
    }
    // The amount is passed as a signed difference and not as a new total: adding 5 sends 5,
    // removing 5 sends -5. Reading productId without a test relies on the editing() check at the
    // top.
    auto adjusting = adjustProductStock(*m_services.database, *m_services.notifier, m_services.clock,
        *m_form.productId, add ? *amount : -*amount);
    const StockAdjustment result = co_await adjusting;
    if (!self)
        co_return;
    m_adjusting = false;
    switch (result.outcome) {
    case StockAdjustment::Outcome::Applied:
        // The form takes the stock reported by the adjustment instead of computing it from the
        // shown number, so the field also reflects changes made elsewhere since the dialog was
        // opened.
        stockStoredAs(m_form, result.newStock);
        rebuild();
        core::showColoredSnackBar(this,
            QString::number(*amount) + (add ? QStringLiteral(" adet stok eklendi") : QStringLiteral(" adet stok düşüldü")),
            core::colors::success);
        break;
    case StockAdjustment::Outcome::BelowZero:
        core::showColoredSnackBar(this, QStringLiteral("Stok sıfırın altına düşemez"), core::colors::warning, core::kLongSnackBarMs);
        break;
    case StockAdjustment::Outcome::NotTracked:
    case StockAdjustment::Outcome::Failed:
        core::showColoredSnackBar(this, QStringLiteral("Stok güncellenemedi."), core::colors::error);
        break;
    }
}

// Lets the user choose a picture and puts its path into the form; the file is not handed to the
// store until the product is saved.
QCoro::Task<> ProductDialog::pickProductImage()
{
    QPointer self(this);
    // The picker is a local copy held across the wait. If it is a lambda coroutine with captures,
    // those live in the function object, which must therefore exist until the coroutine has
    // finished, even when the dialog has gone.
    const ImageFilePicker picker = m_services.pickImageFile ? m_services.pickImageFile : systemImageFilePicker();
    auto picking = picker(this);
    const std::optional<QString> file = co_await picking;
    if (!self || !file || file->isEmpty())
        co_return;
    // Needed although the file dialog filters by type, because its second filter offers all files
    // and another picker may not filter at all. A refused file leaves the earlier picture in
    // place.
    if (!ProductImageFiles::isSupportedImageFile(*file)) {
        core::showInfoSnackBar(this, QStringLiteral("JPG, PNG, WEBP veya GIF seçin."), core::colors::darkInk, core::kLongSnackBarMs);
        co_return;
    }
    m_form.pickedImage = *file;
    // A new picture takes back an earlier removal. With the mark left on, the form would ask for a
    // new picture and for none at the same time.
    m_form.imageRemoved = false;
    rebuild();
}

// Validates, checks the right, writes, and closes the dialog on success. The result is true when
// the product was stored. On a refusal or failure the dialog stays open with everything typed, so
// the user can correct it and save again.
QCoro::Task<bool> ProductDialog::saveProductDialog()
{
    if (m_saving)
        co_return false;
    const ProductFormErrors errors = validateProductForm(m_form);
    showErrors(errors);
    if (!errors.ok())
        co_return false;
    QPointer self(this);
    setSaving(true);
    // Adding and editing are separate rights, chosen by whether the form belongs to a stored
    // product.
    auto checking = mayWrite(m_form.editing() ? auth::kEditProductRight : auth::kAddProductRight);
    const bool allowed = co_await checking;
    if (!self)
        co_return false;
    if (!allowed) {
        setSaving(false);
        core::showColoredSnackBar(this, core::kNoRightText, core::colors::error);
        co_return false;
    }

    const ProductFormWrite write = productFormWrite(m_form);
    ProductStore::ImageChange image;
    // A stored path outside product_images is never handed on, so nothing there is deleted.
    image.deletablePath = isConfinedProductImagePath(m_form.storedImage) ? m_form.storedImage : QString();
    image.pickedFile = m_form.pickedImage;
    image.removed = m_form.imageRemoved;
    auto saving = m_services.products->saveProductForm(write, image);
    const ProductFormSaveResult result = co_await saving;
    // The product may have been stored although the dialog is gone, so the real outcome is
    // returned. The saved row can no longer be kept, and no message is shown.
    if (!self)
        co_return result.saved();
    setSaving(false);

    using Outcome = ProductFormSaveResult::Outcome;
    switch (result.outcome) {
    case Outcome::Saved: {
        // The row for the caller is put together from the written values, the id and the new image
        // path, without reading the product again. It holds the columns that were written, which
        // may be fewer than the table has.
        QVariantMap row = write.values;
        row.insert(QStringLiteral("id"), result.id);
        if (!result.imagePath.isEmpty())
            row.insert(QStringLiteral("image_path"), result.imagePath);
        m_saved = row;
        // A failed picture does not undo the save. The message goes to the parent because accept()
        // closes this dialog right after, and a message on it would vanish with it.
        if (result.imageFailed && parentWidget())
            core::showColoredSnackBar(parentWidget(), QStringLiteral("Ürün resmi kaydedilemedi."), core::colors::error);
        accept();
        co_return true;
    }
    case Outcome::DuplicateBarcode:
        core::showColoredSnackBar(this,
            QStringLiteral("Bu ürün zaten kayıtlı (") + result.conflict + QStringLiteral("). Stok güncelleyebilirsiniz."),
            core::colors::warning);
        break;
    case Outcome::DuplicateVariantBarcode:
        core::showColoredSnackBar(this, QStringLiteral("Varyant barkodu zaten kullanılıyor: ") + result.conflict, core::colors::error);
        break;
    // A product that no longer exists and a failed write get the same message, and the dialog
    // stays open in both cases.
    case Outcome::Missing:
    case Outcome::Failed:
        core::showColoredSnackBar(this, QStringLiteral("Ürün kaydedilemedi."), core::colors::error);
        break;
    }
    co_return false;
}

// Loads what the form needs, opens the dialog and waits for it to close. Nothing is returned when
// the parent is missing or hidden, the product is not found, or the dialog closes without saving.
// Services and callback are taken by value because a coroutine outlives the call that started it,
// and a reference could dangle after the first wait.
QCoro::Task<std::optional<QVariantMap>> showProductDialog(
    QWidget* parent, ProductDialogServices services, std::optional<qint64> productId, std::function<void()> onDelete)
{
    // The parent can be destroyed during any of the waits below. Each one is followed by a test of
    // host, so no dialog is opened or message shown on a widget that has gone.
    QPointer<QWidget> host(parent);
    if (!host || !host->isVisible())
        co_return std::nullopt;
    if (!services.categories->isLoaded()) {
        auto loading = services.categories->ensureCategoriesLoaded();
        co_await loading;
        if (!host)
            co_return std::nullopt;
    }

    ProductFormContext context;
    context.categoryNames = services.categories->allCategoryNames();
    // Services left empty have a default: retail as the operation mode, and no textile sector. In
    // that case the variants are not loaded and the form has no variants editor.
    context.operationMode = services.operationMode ? services.operationMode() : core::BusinessOperationMode::retail;
    context.textileSector = services.textileSector && services.textileSector();
    if (services.listBranches) {
        auto listing = services.listBranches();
        context.branches = co_await listing;
        if (!host)
            co_return std::nullopt;
    }
    // Branch prices are read just for a stored product and from two branches up. A new product has
    // none yet, and with a single branch the query is skipped.
    if (context.branches.size() >= 2 && productId) {
        auto reading = services.products->getBranchProductPrices();
        context.branchPrices = co_await reading;
        if (!host)
            co_return std::nullopt;
    }

    ProductForm form;
    if (productId) {
        auto reading = services.products->getProductRow(*productId);
        const std::optional<QVariantMap> row = co_await reading;
        if (!host)
            co_return std::nullopt;
        if (!row) {
            core::showColoredSnackBar(host, QStringLiteral("Ürün bulunamadı."), core::colors::error);
            co_return std::nullopt;
        }
        QList<ProductVariant> variants;
        // Variants stay empty outside the textile sector, even if the product has some stored.
        if (context.textileSector) {
            auto loading = services.products->getProductVariants(*productId);
            variants = co_await loading;
            if (!host)
                co_return std::nullopt;
        }
        form = productFormFromRow(*row, variants, context);
    } else {
        form = newProductForm(context);
    }

    // The services are moved into the dialog, so they must not be used below this line. The delete
    // button is offered only when there is a callback to carry it out.
    auto* dialog = new ProductDialog(std::move(services), std::move(form), bool(onDelete), host);
    // The answer is copied out while the dialog can still be read, and shared with the closing
    // function, so the code after the wait does not have to touch the dialog.
    auto deleteAsked = std::make_shared<bool>(false);
    auto waiting = core::openDialogForResult<std::optional<QVariantMap>>(dialog, [dialog, deleteAsked] {
        *deleteAsked = dialog->deleteRequested();
        return dialog->savedRow();
    });
    const std::optional<QVariantMap> saved = co_await waiting;
    // The callback runs after the dialog has closed, so any question it asks does not appear on
    // top of the form. It is skipped when the parent has gone.
    if (*deleteAsked && onDelete && host)
        onDelete();
    co_return saved;
}

} // namespace tarvo::catalog
