/*
 * Shows one page of a list of sales in a table with a pager below it. The model holds the whole
 * list but exposes just the rows of the current page, and the widget never turns a page itself:
 * the pager calls back to the owner, which answers with display(). That call hands rows and page
 * to the model, picks what the stacked body shows, refits the columns and sets the pager's texts
 * and buttons. The columns are refitted on each resize of the viewport too, since their widths
 * depend on both the texts and the room.
 */
#include "reports/ui/sales_records_table.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/theme_data.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"

#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>

namespace tarvo::reports::ui {

namespace {

const QColor kRefundedRow { 0xFF, 0xEB, 0xEE };
const QColor kRefundedText { 0xC6, 0x28, 0x28 };

struct BadgeColours {
    QColor fill;
    QColor text;
};

// The grey after the switch serves the tone "other" and also a number outside the enum, which can
// occur because the delegate casts the tone from an int.
BadgeColours badgeColours(PaymentBadgeTone tone)
{
    switch (tone) {
    case PaymentBadgeTone::cash:
        return { QColor(0xE3, 0xF2, 0xFD), QColor(0x15, 0x65, 0xC0) };
    case PaymentBadgeTone::card:
        return { QColor(0xE8, 0xEA, 0xF6), QColor(0x30, 0x3F, 0x9F) };
    case PaymentBadgeTone::onAccount:
        return { QColor(0xFF, 0xF3, 0xE0), QColor(0xEF, 0x6C, 0x00) };
    case PaymentBadgeTone::other:
        break;
    }
    return { QColor(0xEE, 0xEE, 0xEE), QColor(0x61, 0x61, 0x61) };
}

// Paints the payment type as a small rounded badge.
class PaymentBadgeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The base class's paint is not called, so whatever it would draw for the cell, the row's
    // background included, has to be drawn here.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant background = index.data(Qt::BackgroundRole);
        // Sales that are not refunded have an invalid background, which fails this test and leaves
        // the view's own background showing.
        if (background.canConvert<QColor>())
            painter->fillRect(option.rect, background.value<QColor>());
        const auto tone = PaymentBadgeTone(index.data(SalesRecordsModel::badgeToneRole).toInt());
        const BadgeColours colours = badgeColours(tone);
        const QString text = index.data(Qt::DisplayRole).toString();
        QFont font = option.font;
        font.setBold(true);
        font.setPixelSize(12);
        const QFontMetrics metrics(font);
        // The badge is the text plus 20 pixels, but leaves the 8 pixel gap before it inside the
        // cell. A 50 pixel text in a 100 pixel cell gets min(70, 92) = 70. In a 60 pixel cell it
        // gets min(70, 52) = 52, and the text is elided to 44.
        const int width = std::min(metrics.horizontalAdvance(text) + 20, option.rect.width() - 8);
        // Starting 11 pixels above the centre with a height of 22 centres the badge in its row.
        const QRectF badge(option.rect.left() + 8, option.rect.center().y() - 11, width, 22);
        // The view uses the same painter for its other cells, so pen, brush, font and render hint
        // must be put back afterwards.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colours.fill);
        painter->drawRoundedRect(badge, 8, 8);
        painter->setPen(colours.text);
        painter->setFont(font);
        painter->drawText(badge, Qt::AlignCenter, metrics.elidedText(text, Qt::ElideRight, int(badge.width()) - 8));
        painter->restore();
    }

    // Room for the whole badge and the gap before it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Must be the same font as in paint(), or the column would be measured for a text of
        // another width.
        QFont font = option.font;
        font.setBold(true);
        font.setPixelSize(12);
        const QFontMetrics metrics(font);
        // For a 50 pixel text this asks for 86: 70 for the badge, 8 for the gap before it and 8 to
        // spare. In a cell that wide paint() neither narrows the badge nor elides its text.
        return { metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 20 + 16, 30 };
    }
};

