/*
 * Shows the product catalogue as a scrolling grid of painted cards, or a spinner or notice in its
 * place. Products enter through the grid, which hands them to the model; the view has the delegate
 * paint the visible cards, and the delegate reads each product back through the model's roles.
 * Further pages are requested by the view through canFetchMore and fetchMore and come in through
 * appendProducts. A resize of the view gives a new column count and cell size, which the delegate
 * and the view must share.
 */
#include "sales/ui/pos_product_grid.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"

#include <QEvent>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo::sales::ui {

void PosProductGridModel::setProducts(QList<PosProduct> products)
{
    beginResetModel();
    m_products = std::move(products);
    endResetModel();
}

void PosProductGridModel::appendProducts(const QList<PosProduct>& products)
{
    // Qt wants the last inserted row not below the first, which an empty page would break.
    if (products.isEmpty())
        return;
    // Both bounds are inclusive: with 40 products shown, a page of 20 is announced as rows 40 to
    // 59. Unlike a reset, an insertion keeps the view's scroll position.
    beginInsertRows({}, int(m_products.size()), int(m_products.size() + products.size() - 1));
    m_products.append(products);
    endInsertRows();
}

void PosProductGridModel::setMoreSource(std::function<bool()> more, std::function<void()> fetch)
{
    m_more = std::move(more);
    m_fetch = std::move(fetch);
}

bool PosProductGridModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_more && m_fetch && m_more();
}

void PosProductGridModel::fetchMore(const QModelIndex& parent)
{
    // The view asks when it reaches the end of its rows. The model keeps no record of a request
    // under way, so holding back a second one before the page arrives is up to more() and fetch().
    if (canFetchMore(parent))
        m_fetch();
}

int PosProductGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_products.size());
}

QVariant PosProductGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_products.size())
        return {};
    const PosProduct& product = m_products.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return product.name;
    case ProductIdRole:
        return product.id;
    case PriceRole:
        return product.price;
    case CategoryRole:
        return product.category;
    case ImagePathRole:
        return product.imagePath;
    case RestaurantRole:
        return product.isRestaurantProduct();
    default:
        return {};
    }
}

