/*
 * Lays out, measures, paints and hit-tests one row of a cart page. A single function, geometry(),
 * places the parts for sizeHint, paint and editorEvent, so what is drawn, how tall a row is and
 * where a tap counts agree as long as all three go through it. Parts that a row does not offer
 * stay empty rectangles, and painting and hit testing skip them. A tap ends in one of the
 * callbacks, which receives the row's key and runs after the event has been handled.
 */
#include "sales/ui/cart_line_tile.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/kit_icon.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace tarvo::sales::ui {

namespace {

const QColor kDeepOrange { 0xE6, 0x4A, 0x19 };
const QColor kGiftFill { 0xFF, 0xF3, 0xE0 };
const QColor kSelectedFill { 0xE3, 0xF2, 0xFD };
const QColor kLineFill { 0xF1, 0xF5, 0xF9 };
const QColor kLineBorder { 0xBB, 0xDE, 0xFB };
const QColor kDeleteRed { 0xE5, 0x39, 0x35 };
constexpr int kMargin = 4; // between rows
constexpr int kPad = 10;
constexpr int kStep = 34;
// 34 + 2 + 40 + 2 + 34 = 112 pixels. geometry() places the three parts with the same gaps, so a
// change here must be made there as well.
constexpr int kStepperWidth = kStep + 2 + 40 + 2 + kStep; // decrement, quantity, increment
// Below this much room for the name beside the stepper (a narrow window's cart), the stepper moves to
// a row of its own under the texts.
constexpr int kMinNameWidth = 120;

const QString kDiscountButtonText = QStringLiteral("İsk. %");

QString giftText(const CartDisplayRow& row)
{
    return QStringLiteral("Kampanya — ") + QString::number(row.freeUnits) + QStringLiteral(" adet bedava");
}

int lineHeight(const QFont& font)
{
    return QFontMetrics(font).height();
}

} // namespace

CartTilePart CartLineTileGeometry::partAt(const QPoint& point) const
{
    if (!box.contains(point))
        return CartTilePart::none;
    // The parts lie inside the box, so they are tested first and the row itself is the answer only
    // when none of them matches. The name, price and amount are not listed: a tap on them counts
    // as a tap on the row.
    const std::pair<const QRect*, CartTilePart> parts[] = {
        { &remove, CartTilePart::remove },
        { &increment, CartTilePart::increment },
        { &decrement, CartTilePart::decrement },
        { &quantity, CartTilePart::quantity },
        { &discount, CartTilePart::discount },
    };
    for (const auto& [rect, part] : parts) {
        if (!rect->isEmpty() && rect->contains(point))
            return part;
    }
    return CartTilePart::row;
}

