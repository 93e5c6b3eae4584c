/*
 * Shows products and their stock on a phone page, with the inventory value in the header, four
 * counts, filter chips and a list of cards. A load fetches the products and builds from them the
 * figures and an index, which the list model shares. The chips and the search sheet only change
 * m_filter and m_searchText; applyStockReportFilter() turns both into a list of positions in the
 * index, and the model shows those. redraw() then picks the spinner, the list or the empty view.
 */
#include "reports/ui/stock_report_screen.h"

#include "catalog/product_images.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/bottom_sheet_dialog.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/product_thumbnail.h"
#include "core/ui/pull_to_refresh.h"
#include "core/ui/report_blocks.h"
#include "core/ui/summary_blocks.h"
#include "platform/log.h"

#include <QCoroFuture>
#include <QFrame>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>

namespace tarvo::reports::ui {

namespace {

constexpr int kStockCardHeight = 76;
constexpr int kStockThumbSize = 48;
const QString kStockLoadFailed = QStringLiteral("Stok verisi yüklenemedi. Tekrar deneyin.");
// The order must follow the enum's values from 0: chips are added to m_chips in this order but
// looked up by int(filter), so a filter out of place would select the wrong chip.
constexpr StockFilter kStockFilters[] = { StockFilter::all, StockFilter::tracked, StockFilter::critical, StockFilter::outOfStock };

// One product as a card: picture, name over category, and the stock in its status colour.
class StockReportCardDelegate : public QStyledItemDelegate {
public:
    // The cache is borrowed from the screen and may be null; paint() then passes an empty pixmap
    // on.
    StockReportCardDelegate(core::ProductThumbnailCache* thumbnails, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_thumbnails(thumbnails)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return { option.rect.width(), kStockCardHeight };
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(option.rect).adjusted(16, 4, -16, -4);
        QPainterPath path;
        path.addRoundedRect(card, 12, 12);
        painter->fillPath(path, Qt::white);
        painter->setPen(QPen(core::colors::hairline, 1));
        painter->drawPath(path);

        // Centred on the card's height: the row of 76 gives a card of 68, so the 48-pixel picture
        // has 10 above and below.
        const QRect square(int(card.left()) + 12, int(card.center().y()) - kStockThumbSize / 2, kStockThumbSize, kStockThumbSize);
        const QString imagePath = index.data(StockReportListModel::imagePathRole).toString();
        const QPixmap image = m_thumbnails ? m_thumbnails->imageFor(imagePath, kStockThumbSize) : QPixmap();
        core::paintProductThumbnail(*painter, square, image, index.data(StockReportListModel::categoryRole).toString(), 10);

        const auto fontOf = [&](int pixelSize, int weight) {
            QFont font = option.font;
            font.setPixelSize(pixelSize);
            font.setWeight(QFont::Weight(weight));
            return font;
        };
        const QString critical = index.data(StockReportListModel::criticalTextRole).toString();
        const QString stock = index.data(StockReportListModel::stockTextRole).toString();
        const QColor status = index.data(StockReportListModel::statusColorRole).value<QColor>();
        const QFont stockFont = fontOf(15, 700);
        const QFont smallFont = fontOf(12, 400);
        // The stock column is as wide as the longer of its two texts plus 4, but at most 35 % of
        // the card. On a 328-pixel card the limit is 114.8; texts of 70 and 55 pixels give 74, and
        // the name gets what is left.
        const double rightWidth = std::min(card.width() * 0.35,
            double(std::max(QFontMetrics(stockFont).horizontalAdvance(stock), QFontMetrics(smallFont).horizontalAdvance(critical)) + 4));
        const QRectF right(card.right() - 12 - rightWidth, card.top() + 10, rightWidth, card.height() - 20);
        const QRectF middle(square.right() + 12, card.top() + 8, right.left() - square.right() - 24, card.height() - 16);

        // The name takes at most two lines, the category one.
        const QFont nameFont = fontOf(14, 700);
        const QFontMetrics nameMetrics(nameFont);
        const QString name = index.data(StockReportListModel::nameRole).toString();
        QString first = name;
        QString second;
        if (nameMetrics.horizontalAdvance(name) > middle.width()) {
            // Shortens the name until it fits, then goes back to the last space. If 12 characters
            // of "Organik Zeytinyağı Şişe" fit, that is "Organik Zeyt", the cut moves to 7 and the
            // second line is "Zeytinyağı Şişe". A first word too long for the line is split where
            // it stops fitting, and at least one character stays on the first line.
            int cut = name.size();
            while (cut > 1 && nameMetrics.horizontalAdvance(name.left(cut)) > middle.width())
                --cut;
            const int space = name.left(cut).lastIndexOf(QLatin1Char(' '));
            if (space > 0)
                cut = space;
            first = name.left(cut);
            second = nameMetrics.elidedText(name.mid(cut).trimmed(), Qt::ElideRight, int(middle.width()));
        }
        const double lineHeight = nameMetrics.height();
        // With a one-line name the text starts half a line lower, which keeps name and category
        // near the middle of the card.
        double y = middle.top() + (second.isEmpty() ? lineHeight / 2 : 0);
        painter->setFont(nameFont);
        painter->setPen(core::colors::headingInk);
        painter->drawText(QRectF(middle.left(), y, middle.width(), lineHeight), int(Qt::AlignLeft | Qt::AlignVCenter), first);
        y += lineHeight;
        if (!second.isEmpty()) {
            painter->drawText(QRectF(middle.left(), y, middle.width(), lineHeight), int(Qt::AlignLeft | Qt::AlignVCenter), second);
            y += lineHeight;
        }
        painter->setFont(smallFont);
        painter->setPen(core::colors::slateText);
        painter->drawText(QRectF(middle.left(), y, middle.width(), QFontMetrics(smallFont).height()), int(Qt::AlignLeft | Qt::AlignVCenter),
            QFontMetrics(smallFont).elidedText(index.data(StockReportListModel::categoryRole).toString(), Qt::ElideRight, int(middle.width())));

        painter->setFont(stockFont);
        painter->setPen(status);
        const double half = right.height() / 2;
        // An untracked product has no critical text, so its stock text takes the full height and
        // sits in the middle.
        painter->drawText(QRectF(right.left(), right.top(), right.width(), critical.isEmpty() ? right.height() : half),
            int(Qt::AlignRight | Qt::AlignVCenter), QFontMetrics(stockFont).elidedText(stock, Qt::ElideRight, int(right.width())));
        if (!critical.isEmpty()) {
            painter->setFont(smallFont);
            painter->setPen(core::colors::slateText);
            painter->drawText(QRectF(right.left(), right.top() + half, right.width(), half), int(Qt::AlignRight | Qt::AlignVCenter), critical);
        }
        painter->restore();
    }

private:
    core::ProductThumbnailCache* m_thumbnails;
};

} // namespace

// The numbers in shown are positions in the index's sortedItems(), so both must change in the same
// reset; old positions against a new index could point at other products or past the end. The
// shared pointer keeps the items alive even after the screen has moved on to a newer index.
void StockReportListModel::setShown(std::shared_ptr<const StockReportIndex> index, QList<int> shown)
{
    beginResetModel();
    m_index = std::move(index);
    m_shown = std::move(shown);
    endResetModel();
}

int StockReportListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_shown.size()); }