// Headings wrap at their spaces, so a column need be no wider than the longest word of its heading.
class WrappingHeader : public QHeaderView {
public:
    explicit WrappingHeader(QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
        setTextElideMode(Qt::ElideNone);
        // TextWordWrap is a text flag and not an alignment, so the flags are joined as ints and
        // turned back into an Alignment.
        setDefaultAlignment(Qt::Alignment::fromInt(int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextWordWrap));
    }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QFont font = this->font();
        // The style sheet of the table draws headings with weight 700, so they are measured in
        // bold.
        font.setBold(true);
        const QFontMetrics metrics(font);
        // A heading of one word cannot wrap and keeps the width from the base class.
        if (words.size() > 1) {
            int longest = 0;
            for (const QString& word : words)
                longest = std::max(longest, metrics.horizontalAdvance(word));
            // Swaps the width of the whole heading for that of its longest word and keeps the
            // margins the base class added. With a base width of 110, a text of 90 and a longest
            // word of 50, the result is 110 - 90 + 50 + 4 = 74.
            size.setWidth(size.width() - metrics.horizontalAdvance(text) + longest + 4);
        }
        // Every heading has room for two lines, so the row of headings keeps one height.
        size.setHeight(std::max(size.height(), 2 * metrics.lineSpacing() + 16));
        return size;
    }
};

// The width a column's texts need when they wrap at their spaces: the longest word among them.
int longestWordWidth(const QAbstractItemModel& model, int column, const QFont& viewFont)
{
    int widest = 0;
    // The model's rowCount() covers the current page, so sales on other pages do not affect the
    // width.
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, column);
        // The model returns a bold font for some columns. Measuring those with the view's font
        // would come out too narrow.
        const QVariant fontData = index.data(Qt::FontRole);
        const QFontMetrics metrics(fontData.canConvert<QFont>() ? fontData.value<QFont>() : viewFont);
        // A text without spaces counts as one word, and a column of empty texts gives 0.
        for (const QString& word : index.data().toString().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, metrics.horizontalAdvance(word));
    }
    return widest;
}

core::KitButton* pagerButton(const QString& icon, const QString& tip, QWidget* parent)
{
    auto* button = new core::KitButton(QString(), core::KitButtonStyle::text(core::colors::primaryBlue),
        core::KitIcon::named(icon), parent);
    button->setToolTip(tip);
    // The button has an icon but no text, so the tip also gives assistive tools a name to read.
    button->setAccessibleName(tip);
    return button;
}

} // namespace

void SalesRecordsModel::display(const QList<SalesReportRow>& rows, SalesPage page)
{
    // The reset tells attached views to drop what they know of the old rows. Both members change
    // inside it, so a view cannot see new rows with the old page.
    beginResetModel();
    m_rows = rows;
    m_page = page;
    endResetModel();
}

// The row counts from the top of the page: when firstRow() is 40, row 3 is the sale at index 43.
// The pointer leads into m_rows, so it must not be kept past the next display().
const SalesReportRow* SalesRecordsModel::saleAt(int row) const
{
    const int at = m_page.firstRow() + row;
    if (row < 0 || at >= m_page.endRow() || at >= m_rows.size())
        return nullptr;
    return &m_rows.at(at);
}

int SalesRecordsModel::rowCount(const QModelIndex& parent) const
{
    // With a first row of 40, an end row of 60 and 47 sales, the page has min(60, 47) - 40 = 7
    // rows. A page that starts beyond the list gives 0 and not a negative count. A valid parent
    // has no rows, as the table is flat.
    return parent.isValid() ? 0 : std::max(0, std::min<int>(m_page.endRow(), int(m_rows.size())) - m_page.firstRow());
}

int SalesRecordsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columnTotal); }

