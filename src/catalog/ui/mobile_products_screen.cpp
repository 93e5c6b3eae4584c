/*
 * Shows the product catalogue on the phone as a searchable list of cards. A reload reads the
 * products on the database's reader thread into a shared list; render() filters that list by the
 * search text and the active categories, gives the matching positions to the model and picks the
 * spinner, the list or the empty page. The delegate paints the cards from the model's roles. On
 * opening, the edit lock is read first, then the categories, then the products. The coroutines can
 * outlive the page, so they check a QPointer after a wait before touching it again.
 */
#include "catalog/ui/mobile_products_screen.h"

#include "auth/permissions.h"
#include "catalog/category_service.h"
#include "catalog/product_sql.h"
#include "catalog/stock_quantity.h"
#include "catalog/ui/product_form_screen.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/pull_to_refresh.h"
#include "core/ui/report_blocks.h"
#include "data/database_service.h"
#include "platform/log.h"

#include <QCoroFuture>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

namespace tarvo::catalog::ui {

namespace {

// A list row is the card plus the gap, 78 + 10 = 88 pixels; half of the gap lies above the card
// and half below.
constexpr int kRowHeight = 78;
constexpr int kCardGap = 10;
constexpr int kSubtitleGap = 3;
const QColor kCriticalInk(0xE6, 0x51, 0x00);

// The name broken into at most two lines of the width; what does not fit ends the second with "…".
QStringList nameLines(const QString& name, const QFont& font, int width)
{
    QStringList lines;
    QTextLayout layout(name, font);
    layout.beginLayout();
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The second line takes the whole rest of the name rather than the part the layout would
        // fit, so the "…" appears when a third line would be needed.
        if (lines.size() == 1) {
            lines.append(QFontMetrics(font).elidedText(name.mid(line.textStart()).trimmed(), Qt::ElideRight, width));
            break;
        }
        lines.append(name.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // Callers can count on at least one line, even if the layout gave none.
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

QFont nameFont(const QFont& base)
{
    QFont bold = base;
    bold.setPixelSize(15);
    bold.setWeight(QFont::Bold);
    return bold;
}

// The space left of the price for the name and the subtitle, in a card of a row that wide.
QRect cardTexts(const QRect& row, const QString& price, const QFont& base)
{
    // These insets must match the ones in paint(). A row of 360 by 88 gives a card of 328 by 78
    // and an inner box of 300 by 58; a price 62 pixels wide takes 70 with its spacing, which
    // leaves 230 for the texts.
    const QRect card = row.adjusted(16, kCardGap / 2, -16, -kCardGap / 2);
    const QRect inner = card.adjusted(14, 10, -14, -10);
    const int priceWidth = QFontMetrics(nameFont(base)).horizontalAdvance(price) + 8;
    return inner.adjusted(0, 0, -priceWidth, 0);
}

// One product card: the name in bold, "category · Stok: n" under it, the price at the right and the
// orange "Kritik" under the price for low stock.
class ProductCardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return { option.rect.width(), kRowHeight + kCardGap };
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view paints its rows with one painter, so the pen, font and hint set here are undone
        // at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(option.rect).adjusted(16, kCardGap / 2.0, -16, -kCardGap / 2.0);
        QPainterPath path;
        path.addRoundedRect(card, 12, 12);
        painter->fillPath(path, (option.state & QStyle::State_MouseOver) ? QColor(0xF5, 0xF9, 0xFD) : QColor(Qt::white));
        painter->setPen(QPen(core::colors::hairline, 1));
        painter->drawPath(path);

        const QRect inner = card.toRect().adjusted(14, 10, -14, -10);
        const QFont bold = nameFont(option.font);
        QFont small = option.font;
        small.setPixelSize(13);
        QFont tiny = option.font;
        tiny.setPixelSize(11);
        tiny.setWeight(QFont::DemiBold);

        const QString price = index.data(MobileProductsModel::PriceRole).toString();
        const int priceWidth = QFontMetrics(bold).horizontalAdvance(price) + 8;
        // shownNameLines() measures with the same helper, so the lines it reports break where the
        // painted ones do.
        const QRect texts = cardTexts(option.rect, price, option.font);
        // The name wraps onto a second line on a narrow phone; the two lines and the subtitle stand
        // as one block in the middle of the card.
        const QFontMetrics boldMetrics(bold);
        const QFontMetrics smallMetrics(small);
        const QStringList name = nameLines(index.data(Qt::DisplayRole).toString(), bold, texts.width());
        const int blockHeight = int(name.size()) * boldMetrics.height() + kSubtitleGap + smallMetrics.height();
        // With 58 pixels of height and font heights of 18 and 16, one name line makes a block of
        // 18 + 3 + 16 = 37 that starts 10 down; two lines make 55 and start 1 down. A taller block
        // starts at the top instead of above it.
        int y = texts.top() + qMax(0, (texts.height() - blockHeight) / 2);
        painter->setFont(bold);
        painter->setPen(core::colors::headingInk);
        for (const QString& line : name) {
            painter->drawText(QRect(texts.left(), y, texts.width(), boldMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += boldMetrics.height();
        }
        y += kSubtitleGap;
        painter->setFont(small);
        painter->setPen(core::colors::slateText);
        const QString subtitle = index.data(MobileProductsModel::CategoryRole).toString() + QStringLiteral(" · Stok: ")
            + stockText(index.data(MobileProductsModel::StockRole).toDouble());
        painter->drawText(QRect(texts.left(), y, texts.width(), smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            smallMetrics.elidedText(subtitle, Qt::ElideRight, texts.width()));

        const bool critical = index.data(MobileProductsModel::CriticalRole).toBool();
        painter->setFont(bold);
        painter->setPen(core::colors::primaryBlue);
        // A normal price is centred over the full height; a critical one keeps to the upper half,
        // leaving the lower half for the "Kritik" line.
        const QRect priceBox(inner.right() - priceWidth, inner.top(), priceWidth, critical ? inner.height() / 2 : inner.height());
        painter->drawText(priceBox, Qt::AlignRight | Qt::AlignVCenter, price);
        if (critical) {
            painter->setFont(tiny);
            painter->setPen(kCriticalInk);
            painter->drawText(QRect(priceBox.left(), inner.center().y(), priceWidth, inner.height() / 2),
                Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Kritik"));
        }
        painter->restore();
    }
};

} // namespace

void MobileProductsModel::show(std::shared_ptr<const PhoneProductList> list, QList<int> positions)
{
    // The positions are indexes into this very list, so both are replaced within one reset; old
    // positions read against a new, shorter list would run past its end.
    beginResetModel();
    m_list = std::move(list);
    m_positions = std::move(positions);
    endResetModel();
}

const ProductRecord& MobileProductsModel::productAt(int row) const
{
    // There is no range check: the row must be below rowCount(). With positions {2, 5}, row 1 is
    // the product at index 5 of the unfiltered list.
    return m_list->products().at(m_positions.at(row));
}

int MobileProductsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_positions.size());
}

QVariant MobileProductsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_positions.size())
        return {};
    const int position = m_positions.at(index.row());
    const ProductRecord& product = m_list->products().at(position);
    switch (role) {
    case Qt::DisplayRole:
        return product.name.isEmpty() ? QStringLiteral("—") : product.name;
    case CategoryRole:
        // Categories are looked up by the position in the full list, not by the row on screen.
        return m_list->categoryAt(position);
    case StockRole:
        return product.stock;
    case PriceRole:
        return core::formatLira(product.price);
    case CriticalRole:
        // The limit itself counts as critical.
        return product.stock <= MobileProductsScreen::kCriticalStock;
    default:
        return {};
    }
}

MobileProductsScreen::MobileProductsScreen(PhoneCatalogServices services, QVariantMap user, QWidget* parent)
    : core::MobileStackPage(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
{
    auto* body = new QWidget;
    auto* column = core::makeColumn(body);
    m_bannerSlot = core::makeColumn();
    m_bannerSlot->setContentsMargins(16, 8, 16, 0);
    column->addLayout(m_bannerSlot);
    // The order of adding matters: render() picks the pages by index, 0 for the spinner, 1 for the
    // list and 2 for the empty page.
    m_states = new QStackedWidget(body);
    column->addWidget(m_states, 1);
    m_states->addWidget(core::centredSpinner(m_states));
    m_view = new QListView(m_states);
    m_view->setObjectName(QStringLiteral("mobileProductList"));
    m_view->setFrameShape(QFrame::NoFrame);
    // The row height is fixed, so the view may measure one row and use its size for the others.
    m_view->setUniformItemSizes(true);
    m_view->setMouseTracking(true);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setItemDelegate(new ProductCardDelegate(m_view));
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_model = new MobileProductsModel(m_view);
    m_view->setModel(m_model);
    new core::PullToRefresh(m_view, [this] { reloadProductsList(); });
    m_states->addWidget(m_view);
    m_emptyPage = new QWidget(m_states);
    // render() adds the empty view through this page's layout, so the layout has to exist before
    // the first empty result.
    core::makeColumn(m_emptyPage);
    m_states->addWidget(m_emptyPage);
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && canEditMobileProduct())
            openProductFormForEdit(m_model->productAt(index.row()));
    });

    core::MobilePageScaffold::Fields fields;
    fields.title = QStringLiteral("Ürünler");
    fields.body = body;
    m_searchAction = new core::HeaderActionButton(
        core::KitIcon::named(QStringLiteral("search")), [this] { showProductSearchSheet(); }, QStringLiteral("Ara"));
    fields.actions = { m_searchAction };
    // Only the user's right decides whether the button is made, as the catalogue lock is read
    // later; render() then shows or hides it with the lock counted in. Without the right there is
    // no button, which is why render() tests m_add.
    if (auth::isAdmin(m_user)
        || (m_services.hasPermission && m_services.hasPermission(m_user, product_rights::kModule, product_rights::kAdd))) {
        m_add = new core::HeaderActionButton(
            core::KitIcon::named(QStringLiteral("add")), [this] { openProductFormForNew(); }, QStringLiteral("Ürün Ekle"));
        fields.actions.append(m_add);
    }
    m_scaffold = new core::MobilePageScaffold(std::move(fields), this);
    m_scaffold->setOnBack([this] { closePage(false); });
    core::makeColumn(this)->addWidget(m_scaffold);

    // A hidden page skips the redraw; render() asks for the active names afresh each time, so its
    // next run picks up the change.
    connect(m_services.product.categories, &CategoryService::categoriesChanged, this, [this] {
        if (isVisible())
            render();
    });
    render();
    // The task is not awaited: loading goes on after the constructor has returned.
    readCatalogueLock();
}

