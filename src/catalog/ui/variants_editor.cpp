/*
 * Edits product variants as a column of cards, each backed by one EditRow in m_rows. Field signals
 * write the user's input into the row, then changed() builds a fresh list from all rows and emits
 * it. Handlers find their row by its card, because positions shift on removal and addresses can
 * move when the list grows. Filling the editor at construction emits nothing; adding, editing or
 * removing a row does.
 */
#include "catalog/ui/variants_editor.h"

#include "catalog/barcode.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/kit_button.h"
#include "devices/barcode_scanner_service.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo::catalog {

namespace {

// Stands at index 0 of both choice boxes and means no value; the text itself is not written into a
// row.
const QString kNone = QStringLiteral("—");

// Index 0 is the dash and the fixed choices follow. With the twelve sizes at 1 to 12, a stored
// "37" is appended at 13 and selected there.
QComboBox* choiceBox(const QString& objectName, const QStringList& choices, const QString& current, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->addItem(kNone);
    box->addItems(choices);
    // A value outside the fixed choices (older data) is kept as its own entry.
    if (!current.isEmpty() && !choices.contains(current))
        box->addItem(current);
    // Index -1 leaves the box with nothing selected, so an unset value does not look like a
    // deliberate pick of the dash.
    box->setCurrentIndex(current.isEmpty() ? -1 : box->findText(current));
    return box;
}

QLineEdit* field(const QString& objectName, const QString& placeholder, const QString& text, QWidget* parent)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(placeholder);
    return edit;
}

} // namespace

// The order here is the order in the box. The texts themselves are what rows hold, so a renamed
// entry makes products with the former text show it as an extra choice.
const QStringList& VariantsEditor::sizes()
{
    static const QStringList list { QStringLiteral("XS"), QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L"),
        QStringLiteral("XL"), QStringLiteral("XXL"), QStringLiteral("36"), QStringLiteral("38"), QStringLiteral("40"),
        QStringLiteral("42"), QStringLiteral("44"), QStringLiteral("46") };
    return list;
}

const QStringList& VariantsEditor::colours()
{
    static const QStringList list { QStringLiteral("Siyah"), QStringLiteral("Beyaz"), QStringLiteral("Lacivert"),
        QStringLiteral("Gri"), QStringLiteral("Kırmızı"), QStringLiteral("Mavi"), QStringLiteral("Yeşil"),
        QStringLiteral("Bej"), QStringLiteral("Ekru") };
    return list;
}

VariantsEditor::VariantsEditor(const QList<ProductVariant>& variants, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Beden / Renk Varyantları"), this);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(15);
    title->setFont(titleFont);
    header->addWidget(title, 1);
    auto* add = new core::KitButton(
        QStringLiteral("Varyant Ekle"), core::KitButtonStyle::text(core::colors::primaryBlue), core::KitIcon::named(QStringLiteral("add")), this);
    add->setObjectName(QStringLiteral("variantAdd"));
    header->addWidget(add);
    outer->addLayout(header);

    m_empty = new QLabel(QStringLiteral("Henüz varyant yok. Beden ve renk kombinasyonları ekleyin."), this);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    QPalette palette = m_empty->palette();
    palette.setColor(QPalette::WindowText, core::colors::slateText);
    m_empty->setPalette(palette);
    outer->addWidget(m_empty);

    m_list = new QVBoxLayout;
    m_list->setSpacing(10);
    outer->addLayout(m_list);

    // Goes through addRow without changed(), so the stored variants appear without being reported
    // as an edit.
    for (const ProductVariant& v : variants)
        addRow({ v.id, v.size, v.color, v.barcode, v.stock, v.priceOverride, v.active, nullptr });
    m_empty->setVisible(m_rows.isEmpty());

    // A new row starts from the EditRow defaults, with id 0, stock 0 and active set, and is handed
    // over at once, before anything is typed.
    connect(add, &QAbstractButton::clicked, this, [this] {
        addRow({});
        changed();
    });
}

QWidget* VariantsEditor::rowCard(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).card : nullptr;
}

