/*
 * Builds the form for a new or existing campaign and writes it through the store without blocking
 * the window. The constructor fills the fields from the campaign or from defaults, then connects
 * the quantities and product boxes to refreshRule, which rewrites the rule sentence as they
 * change. The main button starts submitCampaignEditor, which validates, locks the buttons, awaits
 * the store and then accepts or shows a message. Two flags steer this: m_saving blocks a second
 * submit, and m_finished, set in done, stops a late result from touching a closed dialog.
 */
#include "sales/ui/campaign_editor_dialog.h"

#include "core/ui/dialog_wait.h"

#include "core/date_time_text.h"
#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "platform/clock.h"
#include "sales/campaign_rule_text.h"
#include "sales/campaign_store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoroFuture>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QScrollArea>

#include <algorithm>
#include <memory>

namespace tarvo::sales::ui {

namespace {

// A scroll area as tall as its content, so the dialog only scrolls when the window is too short.
class FittingScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // The hint is the content's own size plus the frame on both sides, in place of QScrollArea's
    // hint, which Qt caps. With a frame width of 1, content of 400 x 600 asks for 402 x 602; with
    // NoFrame, as used below, nothing is added.
    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        return widget()->sizeHint() + QSize(frame, frame);
    }
};

QLabel* plainLabel(const QString& text, int size, int weight, const QColor& color, QWidget* parent)
{
    QLabel* label = core::makePlainLabel(text, size, weight, color, parent);
    label->setWordWrap(true);
    return label;
}

QWidget* fieldBlock(const QString& title, QWidget* field, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* column = core::makeColumn(block, 6);
    QLabel* label = plainLabel(title, 13, 600, core::colors::darkInk, block);
    // The buddy link ties the label to its input for assistive tools, since the two are otherwise
    // separate widgets.
    label->setBuddy(field);
    column->addWidget(label);
    // The input fields are created without a parent; from here on the block owns them and deletes
    // them with the dialog.
    field->setParent(block);
    field->setMinimumHeight(40);
    column->addWidget(field);
    return block;
}

QLineEdit* quantityField(const QString& text, const QString& hint, const QString& objectName)
{
    auto* field = new QLineEdit(text);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    // This hint shapes an on-screen keyboard but does not reject typed letters, so the text still
    // has to be parsed when the campaign is saved.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

// Items carry the product id as their data, so the chosen product is read back by id and two
// products with the same name stay distinct.
QComboBox* productBox(const QList<catalog::ProductRecord>& products, std::optional<qint64> chosen,
    const QString& objectName)
{
    auto* box = new QComboBox;
    box->setObjectName(objectName);
    box->setPlaceholderText(QStringLiteral("Ürün seçin"));
    for (const catalog::ProductRecord& product : products)
        box->addItem(product.name.isEmpty() ? QStringLiteral("—") : product.name, product.id);
    if (chosen) {
        int index = box->findData(*chosen);
        // A product deleted since keeps the campaign's choice, shown by its id.
        if (index < 0) {
            box->addItem(campaignProductLabel(chosen, products), *chosen);
            index = box->count() - 1;
        }
        box->setCurrentIndex(index);
    } else {
        // Index -1 means nothing is chosen: the placeholder shows, and saving is refused until the
        // user picks a product.
        box->setCurrentIndex(-1);
    }
    return box;
}

} // namespace