QVariant StockReportListModel::data(const QModelIndex& index, int role) const
{
    if (!m_index || !index.isValid() || index.row() >= m_shown.size())
        return {};
    // From row to position to product: with shown = { 4, 7 }, row 1 reads sortedItems()[7].
    const StockReportItem& item = m_index->sortedItems()[size_t(m_shown[index.row()])];
    const catalog::ProductLite& product = item.product;
    switch (role) {
    case Qt::DisplayRole:
    case nameRole:
        return product.name.trimmed().isEmpty() ? QStringLiteral("—") : product.name;
    case categoryRole:
        return product.category.trimmed().isEmpty() ? QStringLiteral("—") : product.category;
    case stockTextRole:
        // For an untracked product the number is left out altogether; for a tracked one a blank
        // unit becomes "Adet".
        if (!item.tracked())
            return QStringLiteral("Takipsiz");
        return catalog::stockText(product.stock) + QLatin1Char(' ')
            + (product.unitType.trimmed().isEmpty() ? QStringLiteral("Adet") : product.unitType);
    case criticalTextRole:
        // Empty for untracked products, and paint() takes that as the sign to leave the second
        // line out.
        return item.tracked() ? QStringLiteral("Kritik: ") + QString::number(product.criticalStock) : QString();
    case statusColorRole:
        return stockStatusColor(item.status());
    case imagePathRole:
        return product.imagePath;
    default:
        return {};
    }
}