CartLineTileDelegate::CartLineTileDelegate(Callbacks callbacks, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_callbacks(std::move(callbacks))
{
}

QFont CartLineTileDelegate::nameFont()
{
    QFont font;
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont CartLineTileDelegate::smallFont()
{
    QFont font;
    font.setPixelSize(12);
    return font;
}

QFont CartLineTileDelegate::barcodeFont()
{
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(11);
    return font;
}

QFont CartLineTileDelegate::amountFont()
{
    QFont font;
    font.setPixelSize(14);
    font.setWeight(QFont::Bold);
    return font;
}

// Works from the right edge inwards: delete button, amount, then stepper or gift units, each
// moving the right limit to the left. The text column gets what remains between the icon and that
// limit, and its texts are stacked downwards, each optional one moving y only when present.
// Vertical positions depend on the top of rect and not on its height, which sizeHint relies on.
CartLineTileGeometry CartLineTileDelegate::geometry(const QRect& rect, const CartDisplayRow& row) const
{
    CartLineTileGeometry g;
    g.box = rect.adjusted(0, kMargin / 2, 0, -kMargin / 2);
    const QRect inner = g.box.adjusted(kPad, kPad, -kPad, -kPad);
    g.icon = QRect(inner.left(), inner.top(), 40, 40);

    // QRect::right() is the last pixel inside, so one is added to get the edge from which widths
    // are subtracted.
    int right = inner.right() + 1;
    if (!row.isCampaignGift && m_callbacks.onDelete) {
        g.remove = QRect(right - 32, inner.top() + 4, 32, 32);
        right = g.remove.left() - 6;
    }
    const QString amountText = row.isCampaignGift ? QStringLiteral("BEDAVA") : core::formatLiraPlain(cartRowTotal(row));
    // Measured in the bold font paint uses. The minimum of 64 keeps short amounts in one column
    // from row to row.
    const int amountWidth = std::max(64, QFontMetrics(amountFont()).horizontalAdvance(amountText) + 4);
    g.amount = QRect(right - amountWidth, inner.top(), amountWidth, 40);
    right = g.amount.left() - 6;
    const int textLeft = g.icon.right() + 11;
    // With a delete button and a 64 pixel amount, a row 420 wide has its limit at 302 and its
    // texts start at 60: 302 - 112 - 8 - 60 = 122, so the stepper stays beside the name. At 400
    // wide only 102 remain and it is stacked.
    const bool stacked = !row.isCampaignGift && right - kStepperWidth - 8 - textLeft < kMinNameWidth;
    if (!row.isCampaignGift && !stacked) {
        g.increment = QRect(right - kStep, inner.top() + 3, kStep, kStep);
        g.quantity = QRect(g.increment.left() - 42, inner.top() + 3, 40, kStep);
        g.decrement = QRect(g.quantity.left() - 2 - kStep, inner.top() + 3, kStep, kStep);
        right = g.decrement.left() - 8;
    } else if (row.isCampaignGift) {
        g.quantity = QRect(right - 44, inner.top() + 3, 44, kStep); // "×n", not tappable
        right = g.quantity.left() - 8;
    }

    // The lower bound keeps the text rectangles from becoming empty or negative in a very narrow
    // row.
    const int textWidth = std::max(40, right - textLeft);
    int y = inner.top();
    g.name = QRect(textLeft, y, textWidth, lineHeight(nameFont()));
    y = g.name.bottom() + 1;
    if (!row.product.barcode.isEmpty()) {
        g.barcode = QRect(textLeft, y, textWidth, lineHeight(barcodeFont()));
        y = g.barcode.bottom() + 1;
    }
    // Room for two lines is set aside whatever the length of the text. sizeHint counts the same
    // two lines.
    if (!row.detailText.isEmpty()) {
        g.detail = QRect(textLeft, y, textWidth, 2 * lineHeight(smallFont()));
        y = g.detail.bottom() + 1;
    }
    const QFontMetrics small(smallFont());
    const QString priceText = row.isCampaignGift ? giftText(row) : cartRowPriceText(row);
    int priceWidth = std::min(textWidth, small.horizontalAdvance(priceText) + 2);
    int discountWidth = 0;
    if (!row.isCampaignGift && m_callbacks.onDiscount) {
        // The button is painted in bold, so it has to be measured in bold too, or its caption
        // could be cut.
        QFont bold = smallFont();
        bold.setWeight(QFont::Bold);
        discountWidth = QFontMetrics(bold).horizontalAdvance(kDiscountButtonText) + 12;
        // The button stays whole inside the text column; the price gives way (it is elided).
        priceWidth = std::max(0, std::min(priceWidth, textWidth - 6 - discountWidth));
    }
    g.price = QRect(textLeft, y + 2, priceWidth, small.height());
    // Three pixels taller than the price above and below, which makes the small text easier to
    // hit.
    if (discountWidth > 0)
        g.discount = QRect(g.price.right() + 6, g.price.top() - 3, discountWidth, g.price.height() + 6);
    if (stacked) {
        // Below whichever reaches lower, the icon or the price line with its button, so the
        // stepper covers neither.
        const int top = std::max(g.icon.bottom(), g.discount.isEmpty() ? g.price.bottom() : g.discount.bottom()) + 6;
        const int stepperRight = inner.right() + 1;
        g.increment = QRect(stepperRight - kStep, top, kStep, kStep);
        g.quantity = QRect(g.increment.left() - 42, top, 40, kStep);
        g.decrement = QRect(g.quantity.left() - 2 - kStep, top, kStep, kStep);
    }
    return g;
}

// Adds up the text heights first, then lets geometry() place the parts in a row of that height and
// grows it if the stepper reaches further down. In a stacked row whose icon is the lowest part,
// the icon ends at 51, the stepper covers 57 to 90, and the height becomes at least 91 + 10 + 2 =
// 103. A stepper beside the name ends at 48 and never raises the minimum of 64.
QSize CartLineTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto row = index.data(CartLineModel::RowRole).value<CartDisplayRow>();
    int text = lineHeight(nameFont()) + 1 + lineHeight(smallFont()) + 4;
    if (!row.product.barcode.isEmpty())
        text += lineHeight(barcodeFont()) + 1;
    if (!row.detailText.isEmpty())
        text += 2 * lineHeight(smallFont()) + 1;
    int height = std::max(40, text) + 2 * kPad + kMargin;
    // The width the row is drawn in: the list's viewport, which is narrower than the list by its scroll bar.
    int width = option.rect.width();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        width = view->viewport()->width();
    const CartLineTileGeometry g = geometry(QRect(0, 0, width, height), row);
    if (!g.decrement.isEmpty())
        height = std::max(height, g.decrement.bottom() + 1 + kPad + kMargin / 2);
    return { option.rect.width(), height };
}

// Paints from back to front: box, icon, texts, stepper or gift units, amount, delete button. Pen,
// brush and font carry over from one part to the next, so each part sets what it needs. The gift
// look is chosen before the selected look.
void CartLineTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto row = index.data(CartLineModel::RowRole).value<CartDisplayRow>();
    const bool selected = index.data(CartLineModel::SelectedRole).toBool();
    const CartLineTileGeometry g = geometry(option.rect, row);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor fill = kLineFill;
    QPen border(kLineBorder, 1);
    if (row.isCampaignGift) {
        fill = kGiftFill;
        border = QPen(kDeepOrange, 2);
    } else if (selected) {
        fill = kSelectedFill;
        border = QPen(core::colors::primaryBlue, 2);
    }
    painter->setPen(border);
    painter->setBrush(fill);
    // A 2 pixel border reaches one pixel beyond its path, so the path is drawn one pixel inside
    // the box to keep the border from being clipped.
    painter->drawRoundedRect(QRectF(g.box).adjusted(1, 1, -1, -1), 12, 12);

    // Leading icon box.
    const QColor iconColor = row.isCampaignGift ? kDeepOrange : core::colors::primaryBlue;
    painter->setPen(Qt::NoPen);
    painter->setBrush(core::colors::withOpacity(iconColor, 0.12));
    painter->drawRoundedRect(QRectF(g.icon), 10, 10);
    core::KitIcon::named(row.isCampaignGift ? QStringLiteral("receipt") : QStringLiteral("category"))
        .paint(*painter, QRectF(g.icon).adjusted(9, 9, -9, -9), iconColor);

    // Texts.
    painter->setFont(nameFont());
    painter->setPen(core::colors::headingInk);
    painter->drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(nameFont()).elidedText(row.product.name, Qt::ElideRight, g.name.width()));
    if (!g.barcode.isEmpty()) {
        painter->setFont(barcodeFont());
        painter->setPen(core::colors::greyBlueText);
        painter->drawText(g.barcode, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(barcodeFont()).elidedText(row.product.barcode, Qt::ElideRight, g.barcode.width()));
    }
    if (!g.detail.isEmpty()) {
        painter->setFont(smallFont());
        painter->setPen(core::colors::warning);
        painter->drawText(g.detail, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, row.detailText);
    }
    painter->setFont(smallFont());
    if (row.isCampaignGift) {
        painter->setPen(kDeepOrange);
        painter->drawText(g.price, Qt::AlignLeft | Qt::AlignVCenter, giftText(row));
    } else {
        painter->setPen(cartRowHasSpecialPrice(row) ? core::colors::warning : core::colors::slateText);
        // The width may have been reduced to make room for the discount button, so the text is
        // elided to what geometry() left for it.
        painter->drawText(g.price, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(smallFont()).elidedText(cartRowPriceText(row), Qt::ElideRight, g.price.width()));
        if (!g.discount.isEmpty()) {
            QFont bold = smallFont();
            bold.setWeight(QFont::Bold);
            painter->setFont(bold);
            painter->setPen(core::colors::primaryBlue);
            painter->drawText(g.discount, Qt::AlignCenter, kDiscountButtonText);
        }
    }

    // Stepper or gift units.
    if (row.isCampaignGift) {
        painter->setFont(amountFont());
        painter->setPen(kDeepOrange);
        painter->drawText(g.quantity, Qt::AlignCenter, QStringLiteral("×") + QString::number(row.freeUnits));
    } else {
        // Shared by both stepper buttons: the filled one has a white symbol on blue, the other a
        // blue symbol on white.
        const auto step = [&](const QRect& r, bool filled, const QString& symbol) {
            painter->setPen(QPen(core::colors::primaryBlue, 1.5));
            painter->setBrush(filled ? core::colors::primaryBlue : QColor(Qt::white));
            painter->drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 9, 9);
            core::KitIcon::named(symbol).paint(
                *painter, QRectF(r).adjusted(8, 8, -8, -8), filled ? QColor(Qt::white) : core::colors::primaryBlue);
        };
        step(g.decrement, false, QStringLiteral("remove"));
        step(g.increment, true, QStringLiteral("add"));
        painter->setPen(QPen(kLineBorder, 1));
        painter->setBrush(Qt::white);
        painter->drawRoundedRect(QRectF(g.quantity).adjusted(1, 1, -1, -1), 8, 8);
        painter->setFont(amountFont());
        painter->setPen(core::colors::headingInk);
        painter->drawText(g.quantity, Qt::AlignCenter, QString::number(row.quantity));
    }

    painter->setFont(amountFont());
    painter->setPen(row.isCampaignGift ? kDeepOrange : core::colors::headingInk);
    // This must be the same text and font that geometry() measured, or the amount could outgrow
    // its rectangle.
    painter->drawText(g.amount, Qt::AlignRight | Qt::AlignVCenter,
        row.isCampaignGift ? QStringLiteral("BEDAVA") : core::formatLiraPlain(cartRowTotal(row)));

    if (!g.remove.isEmpty()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(core::colors::withOpacity(kDeleteRed, 0.12));
        painter->drawRoundedRect(QRectF(g.remove), 8, 8);
        core::KitIcon::named(QStringLiteral("delete")).paint(*painter, QRectF(g.remove).adjusted(6, 6, -6, -6), kDeleteRed);
    }
    painter->restore();
}