bool MobileProductsScreen::canAddMobileProduct() const
{
    // An admin skips the permission question but not the catalogue lock. Without a hasPermission
    // callback, other users count as having no right.
    return m_editable
        && (auth::isAdmin(m_user)
            || (m_services.hasPermission && m_services.hasPermission(m_user, product_rights::kModule, product_rights::kAdd)));
}

bool MobileProductsScreen::canEditMobileProduct() const
{
    // Rests on the user's right alone; m_editable plays no part, so the catalogue lock does not
    // keep a tap from opening the form.
    return auth::isAdmin(m_user)
        || (m_services.hasPermission && m_services.hasPermission(m_user, product_rights::kModule, product_rights::kEdit));
}

QList<ProductRecord> MobileProductsScreen::filterMobileProducts() const
{
    // Read back from the model, so the result holds copies of the products on screen, in their
    // shown order.
    QList<ProductRecord> shown;
    for (int row = 0; row < m_model->rowCount(); ++row)
        shown.append(m_model->productAt(row));
    return shown;
}

QString MobileProductsScreen::shownCategory(const ProductRecord& product) const
{
    // Searches the full list by id, so a product that the filter hides is found too; an unknown id
    // gives an empty text.
    for (qsizetype i = 0; i < m_list->size(); ++i) {
        if (m_list->products().at(i).id == product.id)
            return m_list->categoryAt(i);
    }
    return {};
}