// Starts with an index over no products, so a filter set before the first load has something to
// run on.
MobileStockReportScreen::MobileStockReportScreen(PhoneReportServices services, QWidget* parent)
    : PhoneReportPage(std::move(services), parent)
    , m_index(std::make_shared<StockReportIndex>())
{
    setObjectName(QStringLiteral("mobileStockReportScreen"));
    // Made before the delegate, which copies the raw pointer when it is built. Without a data
    // folder there is no cache.
    if (!m_services.dataFolder.isEmpty())
        m_thumbnails = std::make_unique<core::ProductThumbnailCache>(catalog::ProductImageFiles(m_services.dataFolder));

    auto* body = new QWidget;
    auto* bodyColumn = core::makeColumn(body);
    // Two stacks are nested: m_content swaps the spinner with the whole column, while m_listArea
    // inside it swaps only the list with the empty view, so banner, counts and chips stay in sight
    // when a filter finds nothing.
    m_content = new QStackedWidget(body);
    bodyColumn->addWidget(m_content);
    m_spinner = core::centredSpinner(m_content);
    m_content->addWidget(m_spinner);

    m_column = new QWidget(m_content);
    auto* column = core::makeColumn(m_column, 10);
    column->setContentsMargins(0, 0, 0, 8);
    m_bannerSlot = core::makeColumn();
    m_bannerSlot->setContentsMargins(16, 0, 16, 0);
    column->addLayout(m_bannerSlot);
    m_countsSlot = core::makeColumn();
    // The grid keeps its own margins.
    m_countsSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_countsSlot);

    auto* chipScroll = new QScrollArea(m_column);
    chipScroll->setObjectName(QStringLiteral("stockReportChips"));
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The page's background shows behind the chips.
    chipScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    chipScroll->viewport()->setAutoFillBackground(false);
    auto* chipRow = new QWidget(chipScroll);
    // Tight enough for the four chips to fit a 360-pixel phone without scrolling.
    auto* chips = core::makeRow(chipRow, 6);
    chips->setContentsMargins(12, 0, 12, 0);
    for (const StockFilter filter : kStockFilters) {
        auto* chip = new core::PeriodChip(stockFilterLabel(filter), filter == m_filter, [this, filter] { setStockFilter(filter); }, chipRow);
        m_chips.append(chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    chipScroll->setWidget(chipRow);
    chipRow->setAutoFillBackground(false); // after setWidget, which turns it on
    // On a phone too narrow for them the row scrolls; it then grows by the scroll bar, which would
    // otherwise cover the chips.
    const int rowHeight = chipRow->sizeHint().height() + 4;
    chipScroll->setFixedHeight(rowHeight);
    QScrollBar* sideways = chipScroll->horizontalScrollBar();
    // The height is worked out from the fixed rowHeight, not from the current height, so repeated
    // range changes do not add up. A maximum above 0 means the chips are wider than the view.
    connect(sideways, &QScrollBar::rangeChanged, chipScroll, [chipScroll, sideways, rowHeight](int, int maximum) {
        chipScroll->setFixedHeight(rowHeight + (maximum > 0 ? sideways->sizeHint().height() : 0));
    });
    column->addWidget(chipScroll);

    m_listArea = new QStackedWidget(m_column);
    m_list = new QListView(m_listArea);
    m_list->setObjectName(QStringLiteral("stockReportList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_model = new StockReportListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new StockReportCardDelegate(m_thumbnails.get(), m_list));
    new core::PullToRefresh(m_list, [this] { reload(); });
    m_listArea->addWidget(m_list);
    m_empty = new core::EmptyStateView(
        QStringLiteral("Filtreye uygun ürün bulunamadı."), core::KitIcon::named(QStringLiteral("inventory")), std::nullopt, {}, m_listArea);
    m_empty->setObjectName(QStringLiteral("stockReportEmpty"));
    m_listArea->addWidget(m_empty);
    column->addWidget(m_listArea, 1);
    m_content->addWidget(m_column);

    m_value = core::makeLabel(core::formatLira(0), 30, 800, Qt::white, 1);
    m_value->setObjectName(QStringLiteral("stockReportValue"));
    m_value->setAlignment(Qt::AlignHCenter);
    m_searchAction = new core::HeaderActionButton(
        core::KitIcon::named(QStringLiteral("search")), [this] { openStockSearchSheet(); }, QStringLiteral("Ara"));
    m_searchAction->setObjectName(QStringLiteral("stockReportSearch"));
    core::MobilePageScaffold::Fields fields;
    fields.title = QStringLiteral("Stok Raporu");
    fields.subtitle = QStringLiteral("Envanter değeri");
    fields.headerView = m_value;
    fields.body = body;
    fields.actions = { m_searchAction };
    fields.overlap = true;
    setScaffold(new core::MobilePageScaffold(std::move(fields)));
    // Comes after the header value, the slots and both stacks are made, because redraw() uses them
    // unchecked. The first pass shows the page without products; reload() then starts the load.
    redraw();
    reload();
}

// An open sheet is deleted here, while the members of the screen still exist; left to the base
// class it would go only after them.
MobileStockReportScreen::~MobileStockReportScreen()
{
    if (m_sheet)
        delete m_sheet.data();
}

core::BottomSheetDialog* MobileStockReportScreen::searchSheet() const { return m_sheet.data(); }

QLineEdit* MobileStockReportScreen::searchField() const { return m_searchField.data(); }

core::PeriodChip* MobileStockReportScreen::chip(StockFilter filter) const { return m_chips.value(int(filter)); }

void MobileStockReportScreen::reload()
{
    if (!isClosed())
        loadStockReportProducts();
}

QCoro::Task<> MobileStockReportScreen::loadStockReportProducts()
{
    QPointer<MobileStockReportScreen> self(this);
    QCoro::Task<std::optional<quint64>> starting = startLoad([this](bool busy) {
        m_loading = busy;
        if (busy)
            m_errorText.reset();
        redraw();
    });
    // The screen may be deleted at a co_await, so self is tested before a member is used again.
    // Without a ticket this load does not go on.
    const std::optional<quint64> ticket = co_await starting;
    if (!self || !ticket)
        co_return;
    const auto listProducts = m_services.listProducts;
    QList<catalog::ProductLite> products;
    bool failed = false;
    try {
        if (!listProducts)
            throw std::runtime_error("ürün listesi bağlı değil");
        QFuture<QList<catalog::ProductLite>> listing = listProducts();
        products = co_await listing;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Stok raporu yüklenemedi: "));
        // The catch only sets a flag; the error is shown after the check that the screen is still
        // there. A missing service ends up here too.
        failed = true;
    }
    // When a newer load has started, this result is dropped, and m_loading is left for that load
    // to clear.
    if (!self || isClosed() || !isLatest(*ticket))
        co_return;
    // Must be false before the redraw() below, which otherwise stops at the spinner.
    m_loading = false;
    if (failed) {
        // The products of the previous load stay.
        m_errorText = kStockLoadFailed;
        redraw();
        emit loadFinished();
        co_return;
    }
    m_products = std::move(products);
    // A new index instead of a change to the old one, which the model still reads until setShown()
    // replaces it.
    m_index = std::make_shared<StockReportIndex>(m_products);
    m_figures = stockReportFigures(m_products);
    // Applies the current filter and search to the new products and redraws, so no separate
    // redraw() is needed.
    applyStockReportFilter();
    emit loadFinished();
}

void MobileStockReportScreen::applyStockReportFilter()
{
    if (isClosed())
        return;
    // The model is filled before redraw(), which picks the list or the empty view by the model's
    // row count. During a load the rows change too, but the spinner stays in front.
    m_model->setShown(m_index, m_index->filter(m_searchText, m_filter));
    redraw();
}

void MobileStockReportScreen::setStockFilter(StockFilter filter)
{
    m_filter = filter;
    for (const StockFilter each : kStockFilters)
        m_chips[int(each)]->setSelected(each == filter);
    applyStockReportFilter();
}

void MobileStockReportScreen::setSearchText(const QString& text)
{
    m_searchText = text;
    applyStockReportFilter();
}

void MobileStockReportScreen::openStockSearchSheet()
{
    if (m_sheet)
        return;
    auto* sheet = new core::BottomSheetDialog(this);
    sheet->setObjectName(QStringLiteral("stockReportSearchSheet"));
    // The field belongs to the sheet and is deleted with it on closing, but m_searchText stays in
    // the screen, so the search goes on filtering.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setHeightFraction(0.45);
    // The field opens empty; the earlier search keeps filtering until something is typed.
    auto* field = new QLineEdit(sheet->sheet());
    field->setObjectName(QStringLiteral("stockReportSearchField"));
    field->setPlaceholderText(QStringLiteral("Ürün veya barkod ara..."));
    field->addAction(core::KitIcon::named(QStringLiteral("search")).icon(20, core::colors::slateText), QLineEdit::LeadingPosition);
    field->setClearButtonEnabled(true);
    field->setMinimumHeight(44);
    // Each edit filters at once, and so does the clear button, since both change the text.
    connect(field, &QLineEdit::textChanged, this, &MobileStockReportScreen::setSearchText);
    auto* wrap = new QWidget(sheet->sheet());
    auto* wrapColumn = core::makeColumn(wrap);
    wrapColumn->setContentsMargins(16, 8, 16, 16);
    wrapColumn->addWidget(field);
    wrapColumn->addStretch(1);
    sheet->sheetLayout()->addWidget(wrap);
    m_sheet = sheet;
    m_searchField = field;
    sheet->open();
    field->setFocus();
}

void MobileStockReportScreen::redraw()
{
    // Written before the loading check, so the value of the previous load stays in the header
    // while the spinner runs.
    m_value->setText(core::formatLira(m_figures.inventoryValue));
    if (m_loading) {
        m_content->setCurrentWidget(m_spinner);
        return;
    }
    delete m_banner;
    m_banner = nullptr;
    if (m_errorText) {
        m_banner = new core::ErrorBanner(
            *m_errorText, core::MobileErrorBannerTone::error, [this] { reload(); },
            [this] {
                m_errorText.reset();
                redraw();
            });
        m_banner->setObjectName(QStringLiteral("stockReportError"));
        m_bannerSlot->addWidget(m_banner);
    }
    delete m_counts;
    // The counts come from all loaded products, not from the filtered rows, so a chip or a search
    // does not change them.
    m_counts = new core::MetricGrid({ { QStringLiteral("Ürün"), QString::number(m_figures.products) },
                                        { QStringLiteral("Takip"), QString::number(m_figures.tracked) },
                                        { QStringLiteral("Kritik"), QString::number(m_figures.critical) },
                                        { QStringLiteral("Tükendi"), QString::number(m_figures.soldOut) } },
        4);
    m_counts->setObjectName(QStringLiteral("stockReportCounts"));
    m_countsSlot->addWidget(m_counts);
    m_listArea->setCurrentWidget(m_model->rowCount() > 0 ? static_cast<QWidget*>(m_list) : m_empty);
    m_content->setCurrentWidget(m_column);
}

} // namespace tarvo::reports::ui