// Builds the card from the row's values, stores the row with its card pointer, and only then
// connects the signals, so setting the start values triggers no handler.
void VariantsEditor::addRow(EditRow row)
{
    auto* card = new QFrame(this);
    card->setFrameShape(QFrame::StyledPanel);
    card->setAutoFillBackground(true);
    QPalette palette = card->palette();
    palette.setColor(QPalette::Window, core::colors::fieldFill);
    card->setPalette(palette);
    auto* layout = new QVBoxLayout(card);
    auto* first = new QHBoxLayout;
    QComboBox* size = choiceBox(QStringLiteral("variantSize"), sizes(), row.size, card);
    QComboBox* colour = choiceBox(QStringLiteral("variantColour"), colours(), row.colour, card);
    auto* remove = new QToolButton(card);
    remove->setObjectName(QStringLiteral("variantDelete"));
    remove->setToolTip(QStringLiteral("Sil"));
    remove->setIcon(core::KitIcon::named(QStringLiteral("delete")).icon(18, core::colors::error));
    first->addWidget(size, 1);
    first->addWidget(colour, 1);
    first->addWidget(remove);
    layout->addLayout(first);

    auto* second = new QHBoxLayout;
    QLineEdit* barcode = field(QStringLiteral("variantBarcode"), QStringLiteral("Barkod"), row.barcode, card);
    devices::BarcodeScannerService::markBarcodeEntryField(barcode);
    QLineEdit* stock = field(QStringLiteral("variantStock"), QStringLiteral("Stok"), QString::number(row.stock), card);
    // Accepts digits or an empty field, so no sign or separator can be typed. The field owns the
    // validator.
    stock->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), stock));
    stock->setInputMethodHints(Qt::ImhDigitsOnly);
    QLineEdit* price = field(QStringLiteral("variantPrice"), QStringLiteral("Özel fiyat"),
        row.priceOverride ? QString::number(*row.priceOverride) : QString(), card);
    price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    second->addWidget(barcode, 2);
    second->addWidget(stock, 1);
    second->addWidget(price, 1);
    layout->addLayout(second);

    row.card = card;
    m_rows.append(row);
    m_list->addWidget(card);
    m_empty->setVisible(false);

    // Makes the handler for either box; sizeBox picks both the widget to read and the row member
    // to write. The boxes are found by object name, so those names must match the ones given
    // above.
    const auto onChoice = [this, card](bool sizeBox) {
        return [this, card, sizeBox](int) {
            auto* box = card->findChild<QComboBox*>(sizeBox ? QStringLiteral("variantSize") : QStringLiteral("variantColour"));
            // Both -1 (nothing selected) and 0 (the dash) become a null string.
            const QString text = box->currentIndex() <= 0 ? QString() : box->currentText();
            if (EditRow* r = rowOf(card)) {
                (sizeBox ? r->size : r->colour) = text;
                changed();
            }
        };
    };
    connect(size, &QComboBox::currentIndexChanged, this, onChoice(true));
    connect(colour, &QComboBox::currentIndexChanged, this, onChoice(false));
    // textEdited fires for user edits but not for setText, so filling a field from code leaves the
    // row unchanged.
    connect(barcode, &QLineEdit::textEdited, this, [this, card](const QString& text) {
        if (EditRow* r = rowOf(card)) {
            r->barcode = text;
            changed();
        }
    });
    connect(stock, &QLineEdit::textEdited, this, [this, card](const QString& text) {
        if (EditRow* r = rowOf(card)) {
            bool ok = false;
            const qint64 value = text.trimmed().toLongLong(&ok, 10);
            // "12" gives 12. An emptied field or a number too large for qint64 fails to parse and
            // counts as 0.
            r->stock = ok ? value : 0;
            changed();
        }
    });
    connect(price, &QLineEdit::textEdited, this, [this, card](const QString& text) {
        if (EditRow* r = rowOf(card)) {
            r->priceOverride = core::readDecimalText(text);
            changed();
        }
    });
    connect(remove, &QToolButton::clicked, this, [this, card] {
        removeRow(card);
        changed();
    });
}

// Called from the click of a button inside the card, so the card is hidden now and destroyed
// later; deleting it here would destroy the sender while its signal is still being delivered.
void VariantsEditor::removeRow(QWidget* card)
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).card == card) {
            m_rows.removeAt(i);
            card->hide();
            card->deleteLater();
            break;
        }
    }
    m_empty->setVisible(m_rows.isEmpty());
}

// The pointer holds only until m_rows next changes. Null means the card no longer has a row, and
// the handlers then do nothing.
VariantsEditor::EditRow* VariantsEditor::rowOf(QWidget* card)
{
    for (EditRow& row : m_rows) {
        if (row.card == card)
            return &row;
    }
    return nullptr;
}

// Cleans the texts on the way out while the rows keep what was typed: " M " becomes "M", and
// blanks become a null string. Every row is returned, even an untouched one.
QList<ProductVariant> VariantsEditor::variants() const
{
    QList<ProductVariant> list;
    for (const EditRow& row : m_rows) {
        ProductVariant v;
        v.id = row.id;
        v.size = row.size.trimmed().isEmpty() ? QString() : row.size.trimmed();
        v.color = row.colour.trimmed().isEmpty() ? QString() : row.colour.trimmed();
        const QString barcode = row.barcode.trimmed();
        v.barcode = barcode.isEmpty() ? QString() : normalizeBarcode(barcode);
        v.stock = row.stock;
        v.priceOverride = row.priceOverride;
        v.active = row.active;
        list.append(v);
    }
    return list;
}

// Runs on each keystroke too, so receivers get the whole list every time and can replace theirs
// with it.
void VariantsEditor::changed() { emit variantsEdited(variants()); }

} // namespace tarvo::catalog