// Acts on the release of the left button only. Press and double click are reported as handled
// without doing anything, and other events and buttons are left alone.
bool CartLineTileDelegate::editorEvent(
    QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // Gifts are turned away before the hit test because their unit count occupies the quantity
    // rectangle and would match like a line's quantity.
    const auto row = index.data(CartLineModel::RowRole).value<CartDisplayRow>();
    if (row.isCampaignGift)
        return true; // gifts offer nothing
    // After the view's own mouse handling: the action may reset the model under it.
    const auto call = [&](const std::function<void(const QString&)>& callback) {
        // The callback and the key are copied into the timer's function, as the row and the
        // references here are gone when it runs. With the delegate as context, a pending call is
        // dropped if the delegate is destroyed first. An unset callback makes the tap do nothing.
        if (callback)
            QTimer::singleShot(0, this, [callback, key = row.key] { callback(key); });
    };
    // Uses the rectangle of the item as paint does, so the touched part is the one drawn there.
    switch (geometry(option.rect, row).partAt(mouse->position().toPoint())) {
    case CartTilePart::row:
        call(m_callbacks.onTap);
        break;
    case CartTilePart::increment:
        call(m_callbacks.onIncrement);
        break;
    case CartTilePart::decrement:
        call(m_callbacks.onDecrement);
        break;
    case CartTilePart::quantity:
        call(m_callbacks.onQuantityTap);
        break;
    case CartTilePart::remove:
        call(m_callbacks.onDelete);
        break;
    case CartTilePart::discount:
        call(m_callbacks.onDiscount);
        break;
    // The release fell into the narrow margin that separates two rows.
    case CartTilePart::none:
        break;
    }
    return true;
}

} // namespace tarvo::sales::ui