QVariant SalesRecordsModel::data(const QModelIndex& index, int role) const
{
    const SalesReportRow* sale = saleAt(index.row());
    if (!sale)
        return {};
    const auto column = Column(index.column());
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case branch:
            // A sale without a branch name is shown under this fixed name.
            return sale->branchName.isEmpty() ? QStringLiteral("Ana Hesap") : sale->branchName;
        case code:
            return saleCodeText(*sale);
        case customer:
            // "Perakende" as a customer name is treated like no name, so the cell stays blank.
            return sale->customerName.isEmpty() || sale->customerName == QStringLiteral("Perakende") ? QString()
                                                                                                     : sale->customerName;
        case quantity:
            // Two decimals are always shown, so a quantity of 3 reads "3.00 ürün".
            return QString::number(double(sale->quantity), 'f', 2) + QStringLiteral(" ürün");
        case amount:
            // The minus sign depends on isRefunded and not on the amount, and is put in front of
            // the formatted text.
            return (sale->isRefunded ? QStringLiteral("-") : QString()) + core::formatLiraPlain(sale->amount);
        case discount:
            return discountPercentText(sale->amount, sale->discount);
        case payment:
            return paymentBadge(sale->paymentType).label;
        case date:
            return saleDateTimeText(*sale);
        // Not a column but their number, which columnCount() returns.
        case columnTotal:
            break;
        }
        return {};
    case badgeToneRole:
        return int(paymentBadge(sale->paymentType).tone);
    case Qt::BackgroundRole:
        // The invalid value for ordinary sales is what PaymentBadgeDelegate tests before it fills
        // the cell.
        return sale->isRefunded ? QVariant(kRefundedRow) : QVariant();
    case Qt::ForegroundRole:
        // Tested before the refund, so code and customer stay blue in a refunded row and just the
        // amount turns red.
        if (column == code || column == customer)
            return core::colors::primaryBlue;
        if (column == amount && sale->isRefunded)
            return kRefundedText;
        return core::colors::darkInk;
    case Qt::FontRole:
        // longestWordWidth() reads this role too, so a change of font here also changes how far
        // the customer column can shrink.
        if (column == code || column == customer || column == amount) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::DecorationRole:
        if (column == code)
            return core::KitIcon::named(QStringLiteral("receipt")).icon(16, core::colors::primaryBlue);
        return {};
    case Qt::ToolTipRole:
        if (column == code)
            return QStringLiteral("Fiş #%1").arg(sale->saleCode);
        return {};
    default:
        return {};
    }
}

QVariant SalesRecordsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const QStringList headings { QStringLiteral("Şube"), QStringLiteral("Satış Kodu"), QStringLiteral("Müşteri İsmi"),
        QStringLiteral("Toplam Ürün"), QStringLiteral("Toplam Tutar"), QStringLiteral("İskonto"), QStringLiteral("Ödeme Tipi"),
        QStringLiteral("Tarih") };
    // Looked up by section number, so the headings must stand in the order of the Column values.
    // value() gives an empty string for a section outside the list.
    return headings.value(section);
}