PosProductCardDelegate::PosProductCardDelegate(ImageResolver images, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_images(std::move(images))
{
}

namespace {

// The decoded picture at the size asked, cached by file and size; null when it does not decode.
QPixmap cachedPicture(const QString& file, int size)
{
    const QString key = QStringLiteral("pos-card:%1:%2").arg(file).arg(size);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    QImage image(file);
    if (image.isNull())
        return {};
    // Scaled until it covers the square, then cut to it from the top left: 400 by 300 at size 100
    // becomes 133 by 100, of which the left 100 columns stay.
    pixmap = QPixmap::fromImage(
        image.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation).copy(0, 0, size, size));
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

void PosProductCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int half = PosProductGrid::kSpacing / 2;
    const QRectF card = QRectF(option.rect).adjusted(half, half, -half, -half);
    if (card.width() < 8 || card.height() < 8)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(option.state & QStyle::State_MouseOver ? QColor(0x90, 0xCA, 0xF9) : core::colors::hairline, 1));
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(card, 16, 16);

    const qreal pad = 10;
    const QFont nameFont = [] {
        QFont font;
        font.setPixelSize(13);
        font.setWeight(QFont::DemiBold);
        return font;
    }();
    const QFontMetricsF nameMetrics(nameFont);
    const qreal chipHeight = 26;
    const qreal textHeight = 2 * nameMetrics.height();
    qreal thumb = std::min(card.width() - 2 * pad, card.height() - 2 * pad - textHeight - chipHeight - 12);
    if (!std::isfinite(thumb) || thumb <= 0)
        thumb = 0;
    const QRectF picture(card.center().x() - thumb / 2, card.top() + pad, thumb, thumb);

    if (thumb > 0) {
        QPainterPath clip;
        clip.addRoundedRect(picture, 14, 14);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0xEC, 0xEF, 0xF1));
        painter->drawPath(clip);
        const QString stored = index.data(PosProductGridModel::ImagePathRole).toString();
        QPixmap pixmap;
        if (!stored.isEmpty() && m_images) {
            if (const auto file = m_images(stored))
                pixmap = cachedPicture(*file, int(thumb));
        }
        if (!pixmap.isNull()) {
            // The inner save and restore confine the clip to the picture; left in force, it would
            // cut off the name and the chip.
            painter->save();
            painter->setClipPath(clip);
            painter->drawPixmap(picture.toRect(), pixmap);
            painter->restore();
        } else {
            const qreal icon = std::min<qreal>(52, thumb * 0.5);
            core::KitIcon::named(QStringLiteral("category"))
                .paint(*painter, QRectF(picture.center().x() - icon / 2, picture.center().y() - icon / 2, icon, icon),
                    core::colors::primaryBlue);
        }
        if (index.data(PosProductGridModel::RestaurantRole).toBool()) {
            const QRectF badge(picture.right() - 28, picture.top() + 6, 22, 22);
            painter->setBrush(core::colors::warning);
            painter->drawEllipse(badge);
            core::KitIcon::named(QStringLiteral("kitchen")).paint(*painter, badge.adjusted(4, 4, -4, -4), Qt::white);
        }
    }

    const QRectF nameRect(card.left() + pad, picture.bottom() + 6, card.width() - 2 * pad, textHeight);
    painter->setFont(nameFont);
    painter->setPen(core::colors::headingInk);
    const QString name = index.data(Qt::DisplayRole).toString();
    // Two lines at most: the first as much as fits at a word break, the rest elided.
    QString first = name;
    QString second;
    if (nameMetrics.horizontalAdvance(name) > nameRect.width()) {
        int cut = name.size();
        // Each round steps back to the previous space until the text before it fits. With no such
        // space lastIndexOf gives -1 and the loop ends; the test for cut > 0 also keeps -1 from
        // being passed as a start, which would mean the last character.
        while (cut > 0 && nameMetrics.horizontalAdvance(name.left(cut)) > nameRect.width())
            cut = name.lastIndexOf(QLatin1Char(' '), cut - 1);
        // A first word too long for the line is cut at an estimated count of characters, for
        // example 160 / 8 = 20. Its real letters may be wider than the average, which is why the
        // first line is elided too.
        if (cut <= 0)
            cut = std::max(1, int(nameRect.width() / std::max<qreal>(1, nameMetrics.averageCharWidth())));
        first = name.left(cut);
        second = nameMetrics.elidedText(name.mid(cut).trimmed(), Qt::ElideRight, nameRect.width());
        first = nameMetrics.elidedText(first, Qt::ElideRight, nameRect.width());
    }
    // A single line is centred in the height of two. This also covers an estimated cut past the
    // end of the name, which leaves the second line empty.
    if (second.isEmpty()) {
        painter->drawText(nameRect, Qt::AlignHCenter | Qt::AlignVCenter, first);
    } else {
        painter->drawText(QRectF(nameRect.left(), nameRect.top(), nameRect.width(), nameMetrics.height()),
            Qt::AlignHCenter | Qt::AlignVCenter, first);
        painter->drawText(
            QRectF(nameRect.left(), nameRect.top() + nameMetrics.height(), nameRect.width(), nameMetrics.height()),
            Qt::AlignHCenter | Qt::AlignVCenter, second);
    }

    const QRectF chip(card.left() + pad, card.bottom() - pad - chipHeight, card.width() - 2 * pad, chipHeight);
    painter->setPen(Qt::NoPen);
    painter->setBrush(core::colors::lightBlue);
    painter->drawRoundedRect(chip, 10, 10);
    QFont priceFont;
    priceFont.setPixelSize(13);
    priceFont.setWeight(QFont::Bold);
    painter->setFont(priceFont);
    painter->setPen(core::colors::primaryBlue);
    painter->drawText(chip, Qt::AlignCenter,
        QString::number(index.data(PosProductGridModel::PriceRole).toDouble(), 'f', 2) + QStringLiteral(" ₺"));
    painter->restore();
}

QSize PosProductCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The same for each index, as the view's uniform item sizes require.
    return m_cell;
}

PosProductGrid::PosProductGrid(PosProductCardDelegate::ImageResolver images, QWidget* parent)
    : QStackedWidget(parent)
    , m_spinner(new core::BusySpinner(40, 4, core::colors::primaryBlue))
    , m_notice(new core::KitLabel({}, { 15, 400, core::colors::greyBlueText }))
    , m_view(new QListView)
    , m_model(new PosProductGridModel(this))
    , m_delegate(new PosProductCardDelegate(std::move(images), m_view))
{
    // The order of the addWidget calls fixes the page numbers: 0 spinner, 1 notice, 2 cards. The
    // show methods, isLoading and noticeText go by these numbers.
    auto* spinnerPage = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    addWidget(spinnerPage);

    auto* noticePage = new QWidget;
    auto* noticeLayout = new QVBoxLayout(noticePage);
    m_notice->setObjectName(QStringLiteral("pos-grid-notice"));
    m_notice->setAlignment(Qt::AlignCenter);
    noticeLayout->addStretch();
    noticeLayout->addWidget(m_notice);
    noticeLayout->addStretch();
    addWidget(noticePage);

    m_view->setObjectName(QStringLiteral("pos-product-grid"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    // List mode with wrapping lays out uniform cells in one pass of positions, where icon mode makes
    // an item record per product: a category of thousands switches in a blink.
    m_view->setViewMode(QListView::ListMode);
    // List mode by default runs top to bottom in one column; flow and wrapping turn it into rows,
    // and Adjust lays them out again when the view is resized.
    m_view->setFlow(QListView::LeftToRight);
    m_view->setWrapping(true);
    m_view->setResizeMode(QListView::Adjust);
    m_view->setMovement(QListView::Static);
    m_view->setUniformItemSizes(true);
    m_view->setSpacing(0);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setMouseTracking(true);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->verticalScrollBar()->setSingleStep(24);
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_view->installEventFilter(this);
    // The signal passes a reference into the model's list, so a slot that needs the product after
    // the list changes must keep a copy.
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < m_model->rowCount())
            emit productTapped(m_model->productAt(index.row()));
    });
    addWidget(m_view);
    updateTileSize();
    showLoading();
}