CampaignEditorDialog::CampaignEditorDialog(CampaignStore& store, QList<catalog::ProductRecord> products,
    std::optional<catalog::Campaign> campaign, QWidget* parent)
    : QDialog(parent)
    , m_store(store)
    , m_products(std::move(products))
    , m_campaign(std::move(campaign))
{
    // Plain code-unit order, as the product list is stored; not a Turkish collation.
    std::stable_sort(m_products.begin(), m_products.end(),
        [](const catalog::ProductRecord& a, const catalog::ProductRecord& b) { return a.name < b.name; });

    // This one flag decides the title, the starting values and the label of the main button. A new
    // campaign starts with buy 3, get 1 free, switched on and with no products chosen.
    const bool editing = m_campaign.has_value();
    const QString title = editing ? QStringLiteral("Kampanyayı Düzenle") : QStringLiteral("Yeni Kampanya");
    setWindowTitle(title);
    setModal(true);

    auto* outer = core::makeColumn(this, 16);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->addWidget(plainLabel(title, 20, 600, core::colors::headingInk, this));

    // Made without a parent because setWidget below passes it to the scroll area, which then owns
    // it and the fields inside.
    auto* body = new QWidget;
    auto* column = core::makeColumn(body, 14);

    m_name = new QLineEdit(editing ? m_campaign->name : QString());
    m_name->setObjectName(QStringLiteral("campaignName"));
    m_name->setPlaceholderText(QStringLiteral("Örn: 3 kola al 1 bedava"));
    column->addWidget(fieldBlock(QStringLiteral("Kampanya Adı"), m_name, body));

    m_buyProduct = productBox(m_products, editing ? std::optional(m_campaign->buyProductId) : std::nullopt,
        QStringLiteral("buyProduct"));
    column->addWidget(fieldBlock(QStringLiteral("Alınacak Ürün"), m_buyProduct, body));

    m_buyQuantity = quantityField(editing ? QString::number(m_campaign->buyQuantity) : QStringLiteral("3"),
        QStringLiteral("3"), QStringLiteral("buyQuantity"));
    column->addWidget(fieldBlock(QStringLiteral("Alış Adedi"), m_buyQuantity, body));

    m_freeProduct = productBox(m_products, editing ? std::optional(m_campaign->freeProductId) : std::nullopt,
        QStringLiteral("freeProduct"));
    column->addWidget(fieldBlock(QStringLiteral("Bedava Ürün"), m_freeProduct, body));

    m_freeQuantity = quantityField(editing ? QString::number(m_campaign->freeQuantity) : QStringLiteral("1"),
        QStringLiteral("1"), QStringLiteral("freeQuantity"));
    column->addWidget(fieldBlock(QStringLiteral("Bedava Adet"), m_freeQuantity, body));

    auto* ruleBox = new QFrame(body);
    ruleBox->setObjectName(QStringLiteral("campaignRuleBox"));
    ruleBox->setStyleSheet(QStringLiteral("#campaignRuleBox { background: #E3F2FD; border-radius: 12px; }"));
    auto* ruleLayout = core::makeColumn(ruleBox, 0);
    ruleLayout->setContentsMargins(14, 12, 14, 12);
    m_rule = plainLabel(QString(), 14, 600, core::colors::primaryBlue, ruleBox);
    m_rule->setObjectName(QStringLiteral("campaignRule"));
    ruleLayout->addWidget(m_rule);
    column->addWidget(ruleBox);

    auto* activeRow = core::makeRow(12);
    auto* activeTexts = core::makeColumn(2);
    activeTexts->addWidget(plainLabel(QStringLiteral("Aktif"), 14, 600, core::colors::darkInk, body));
    activeTexts->addWidget(
        plainLabel(QStringLiteral("Pasif kampanyalar satışta uygulanmaz"), 12, 400, core::colors::slateText, body));
    activeRow->addLayout(activeTexts, 1);
    m_active = new QCheckBox(body);
    m_active->setObjectName(QStringLiteral("campaignActive"));
    m_active->setAccessibleName(QStringLiteral("Aktif"));
    m_active->setChecked(editing ? m_campaign->active : true);
    activeRow->addWidget(m_active, 0, Qt::AlignVCenter);
    column->addLayout(activeRow);

    auto* scroll = new FittingScrollArea(this);
    // The body follows the width of the scroll area, so long labels wrap; with the horizontal bar
    // off, wider content could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    outer->addWidget(new core::DialogSizeBox(scroll, 480, std::nullopt, this));

    auto* buttons = core::makeRow(8);
    buttons->addStretch(1);
    m_cancel = new core::KitButton(
        QStringLiteral("İptal"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, this);
    m_cancel->setObjectName(QStringLiteral("campaignCancel"));
    buttons->addWidget(m_cancel);
    m_save = new core::KitButton(editing ? QStringLiteral("Güncelle") : QStringLiteral("Oluştur"),
        core::KitButtonStyle::filled(core::colors::primaryBlue), {}, this);
    m_save->setObjectName(QStringLiteral("campaignSave"));
    buttons->addWidget(m_save);
    outer->addLayout(buttons);
    m_spinner = new core::BusySpinner(18, 2, Qt::white, m_save);
    m_spinner->hide();

    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    // The returned task is dropped and the coroutine runs on by itself, so it has to guard against
    // repeated clicks and against the dialog going away.
    connect(m_save, &QAbstractButton::clicked, this, [this] { submitCampaignEditor(); });
    // Connected after the fields are filled, so building the form triggers no refresh; the direct
    // call at the end writes the first rule text. Name and active state are not connected, as the
    // rule text does not use them.
    for (QLineEdit* field : { m_buyQuantity, m_freeQuantity })
        connect(field, &QLineEdit::textChanged, this, &CampaignEditorDialog::refreshRule);
    for (QComboBox* box : { m_buyProduct, m_freeProduct })
        connect(box, &QComboBox::currentIndexChanged, this, &CampaignEditorDialog::refreshRule);
    refreshRule();
}

std::optional<qint64> CampaignEditorDialog::chosenProduct(const QComboBox* box) const
{
    if (box->currentIndex() < 0)
        return std::nullopt;
    return box->currentData().toLongLong();
}

void CampaignEditorDialog::refreshRule()
{
    // Quantities are passed as raw text, so empty or half-typed input also reaches
    // campaignRuleText while the user is typing.
    m_rule->setText(campaignRuleText(m_buyQuantity->text(), m_freeQuantity->text(), chosenProduct(m_buyProduct),
        chosenProduct(m_freeProduct), m_products));
}

// Locks or frees both buttons and swaps the spinner into the main one. Disabling the cancel button
// does not stop Escape or the window's close button, which is why m_finished is tracked as well.
void CampaignEditorDialog::setSaving(bool saving)
{
    m_saving = saving;
    m_cancel->setEnabled(!saving);
    m_save->setEnabled(!saving);
    m_spinner->setVisible(saving);
    m_save->setContentWidget(saving ? m_spinner : nullptr);
}

void CampaignEditorDialog::showRefusal(const QString& text)
{
    core::showColoredSnackBar(this, text, core::colors::error, core::kLongSnackBarMs);
}

// Accept, reject, Escape and the window's close button all end up here, so one override catches
// them. Closing during a save does not cancel the write; it only makes the waiting coroutine leave
// the dialog alone.
void CampaignEditorDialog::done(int result)
{
    m_finished = true;
    QDialog::done(result);
}

QCoro::Task<> CampaignEditorDialog::submitCampaignEditor()
{
    // A second click during a save, or a call after closing, ends here before anything is read or
    // written.
    if (m_saving || m_finished)
        co_return;
    // Trimming comes before the empty test, so a name made of spaces is refused and outer spaces
    // are not stored.
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        showRefusal(QStringLiteral("Kampanya adı girin"));
        co_return;
    }
    const std::optional<qint64> buyProduct = chosenProduct(m_buyProduct);
    const std::optional<qint64> freeProduct = chosenProduct(m_freeProduct);
    if (!buyProduct || !freeProduct) {
        showRefusal(QStringLiteral("Alış ve bedava ürünlerini seçin"));
        co_return;
    }
    const std::optional<qint64> buy = readCampaignQuantity(m_buyQuantity->text());
    // Unreadable text and numbers below 1 get the same message, so 0 or -2 is refused just like
    // letters.
    if (!buy || *buy < 1) {
        showRefusal(QStringLiteral("Geçerli bir alış adedi girin"));
        co_return;
    }
    const std::optional<qint64> free = readCampaignQuantity(m_freeQuantity->text());
    if (!free || *free < 1) {
        showRefusal(QStringLiteral("Geçerli bir bedava adet girin"));
        co_return;
    }

    setSaving(true);
    // The row is complete before the first co_await, so edits made to the fields during the save
    // do not change what is stored.
    QVariantMap row {
        { QStringLiteral("name"), name },
        { QStringLiteral("buy_product_id"), *buyProduct },
        { QStringLiteral("buy_quantity"), *buy },
        { QStringLiteral("free_product_id"), *freeProduct },
        { QStringLiteral("free_quantity"), *free },
        { QStringLiteral("is_active"), m_active->isChecked() ? 1 : 0 },
    };
    // The dialog can be destroyed while the store works, yet the coroutine goes on; this pointer
    // turns null then and tells it that the members are gone.
    QPointer<CampaignEditorDialog> self(this);
    bool ok = false;
    if (m_campaign) {
        // created_at is left out: the stored text stays exactly as it was written.
        QFuture<int> updating = m_store.updatePromotion(m_campaign->id, row);
        const int changed = co_await updating;
        // An update that changed no row, for example because the campaign was deleted meanwhile,
        // counts as a failed save.
        ok = changed > 0;
    } else {
        // The creation time is set on insert, from the store's clock rather than directly from the
        // system.
        row.insert(QStringLiteral("created_at"), core::isoLocalText(m_store.clock().now()));
        QFuture<qint64> inserting = m_store.insertPromotion(row);
        const qint64 id = co_await inserting;
        ok = id > 0;
    }
    // The order matters: m_finished is a member and may be read only once self has shown that the
    // dialog still exists.
    if (!self || m_finished)
        co_return;
    setSaving(false);
    if (ok)
        accept();
    else
        showRefusal(QStringLiteral("Kampanya kaydedilemedi"));
}

QCoro::Task<bool> showCampaignEditor(QWidget* parent, CampaignStore& store, QList<catalog::ProductRecord> products,
    std::optional<catalog::Campaign> campaign)
{
    auto waiting = core::openDialogAndWait(
        new CampaignEditorDialog(store, std::move(products), std::move(campaign), parent));
    co_return co_await waiting;
}

} // namespace tarvo::sales::ui