SalesRecordsTable::SalesRecordsTable(Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_callbacks(std::move(callbacks))
{
    auto* column = core::makeColumn(this, 8);

    auto* card = new core::DecoratedBox(core::softCardDecoration(), this);
    auto* cardColumn = core::makeColumn(card, 10);
    cardColumn->setContentsMargins(16, 14, 16, 12);
    auto* titleRow = core::makeRow(8);
    titleRow->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("receipt")), 20, core::colors::primaryBlue, card));
    m_title = core::makeLabel(QStringLiteral("Satış Kayıtları (0)"), 16, 700, core::colors::headingInk, 1, card);
    m_title->setObjectName(QStringLiteral("salesRecordsTitle"));
    titleRow->addWidget(m_title, 1);
    cardColumn->addLayout(titleRow);

    // The order in which pages are added fixes their indexes: 0 for the placeholder, 1 for the
    // table and 2 for the pending view. display(), showPending(), showsPlaceholder() and
    // showsPending() use these bare numbers.
    m_body = new QStackedWidget(card);
    m_body->addWidget(new core::InfoPlaceholder(core::KitIcon::named(QStringLiteral("inventory")),
        QStringLiteral("Seçilen tarih aralığında satış bulunamadı"),
        QStringLiteral("Farklı bir tarih aralığı seçerek tekrar deneyin."), m_body));
    m_model = new SalesRecordsModel(this);
    m_table = new QTableView(m_body);
    m_table->setObjectName(QStringLiteral("salesRecordsTable"));
    m_table->setModel(m_model);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    // Must come before the header settings below, because replacing the header discards the old
    // one with its settings.
    m_table->setHorizontalHeader(new WrappingHeader(m_table));
    m_table->setWordWrap(true);
    m_table->setShowGrid(false);
    m_table->verticalHeader()->hide();
    // Rows stay 40 pixels high whatever they hold, so a wrapped name or date has just that height
    // for its lines.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(40);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->horizontalHeader()->setMinimumSectionSize(40);
    // Each column as wide as its texts and the customer's name the rest, so a narrow window shows
    // every column without a sideways scroll (see fitColumns).
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // fitColumns() gives the spare width to the customer's name. A stretched last section would
    // take it for the date instead.
    m_table->horizontalHeader()->setStretchLastSection(false);
    // The viewport is watched and not the table, as its width also changes when a vertical scroll
    // bar appears or goes.
    m_table->viewport()->installEventFilter(this);
    // The view does not take ownership of a delegate, so the table is made its parent to have it
    // deleted along with it.
    m_table->setItemDelegateForColumn(SalesRecordsModel::payment, new PaymentBadgeDelegate(m_table));
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setStyleSheet(QStringLiteral("QTableView { background: white; border-top: 1px solid %1; }"
                                          "QHeaderView::section { background: %2; color: %3; font-weight: 700; "
                                          "border: none; border-bottom: 1px solid %1; padding: 8px; }")
                               .arg(core::colors::hairline.name(), core::colors::fieldFill.name(), core::colors::darkInk.name()));
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex& index) {
        // Clicks on other columns do nothing. The code column opens the sale, and the lookup
        // through saleAt() also covers a row that is no longer on the page.
        if (index.column() != SalesRecordsModel::code)
            return;
        if (const SalesReportRow* sale = m_model->saleAt(index.row()); sale && m_callbacks.openSale)
            m_callbacks.openSale(sale->saleCode);
    });
    m_body->addWidget(m_table);
    // While the period's sales are still being read.
    auto* pending = new QWidget(m_body);
    pending->setObjectName(QStringLiteral("salesRecordsPending"));
    auto* pendingColumn = core::makeColumn(pending, 10);
    pendingColumn->addStretch(1);
    pendingColumn->addWidget(new core::BusySpinner(28, 3, core::colors::primaryBlue, pending), 0, Qt::AlignHCenter);
    core::KitLabel* pendingText = core::makeLabel(QStringLiteral("Hesaplanıyor…"), 13, 600, core::colors::slateText, 0, pending);
    pendingText->setAlignment(Qt::AlignHCenter);
    pendingColumn->addWidget(pendingText);
    pendingColumn->addStretch(1);
    m_body->addWidget(pending);
    cardColumn->addWidget(m_body, 1);
    column->addWidget(card, 1);

    auto* pager = new QWidget(this);
    pager->setObjectName(QStringLiteral("salesRecordsPager"));
    auto* row = core::makeRow(pager, 6);
    m_sizes = new QComboBox(pager);
    m_sizes->setObjectName(QStringLiteral("pageSizeBox"));
    // The page size is stored as item data next to its label, so both the callback and display()
    // work with the number and not the text.
    for (int size : kSalesPageSizes)
        m_sizes->addItem(QStringLiteral("%1 / sayfa").arg(size), size);
    // activated comes from a choice by the user and not from setCurrentIndex(), so display() can
    // select the size without calling the owner back.
    connect(m_sizes, &QComboBox::activated, this, [this](int index) {
        if (m_callbacks.setPageSize)
            m_callbacks.setPageSize(m_sizes->itemData(index).toInt());
    });
    row->addWidget(m_sizes);
    m_range = core::makeLabel(QString(), 13, 700, core::colors::darkInk, 2, pager);
    m_range->setObjectName(QStringLiteral("pagerRange"));
    m_range->setAlignment(Qt::AlignCenter);
    row->addWidget(m_range, 1);
    m_first = pagerButton(QStringLiteral("chevron_up"), QStringLiteral("İlk sayfa"), pager);
    m_previous = pagerButton(QStringLiteral("arrow_back"), QStringLiteral("Önceki"), pager);
    m_pageText = core::makeLabel(QString(), 13, 700, core::colors::darkInk, 1, pager);
    m_pageText->setObjectName(QStringLiteral("pagerPage"));
    m_next = pagerButton(QStringLiteral("chevron_right"), QStringLiteral("Sonraki"), pager);
    m_last = pagerButton(QStringLiteral("chevron_down"), QStringLiteral("Son sayfa"), pager);
    for (QWidget* w : { static_cast<QWidget*>(m_first), static_cast<QWidget*>(m_previous), static_cast<QWidget*>(m_pageText),
             static_cast<QWidget*>(m_next), static_cast<QWidget*>(m_last) })
        row->addWidget(w);
    // Wraps a target in a slot that works it out on each click, so the page number comes from the
    // model at that moment and not from when the button was connected.
    const auto go = [this](std::function<int()> target) {
        return [this, target] {
            if (m_callbacks.goToPage)
                m_callbacks.goToPage(target());
        };
    };
    connect(m_first, &QAbstractButton::clicked, this, go([] { return 0; }));
    // The targets are not clamped here, so they rely on display() disabling buttons that lead
    // nowhere. On page index 2 of 5 pages, previous asks for 1, next for 3 and last for 4.
    connect(m_previous, &QAbstractButton::clicked, this, go([this] { return m_model->page().pageIndex - 1; }));
    connect(m_next, &QAbstractButton::clicked, this, go([this] { return m_model->page().pageIndex + 1; }));
    connect(m_last, &QAbstractButton::clicked, this, go([this] { return m_model->page().pageCount() - 1; }));
    column->addWidget(pager);

    // Sets the texts and button states for an empty list, so the placeholder shows until sales
    // arrive or showPending() is called.
    display({}, SalesPage {});
}