void PosProductGrid::showLoading()
{
    setCurrentIndex(0);
}

void PosProductGrid::showNotice(const QString& text)
{
    m_notice->setText(text);
    setCurrentIndex(1);
}

void PosProductGrid::showProducts(QList<PosProduct> products)
{
    m_model->setProducts(std::move(products));
    setCurrentIndex(2);
}

void PosProductGrid::appendProducts(const QList<PosProduct>& products)
{
    // The current page stays: rows that arrive behind the spinner or a notice do not bring the
    // cards to the front.
    m_model->appendProducts(products);
}

bool PosProductGrid::isLoading() const
{
    return currentIndex() == 0;
}

QString PosProductGrid::noticeText() const
{
    return currentIndex() == 1 ? m_notice->text() : QString();
}

bool PosProductGrid::eventFilter(QObject* watched, QEvent* event)
{
    // The view already has its new size when the event gets here. The event is passed on, so the
    // view still handles it afterwards.
    if (watched == m_view && event->type() == QEvent::Resize)
        updateTileSize();
    return QStackedWidget::eventFilter(watched, event);
}

void PosProductGrid::updateTileSize()
{
    // Cells include the gap, split around each card, so the first and last card touch the edge gap.
    // Measured against the view less a scroll bar, so the bar coming and going does not relayout.
    const int available = std::max(120, m_view->width() - m_view->verticalScrollBar()->sizeHint().width() - 2);
    // Rounding up keeps the tiles within kMaxTileWidth: 982 available gives ceil(982 / 236) = 5
    // columns, so cells of 196 and tiles of 180.
    int columns = std::max(1, int(std::ceil(double(available) / double(kMaxTileWidth + kSpacing))));
    // A short view (a low window) shows two rows of smaller tiles rather than one of tall ones.
    // The view's own height: its viewport follows only after this resize has been handled.
    const int tallest = (m_view->height() - 2 * m_view->frameWidth()) / kRowsInView - kSpacing;
    if (tallest > 0) {
        // A lower view means narrower tiles and so more columns. At a height of 400, tallest is
        // 184 and widest 161, so 982 available takes ceil(982 / 177) = 6 columns instead of 5;
        // atMost stops this at 8, where cells would fall below the smallest tile and its gap.
        const int widest = std::clamp(int(tallest * kAspect), kMinTileWidth, kMaxTileWidth);
        const int atMost = std::max(1, available / (kMinTileWidth + kSpacing));
        columns = std::max(columns, std::min(atMost, int(std::ceil(double(available) / double(widest + kSpacing)))));
    }
    const int cell = available / columns;
    const int tileWidth = cell - kSpacing;
    // At a height of 240, tallest is 104 and the columns stop at 8: tiles 106 wide would be 120
    // high, are limited to 104, then raised to the floor of 118, so two rows no longer fit and the
    // view scrolls.
    int tileHeight = int(std::round(tileWidth / kAspect));
    // Still too tall for two rows (the columns are as many as fit): the tiles give up height, down to
    // that of the smallest tile.
    if (tallest > 0)
        tileHeight = std::max(std::min(tileHeight, tallest), int(std::round(kMinTileWidth / kAspect)));
    const QSize tile(tileWidth, tileHeight);
    // The cell is the tile plus a fixed gap, so an equal tile means an equal cell, and the
    // relayout that setGridSize causes is spared.
    if (tile == m_tileSize)
        return;
    m_tileSize = tile;
    m_delegate->setCellSize(QSize(cell, tile.height() + kSpacing));
    m_view->setGridSize(QSize(cell, tile.height() + kSpacing));
}

} // namespace tarvo::sales::ui