QStringList MobileProductsScreen::shownNameLines(int row) const
{
    const QModelIndex index = m_model->index(row, 0);
    if (!index.isValid())
        return {};
    const QRect rect = m_view->visualRect(index);
    const QRect texts = cardTexts(rect, index.data(MobileProductsModel::PriceRole).toString(), m_view->font());
    return nameLines(index.data(Qt::DisplayRole).toString(), nameFont(m_view->font()), texts.width());
}

void MobileProductsScreen::setSearchText(const QString& text)
{
    // Filters the list already in memory; typing starts no database read.
    m_search = text;
    render();
}

QCoro::Task<> MobileProductsScreen::readCatalogueLock()
{
    QPointer<MobileProductsScreen> self(this);
    auto checking = readCatalogEditRight(m_services.catalogEdit);
    const bool editable = co_await checking;
    if (!self)
        co_return;
    m_editable = editable;
    // The categories come before the products because render() filters by the active category
    // names.
    if (!m_services.product.categories->isLoaded()) {
        auto loading = m_services.product.categories->ensureCategoriesLoaded();
        co_await loading;
        if (!self)
            co_return;
    }
    // Brings the add button in line with the lock just read, before the longer product read
    // starts.
    render();
    auto reloading = reloadProductsList();
    co_await reloading;
}