void SalesRecordsTable::display(const QList<SalesReportRow>& rows, SalesPage page)
{
    // The row count is overwritten from the list itself, so the caller's value does not matter. It
    // has to happen before the model and the pager texts below use the page.
    page.rowCount = int(rows.size());
    m_model->display(rows, page);
    m_title->setText(QStringLiteral("Satış Kayıtları (%1)").arg(rows.size()));
    m_body->setCurrentIndex(rows.isEmpty() ? 0 : 1);
    const int sizeIndex = m_sizes->findData(page.pageSize);
    // A page size that is not among the choices leaves the box on its former entry.
    if (sizeIndex >= 0)
        m_sizes->setCurrentIndex(sizeIndex);
    // Has to follow the model's update, as the widths are measured on the texts of the new page.
    fitColumns();
    m_range->setText(page.rangeText());
    m_pageText->setText(page.pageText());
    m_first->setEnabled(page.canGoBack());
    m_previous->setEnabled(page.canGoBack());
    m_next->setEnabled(page.canGoOn());
    m_last->setEnabled(page.canGoLast());
}

// The model keeps its former rows and page behind the pending view, and the page size box stays
// usable. The title drops its count, and the buttons stay disabled until the next display() sets
// them again.
void SalesRecordsTable::showPending()
{
    m_title->setText(QStringLiteral("Satış Kayıtları"));
    m_body->setCurrentIndex(2);
    for (core::KitButton* button : { m_first, m_previous, m_next, m_last })
        button->setEnabled(false);
}

bool SalesRecordsTable::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    // The event is observed and not consumed, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void SalesRecordsTable::fitColumns()
{
    QHeaderView* head = m_table->horizontalHeader();
    const int columns = SalesRecordsModel::columnTotal;
    QList<int> widths(columns);
    int total = 0;
    for (int c = 0; c < columns; ++c) {
        // QTableView declares sizeHintForColumn protected while its base class has it public,
        // hence the cast. The wider of heading and cell texts wins.
        widths[c] = std::max(head->sectionSizeHint(c), static_cast<const QAbstractItemView*>(m_table)->sizeHintForColumn(c));
        total += widths[c];
    }
    const int room = m_table->viewport()->width();
    constexpr int kCellPadding = 16;
    if (total <= room) {
        // The columns then fill the viewport exactly: a total of 700 in a room of 900 adds 200 to
        // the customer's name.
        widths[SalesRecordsModel::customer] += room - total;
    } else {
        // Too little room: the customer's name, then the date, then the branch wrap, down to their
        // longest word (the name to a readable width).
        int over = total - room;
        // Say 100 pixels are over. A name of 220 that may shrink to 150 gives 70, leaving 30. A
        // date of 130 that may shrink to 90 could give 40 but gives 30, and the branch then keeps
        // its width. If all three together cannot give enough, the table scrolls sideways.
        for (const int c : { int(SalesRecordsModel::customer), int(SalesRecordsModel::date), int(SalesRecordsModel::branch) }) {
            int narrowest = std::max(head->sectionSizeHint(c), longestWordWidth(*m_model, c, m_table->font()) + kCellPadding);
            if (c == SalesRecordsModel::customer)
                narrowest = std::max(narrowest, 100);
            // The lower bound of 0 matters when a column is already narrower than its minimum,
            // such as a name column below 100: it is left as it is and not widened.
            const int cut = std::clamp(widths[c] - narrowest, 0, over);
            widths[c] -= cut;
            over -= cut;
        }
    }
    for (int c = 0; c < columns; ++c)
        if (head->sectionSize(c) != widths[c])
            head->resizeSection(c, widths[c]);
}

// Both questions are answered from the index of the stacked body, so there is no separate flag to
// keep in step. Both are false while the table shows.
bool SalesRecordsTable::showsPlaceholder() const { return m_body->currentIndex() == 0; }

bool SalesRecordsTable::showsPending() const { return m_body->currentIndex() == 2; }

} // namespace tarvo::reports::ui