QCoro::Task<> MobileProductsScreen::reloadProductsList()
{
    QPointer<MobileProductsScreen> self(this);
    // The spinner replaces the list and an earlier error's banner goes away before the read
    // begins.
    m_loading = true;
    m_error.reset();
    render();
    try {
        // Read and prepared for the search on the reader thread: a large catalogue never holds the screen.
        auto reading = m_services.product.database->read(
            [](data::Sql& sql) { return std::make_shared<const PhoneProductList>(readAllProducts(sql)); });
        std::shared_ptr<const PhoneProductList> list = co_await reading;
        if (!self)
            co_return;
        m_list = std::move(list);
        m_loading = false;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Ürünler getirilirken hata oluştu: "));
        if (!self)
            co_return;
        // m_list keeps what it held before, so after a failed reload the banner stands above the
        // earlier products.
        m_loading = false;
        m_error = kLoadFailed;
    }
    render();
    // Sent after a failed read as well, but not when the page has gone.
    emit loaded();
}

void MobileProductsScreen::showError(bool shown)
{
    if (!shown) {
        delete m_banner;
        return;
    }
    // render() runs often, so a banner already up is kept instead of adding a second one. Past
    // this point m_error must hold a text, which render() ensures by passing has_value().
    if (m_banner)
        return;
    QPointer<MobileProductsScreen> self(this);
    m_banner = new core::ErrorBanner(*m_error, core::MobileErrorBannerTone::error,
        [self] {
            if (self)
                self->reloadProductsList();
        },
        [self] {
            if (!self)
                return;
            self->m_error.reset();
            self->render();
        });
    m_bannerSlot->addWidget(m_banner);
}

void MobileProductsScreen::render()
{
    showError(m_error.has_value());
    if (m_add)
        m_add->setVisible(canAddMobileProduct());
    // While loading, the filter is not run and rendered() is not sent.
    if (m_loading) {
        m_states->setCurrentIndex(0);
        return;
    }
    const QStringList active = m_services.product.categories->activeCategoryNames();
    QList<int> positions = m_list->filter(m_search, QSet<QString>(active.cbegin(), active.cend()));
    // Noted now, since the positions are moved into the model on the next line.
    const bool any = !positions.isEmpty();
    m_model->show(m_list, std::move(positions));
    if (any) {
        m_states->setCurrentIndex(1);
        emit rendered();
        return;
    }
    // Built anew each time, because its text depends on whether a search is active and its button
    // on whether adding is allowed at this moment.
    delete m_emptyView;
    const bool searching = !m_search.isEmpty();
    std::optional<QString> label;
    std::function<void()> action;
    if (canAddMobileProduct()) {
        label = QStringLiteral("Ürün Ekle");
        action = [this] { openProductFormForNew(); };
    }
    m_emptyView = new core::EmptyStateView(searching ? QStringLiteral("Arama sonucu bulunamadı.") : QStringLiteral("Ürün bulunamadı."),
        core::KitIcon::named(QStringLiteral("inventory")), label, action, m_emptyPage);
    m_emptyPage->layout()->addWidget(m_emptyView);
    m_states->setCurrentIndex(2);
    emit rendered();
}

// The record is taken by value: the model's list may be replaced while the form is open.
QCoro::Task<> MobileProductsScreen::openProductFormForEdit(ProductRecord product)
{
    QPointer<MobileProductsScreen> self(this);
    auto opening = openProductFormPage(this, m_services, product.toMap(), m_user);
    co_await opening;
    if (!self)
        co_return;
    // Reloads however the form was closed, without asking whether anything was saved.
    auto reloading = reloadProductsList();
    co_await reloading;
}

QCoro::Task<> MobileProductsScreen::openProductFormForNew()
{
    QPointer<MobileProductsScreen> self(this);
    // nullopt opens the form with no product to fill it from.
    auto opening = openProductFormPage(this, m_services, std::nullopt, m_user);
    co_await opening;
    if (!self)
        co_return;
    auto reloading = reloadProductsList();
    co_await reloading;
}

QCoro::Task<> MobileProductsScreen::showProductSearchSheet()
{
    QPointer<MobileProductsScreen> self(this);
    auto* sheet = new core::MobileSearchSheet(QStringLiteral("Ürün veya barkod ara..."), [self](const QString& text) {
        if (self)
            self->setSearchText(text);
    }, this);
    // The field starts with the search in force, so reopening the sheet lets the user go on from
    // it; this method does not reset the search when the sheet closes, and the list stays
    // filtered.
    sheet->field()->setText(m_search);
    auto waiting = core::openDialogAndWait(sheet);
    co_await waiting;
}

} // namespace tarvo::catalog::ui
