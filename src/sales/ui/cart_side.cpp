/*
 * Builds the cart side of the sales screen: header with payment summary, cart tabs, adjustment
 * buttons, one page of lines per cart, transaction details and the payment buttons. The widgets
 * hold no sales data of their own. User input goes to SalesScreenState or to the payment actions,
 * and the refresh methods read the state back into the widgets. So that this does not run in a
 * circle, the inputs listen to signals for user edits or are blocked while they are filled. The
 * build methods must all have run before the first refresh.
 */
#include "sales/ui/cart_side.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/tap_area.h"
#include "platform/clock.h"
#include "sales/campaign_engine.h"
#include "sales/cart_totals.h"
#include "sales/sales_screen_state.h"
#include "sales/ui/cart_line_tile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo::sales::ui {

namespace {

const QColor kPurple { 0x6A, 0x1B, 0x9A };
const QColor kTeal { 0x00, 0x79, 0x6B };
const QColor kGreyText { 0x9E, 0x9E, 0x9E };

// Callers mostly pass no parent; the label gets one when its layout is installed on a widget.
core::KitLabel* label(const QString& text, qreal size, int weight, const QColor& color, QWidget* parent = nullptr)
{
    auto* made = new core::KitLabel(text, { size, weight, color }, parent);
    return made;
}

// Shows whole percents only: 7.6 becomes "8". The rounding affects the caption, not the amounts,
// which are computed from the unrounded value.
QString percentText(double percent)
{
    return QString::number(percent, 'f', 0);
}

// A cart tab: the label, a pill with the cart's item count, filled blue while selected.
class CartTabButton : public QAbstractButton {
public:
    explicit CartTabButton(QWidget* parent = nullptr)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        // Without a focus policy a tap on a tab leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Called for each tab at every refresh, so it returns early when nothing changed. The dynamic
    // properties repeat the count and the selection, which makes them readable through the plain
    // QObject interface.
    void setState(const QString& text, qint64 count, bool selected)
    {
        if (text == this->text() && count == m_count && selected == m_selected)
            return;
        setText(text);
        m_count = count;
        m_selected = selected;
        setProperty("itemCount", count);
        setProperty("selected", selected);
        // The size hint depends on the caption and the count, so the layout has to ask for it
        // again.
        updateGeometry();
        update();
    }
    // The 28 pixels are the 14 on each side of the content. A count adds 18: the gap of 6 before
    // the pill and 12 of padding in it. With a caption of 70 and a count of 8 pixels the tab is
    // 124 wide; the pill starts at 90, ends at 110 and leaves 14 at the right. paintEvent uses the
    // same font and numbers, so change them together.
    QSize sizeHint() const override
    {
        QFont bold = font();
        bold.setPixelSize(13);
        bold.setBold(true);
        int width = QFontMetrics(bold).horizontalAdvance(text()) + 28;
        if (m_count > 0)
            width += QFontMetrics(bold).horizontalAdvance(QString::number(m_count)) + 18;
        return { width, 36 };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(m_selected ? core::colors::primaryBlue : QColor(0xBB, 0xDE, 0xFB), m_selected ? 1.5 : 1));
        painter.setBrush(m_selected ? core::colors::primaryBlue : QColor(Qt::white));
        painter.drawRoundedRect(box, 12, 12);
        QFont bold = font();
        bold.setPixelSize(13);
        bold.setBold(true);
        painter.setFont(bold);
        const QColor ink = m_selected ? QColor(Qt::white) : core::colors::primaryBlue;
        painter.setPen(ink);
        const int textWidth = QFontMetrics(bold).horizontalAdvance(text());
        painter.drawText(QRect(14, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        // An empty cart shows no pill, just as sizeHint reserves no room for one.
        if (m_count > 0) {
            const QString count = QString::number(m_count);
            const int w = QFontMetrics(bold).horizontalAdvance(count) + 12;
            const QRectF pill(14 + textWidth + 6, (height() - 18) / 2.0, w, 18);
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_selected ? QColor(Qt::white) : core::colors::primaryBlue);
            painter.drawRoundedRect(pill, 9, 9);
            painter.setPen(m_selected ? core::colors::primaryBlue : QColor(Qt::white));
            painter.drawText(pill, Qt::AlignCenter, count);
        }
    }

private:
    qint64 m_count = 0;
    bool m_selected = false;
};

// The payment buttons in their order, as many on a line as fit with their whole captions, the
// buttons of a line sharing its width. A side too narrow for two of them gives each its own line.
class PaymentButtonRows : public QWidget {
public:
    // Used both between the buttons of a line and between the lines.
    static constexpr int kGap = 6;

    explicit PaymentButtonRows(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("payment-buttons"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // The order of the calls is the order on screen. Taking over the parent gives this widget
    // ownership. The event filter is what lets it notice a button being shown or hidden, since no
    // QLayout is involved here.
    void addButton(QWidget* button)
    {
        button->setParent(this);
        button->installEventFilter(this);
        m_buttons.append(button);
        arrange();
    }

    // The preferred width puts all shown buttons on one line, while the height is the one needed
    // at the present width.
    QSize sizeHint() const override { return { naturalWidth(), heightFor(width()) }; }
    // As narrow as the widest shown button, so that each button can still have a line to itself
    // with its whole caption.
    QSize minimumSizeHint() const override
    {
        int widest = 0;
        for (const QWidget* button : shownButtons())
            widest = std::max(widest, button->sizeHint().width());
        return { widest, heightFor(width()) };
    }

protected:
    // arrange() may set a new fixed height and so cause another resize. The width is the same
    // then, the lines come out equal, and the second pass changes nothing.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        arrange();
    }
    bool event(QEvent* event) override
    {
        // A caption that changed ("İşleniyor...") asks for a new layout.
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
            arrange();
        return QWidget::event(event);
    }
    // The call is queued so that the lines are laid out after the visibility event instead of in
    // the middle of it. The event itself is passed on unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A button shown or hidden lays the lines out again.
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            QMetaObject::invokeMethod(this, [this] { arrange(); }, Qt::QueuedConnection);
        return QWidget::eventFilter(watched, event);
    }

private:
    QList<QWidget*> shownButtons() const
    {
        // isHidden() is asked instead of isVisible(), as a button inside a block that is itself
        // not on screen is not visible but must still be measured and placed.
        QList<QWidget*> shown;
        for (QWidget* button : m_buttons) {
            if (!button->isHidden())
                shown.append(button);
        }
        return shown;
    }
    // A gap is added before each button but the first: 100 and 120 pixels give 100 + 6 + 120 =
    // 226.
    int naturalWidth() const
    {
        int total = 0;
        for (const QWidget* button : shownButtons())
            total += button->sizeHint().width() + (total ? kGap : 0);
        return total;
    }
    // Fills the lines greedily in button order. With buttons of 120, 150 and 130 and a width of
    // 300, the first two need 276 and share a line; the third would bring it to 412 and starts a
    // new one. A button wider than the whole width gets a line of its own, and no line is ever
    // empty.
    QList<QList<QWidget*>> lines(int width) const
    {
        QList<QList<QWidget*>> result;
        int used = 0;
        for (QWidget* button : shownButtons()) {
            const int needed = button->sizeHint().width();
            if (result.isEmpty() || (used + kGap + needed > width)) {
                result.append({ button });
                used = needed;
            } else {
                result.last().append(button);
                used += kGap + needed;
            }
        }
        return result;
    }
    // Each line is as tall as its tallest button, so two lines of 52 need 52 + 6 + 52 = 110.
    // Without shown buttons the height is 0.
    int heightFor(int width) const
    {
        int height = 0;
        for (const auto& line : lines(width)) {
            int tallest = 0;
            for (const QWidget* button : line)
                tallest = std::max(tallest, button->sizeHint().height());
            height += tallest + (height ? kGap : 0);
        }
        return height;
    }
    // Places the buttons of each line over its full width and then fixes the widget's own height
    // to the lines. For buttons of 120 and 150 at a width of 300, 24 pixels are spare: the first
    // becomes 132 wide, the second starts at 138 and takes the remaining 162.
    void arrange()
    {
        int y = 0;
        for (const auto& line : lines(width())) {
            int natural = 0;
            int tallest = 0;
            for (const QWidget* button : line) {
                natural += button->sizeHint().width();
                tallest = std::max(tallest, button->sizeHint().height());
            }
            // Not below zero: a single button wider than the widget is squeezed to the widget's
            // width instead.
            const int spare = std::max(0, width() - natural - kGap * int(line.size() - 1));
            int x = 0;
            for (int i = 0; i < line.size(); ++i) {
                QWidget* button = line.at(i);
                // The spare room is shared out; the last button takes what rounding left.
                const int extra = i == line.size() - 1 ? spare - (spare / int(line.size())) * i : spare / int(line.size());
                const int w = i == line.size() - 1 ? width() - x : button->sizeHint().width() + extra;
                button->setGeometry(x, y, w, tallest);
                x += w + kGap;
            }
            y += tallest + kGap;
        }
        // The loop leaves one gap too many after the last line. Without any line the result would
        // be negative, hence the lower bound.
        const int height = std::max(0, y - kGap);
        // setFixedHeight sets both limits, so both are compared. Leaving an equal height alone
        // avoids needless layout passes in the parent.
        if (minimumHeight() != height || maximumHeight() != height)
            setFixedHeight(height);
    }

    QList<QWidget*> m_buttons;
};

// The button has no parent until PaymentButtonRows::addButton adopts it. The minimum height of 52
// gives the payment buttons a larger target than the other buttons of the side.
core::KitButton* paymentButton(const QString& text, const QColor& color, const QString& icon, const QString& name)
{
    core::KitButtonStyle style = core::KitButtonStyle::filled(color);
    style.minHeight = 52;
    style.textWeight = 700;
    style.textSize = 14;
    style.padding = { 10, 8, 10, 8 };
    auto* button = new core::KitButton(text, style, core::KitIcon::named(icon));
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

core::KitButton* flatButton(const QString& text, const QString& icon, const QString& name)
{
    core::KitButtonStyle style = core::KitButtonStyle::text(core::colors::primaryBlue);
    style.padding = { 10, 6, 10, 6 };
    style.textSize = 13;
    auto* button = new core::KitButton(text, style, core::KitIcon::named(icon));
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The padding is removed because the symbol has to fit a button only 32 pixels wide.
core::KitButton* arrowButton(const QString& symbol, const QString& tooltip)
{
    core::KitButtonStyle style = core::KitButtonStyle::text(core::colors::primaryBlue);
    style.padding = { 0, 0, 0, 0 };
    style.textSize = 22;
    auto* button = new core::KitButton(symbol, style);
    button->setToolTip(tooltip);
    button->setFixedWidth(32);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLineEdit* field(const QString& placeholder, const QString& name)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    edit->setMinimumHeight(34);
    return edit;
}

QLabel* indicator(const QString& icon)
{
    auto* view = new QLabel;
    view->setPixmap(core::KitIcon::named(icon).pixmap(16, core::colors::primaryBlue));
    view->setFixedSize(18, 18);
    return view;
}

} // namespace

// --- CartPage ---

CartPage::CartPage(int index, CartLineTileDelegate* delegate, QWidget* parent)
    : QWidget(parent)
    , m_index(index)
    , m_stack(new QStackedWidget(this))
    , m_emptyHint(label({}, 13, 400, core::colors::greyBlueText))
    , m_view(new QListView)
    , m_model(new CartLineModel(this))
{
    setObjectName(QStringLiteral("cart_page_") + QString::number(index));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    auto* empty = new QWidget;
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch();
    auto* bigIcon = new QLabel;
    bigIcon->setPixmap(core::KitIcon::named(QStringLiteral("receipt")).pixmap(64, QColor(0xCF, 0xD8, 0xDC)));
    bigIcon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(bigIcon);
    auto* title = label(QStringLiteral("Sepetiniz boş"), 17, 700, core::colors::slateText);
    title->setAlignment(Qt::AlignHCenter);
    emptyLayout->addWidget(title);
    m_emptyHint->setObjectName(QStringLiteral("cart-empty-hint"));
    m_emptyHint->setAlignment(Qt::AlignHCenter);
    emptyLayout->addWidget(m_emptyHint);
    auto* swipe = label(QStringLiteral("↔  Diğer müşteriler için sağa-sola kaydırın"), 12, 400, core::colors::mutedIcon);
    swipe->setAlignment(Qt::AlignHCenter);
    emptyLayout->addSpacing(10);
    emptyLayout->addWidget(swipe);
    emptyLayout->addStretch();
    // The notice has to be the first page of the stack and the list the second: setRows and
    // showsEmptyNotice go by these positions.
    m_stack->addWidget(empty);

    m_view->setObjectName(QStringLiteral("cart-lines-") + QString::number(index));
    m_view->setModel(m_model);
    m_view->setItemDelegate(delegate);
    // A view does not own its item delegate, so the delegate is made its child and is deleted
    // along with it.
    delegate->setParent(m_view);
    // The view's own selection stays off. The selected line comes from the cart through the
    // model's SelectedRole, which the delegate paints.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setResizeMode(QListView::Adjust); // a row's height follows the width (see the delegate)
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_stack->addWidget(m_view);
}

// Shows the rows of one cart, or the notice when there are none. The hint under the notice depends
// on whether this is the active cart. For a filled cart the changed row is found first, as that
// needs the old rows, then the model is updated, and only then is the row looked up and scrolled
// to.
void CartPage::setRows(QList<CartDisplayRow> rows, const std::optional<QString>& selected, bool active)
{
    m_emptyHint->setText(active ? QStringLiteral("Ürün eklemek için sol taraftan seçin")
                                : QStringLiteral("Bu müşteri sepeti boş — kaydırarak diğer sepetlere geçin"));
    if (rows.isEmpty()) {
        // Emptying the model as well means that the next filled list counts as entirely new and is
        // shown from its first row.
        m_model->setRows({});
        m_stack->setCurrentIndex(0);
        return;
    }
    // The row that appeared or changed its quantity is scrolled into view.
    QHash<QString, qint64> before;
    // Only the quantity is remembered. A gift has quantity 0, so it causes scrolling when it
    // appears but not when its free units change.
    for (const CartDisplayRow& row : m_model->rows())
        before.insert(row.key, row.quantity);
    QString changedKey;
    // Rows come in display order and the first difference wins. If A stays at 1 and B goes from 2
    // to 3, B's key is kept. A removed row is not noticed here, so deleting a line does not scroll
    // by itself.
    for (const CartDisplayRow& row : rows) {
        const auto found = before.constFind(row.key);
        if (found == before.constEnd() || *found != row.quantity) {
            changedKey = row.key;
            break;
        }
    }
    // The rows are moved away here, which is why the changed row was kept as a copy of its key.
    m_model->setRows(std::move(rows));
    // Set after the rows, because the model looks up the key in them to repaint the right one. An
    // inactive cart is drawn without a selection, even if it remembers one.
    m_model->setSelectedKey(active ? selected : std::nullopt);
    m_stack->setCurrentIndex(1);
    if (!changedKey.isEmpty()) {
        const int row = m_model->rowOfKey(changedKey);
        if (row >= 0)
            m_view->scrollTo(m_model->index(row));
    }
}

bool CartPage::showsEmptyNotice() const
{
    return m_stack->currentIndex() == 0;
}

QString CartPage::emptyHint() const
{
    return m_emptyHint->text();
}

// --- CartSide ---

CartSide::CartSide(SalesScreenState& state, const SalesScreenActions& actions, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_actions(actions)
{
    setObjectName(QStringLiteral("cart-side"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* body = new QScrollArea;
    body->setObjectName(QStringLiteral("cart-body-scroll"));
    body->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, so the carts never need sideways scrolling and
    // the rows adapt to the width.
    body->setWidgetResizable(true);
    body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->setFocusPolicy(Qt::NoFocus);
    // On a short window the body gives way first (it scrolls), so the payment keys below it stay whole.
    body->setMinimumHeight(32);
    auto* bodyContent = new QWidget;
    bodyContent->setObjectName(QStringLiteral("cart-body"));
    body->setWidget(bodyContent);
    auto* column = new QVBoxLayout(bodyContent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(buildTabStrip());
    column->addWidget(buildAdjustments());

    m_pageStack = new QStackedWidget;
    m_pageStack->setObjectName(QStringLiteral("cart-pages"));
    // Each cart has its page for as long as the side lives; switching carts only changes the
    // visible page.
    for (int i = 0; i < kSalesCartCount; ++i) {
        // Adds the page number to a row's action. The delegate reports only a key, and the state's
        // line methods take no cart, so onRowAction needs to know from which page the tap came.
        const auto bind = [this, i](std::function<void(const QString&)> action) {
            return [this, i, action = std::move(action)](const QString& key) { onRowAction(i, key, action); };
        };
        // The delegate offers the delete and discount parts only when their callbacks are set.
        // Both are set here, so each line shows them.
        CartLineTileDelegate::Callbacks callbacks {
            .onTap = bind([this](const QString& key) { m_state.selectLine(key); }),
            .onIncrement = bind([this](const QString& key) { m_state.incrementLine(key); }),
            .onDecrement = bind([this](const QString& key) { m_state.decrementLine(key); }),
            .onQuantityTap = bind([this](const QString& key) { m_state.editLineQuantity(key); }),
            .onDelete = bind([this](const QString& key) { m_state.removeLine(key); }),
            .onDiscount = bind([this](const QString& key) {
                // The discount editor takes no key, so the line has to be selected before it is
                // opened.
                m_state.selectLine(key);
                m_state.editLineDiscount();
            }),
        };
        // The delegate is created without a parent; the page hands it to its list view.
        m_pages[std::size_t(i)] = new CartPage(i, new CartLineTileDelegate(std::move(callbacks)));
        m_pageStack->addWidget(m_pages[std::size_t(i)]);
    }
    auto* pagesHolder = new QWidget;
    auto* pagesLayout = new QVBoxLayout(pagesHolder);
    pagesLayout->setContentsMargins(10, 6, 10, 6);
    pagesLayout->addWidget(m_pageStack);
    column->addWidget(pagesHolder, 1);
    column->addWidget(buildDetails());
    layout->addWidget(body, 1);
    // The payment buttons stay at the foot of the side; on a short window the rest scrolls above them.
    layout->addWidget(buildCheckout());
    // Comes last because the refresh methods use widgets from all the build methods without
    // checking for null.
    refresh();
}

QWidget* CartSide::buildHeader()
{
    m_header = new QFrame;
    m_header->setObjectName(QStringLiteral("cart-header"));
    // The selector names this one object, so the blue background is not inherited by the labels
    // and the summary inside it.
    m_header->setStyleSheet(QStringLiteral("#cart-header { background: #1565C0; }"));
    m_headerColumn = new QVBoxLayout(m_header);
    m_headerColumn->setContentsMargins(14, 10, 14, 10);
    m_headerColumn->setSpacing(8);
    m_headerRow = new QHBoxLayout;
    m_headerRow->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(core::KitIcon::named(QStringLiteral("point_of_sale")).pixmap(26, Qt::white));
    m_headerRow->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = label({}, 18, 700, Qt::white);
    m_title->setObjectName(QStringLiteral("cart-header-title"));
    m_itemCount = label({}, 13, 400, QColor(0xE3, 0xF2, 0xFD));
    m_itemCount->setObjectName(QStringLiteral("cart-header-count"));
    titles->addWidget(m_title);
    titles->addWidget(m_itemCount);
    titles->addStretch();
    m_headerRow->addLayout(titles, 1);
    m_headerColumn->addLayout(m_headerRow);

    // Not put into a layout yet: placeSummary() decides between the title row and a line of its
    // own.
    m_summary = new QFrame;
    m_summary->setObjectName(QStringLiteral("collection-summary"));
    m_summary->setStyleSheet(QStringLiteral("#collection-summary { background: white; border-radius: 14px; }"));
    auto* summary = new QVBoxLayout(m_summary);
    summary->setContentsMargins(12, 10, 12, 10);
    summary->setSpacing(4);
    summary->addWidget(label(QStringLiteral("Tahsilat Özeti"), 12, 600, core::colors::slateText));
    m_due = label({}, 22, 800, core::colors::headingInk);
    m_due->setObjectName(QStringLiteral("summary-due"));
    m_due->setAlignment(Qt::AlignRight);
    summary->addWidget(m_due);
    auto* paidRow = new QHBoxLayout;
    paidRow->addWidget(label(QStringLiteral("Ödenen"), 12, 600, core::colors::slateText));
    m_paidField = field(QStringLiteral("0,00"), QStringLiteral("paid-field"));
    // This only suggests a keyboard to the input method and does not check what is typed.
    // refreshHeader turns the text into an amount with cartPaidAmount.
    m_paidField->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_paidField->setAlignment(Qt::AlignRight);
    paidRow->addWidget(m_paidField, 1);
    summary->addLayout(paidRow);
    // textEdited is emitted for typing but not for setText, so refreshHeader can fill the field
    // without writing back to the state.
    connect(m_paidField, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.setActivePaidText(text); });
    m_remaining = label({}, 12, 600, kGreyText);
    m_remaining->setObjectName(QStringLiteral("summary-remaining"));
    summary->addWidget(m_remaining);
    m_change = label({}, 20, 800, core::colors::success);
    m_change->setObjectName(QStringLiteral("summary-change"));
    m_change->setAlignment(Qt::AlignRight);
    summary->addWidget(m_change);
    auto* changeCaption = label(QStringLiteral("Para Üstü"), 11, 400, core::colors::slateText);
    changeCaption->setAlignment(Qt::AlignRight);
    summary->addWidget(changeCaption);
    auto* quick = new QHBoxLayout;
    quick->setSpacing(4);
    // The buttons write to the state and not to the field. The field takes over the new text when
    // refreshHeader runs next.
    for (int amount : { 20, 50, 100, 200 }) {
        core::KitButtonStyle style = core::KitButtonStyle::outlined(core::colors::primaryBlue, QColor(0x90, 0xCA, 0xF9));
        style.padding = { 4, 4, 4, 4 };
        style.textSize = 12;
        style.radius = 8;
        auto* button = new core::KitButton(QString::number(amount), style);
        button->setObjectName(QStringLiteral("quick-") + QString::number(amount));
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The amount replaces what was typed.
        connect(button, &QAbstractButton::clicked, this, [this, amount] { m_state.setActivePaidText(QString::number(amount)); });
        quick->addWidget(button);
    }
    summary->addLayout(quick);
    // The header has not been laid out at this point, so its width is not final. resizeEvent
    // corrects the choice once the side gets its size.
    placeSummary();
    return m_header;
}

// Moves the summary beside the title or under it. A header of 360 pixels leaves 360 - 28 - 220 =
// 112 beside the summary for icon, spacing and title; a narrower or compact one puts it below. A
// summary that is already in the right layout is left alone, so this can be called at each resize.
void CartSide::placeSummary()
{
    const bool beside = !m_compact && m_header->width() >= 360;
    if (beside && m_headerRow->indexOf(m_summary) < 0) {
        // On the first call the summary is in neither layout, and removing it then has no effect.
        m_headerColumn->removeWidget(m_summary);
        m_summary->setFixedWidth(220);
        m_headerRow->addWidget(m_summary, 0, Qt::AlignTop);
    } else if (!beside && m_headerColumn->indexOf(m_summary) < 0) {
        m_headerRow->removeWidget(m_summary);
        // setFixedWidth set both the minimum and the maximum, so both are released; otherwise the
        // summary would stay 220 wide in its own line.
        m_summary->setMinimumWidth(0);
        m_summary->setMaximumWidth(QWIDGETSIZE_MAX);
        m_headerColumn->addWidget(m_summary);
    }
}

QWidget* CartSide::buildTabStrip()
{
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("cart-tab-strip"));
    // The height of a tab, 36, plus the margins of 8 above and below.
    strip->setFixedHeight(52);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 8, 4, 8);
    row->setSpacing(2);
    m_tabScroll = new QScrollArea;
    m_tabScroll->setFrameShape(QFrame::NoFrame);
    // Both bars are hidden, but the horizontal one still keeps the range and position that the
    // arrow buttons work with.
    m_tabScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tabScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tabScroll->setWidgetResizable(true);
    auto* tabs = new QWidget;
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(8);
    // The position in m_tabs is the cart index. refreshTabs also relies on each entry being a
    // CartTabButton, since it casts without a check.
    for (int i = 0; i < kSalesCartCount; ++i) {
        auto* tab = new CartTabButton;
        tab->setObjectName(QStringLiteral("cart-tab-") + QString::number(i));
        connect(tab, &QAbstractButton::clicked, this, [this, i] { m_state.switchToCart(i); });
        m_tabs.append(tab);
        tabRow->addWidget(tab);
    }
    tabRow->addStretch();
    m_tabScroll->setWidget(tabs);
    const auto scrollBy = [this](int delta) {
        QScrollBar* bar = m_tabScroll->horizontalScrollBar();
        // Kept within the range, so an arrow at either end does nothing, and neither does one when
        // all tabs fit.
        bar->setValue(std::clamp(bar->value() + delta, 0, bar->maximum()));
    };
    auto* left = arrowButton(QStringLiteral("‹"), QStringLiteral("Sola kaydır"));
    connect(left, &QAbstractButton::clicked, this, [scrollBy] { scrollBy(-150); });
    auto* right = arrowButton(QStringLiteral("›"), QStringLiteral("Sağa kaydır"));
    connect(right, &QAbstractButton::clicked, this, [scrollBy] { scrollBy(150); });
    row->addWidget(left);
    row->addWidget(m_tabScroll, 1);
    row->addWidget(right);
    return strip;
}

QWidget* CartSide::buildAdjustments()
{
    m_adjustments = new QWidget;
    m_adjustments->setObjectName(QStringLiteral("cart-adjustments"));
    // The flow layout lets the buttons wrap to further lines when the side is narrow or their
    // captions grow by a percentage.
    auto* flow = new core::FlowLayout(m_adjustments, 4, 4);
    flow->setContentsMargins(8, 0, 8, 0);
    m_basketDiscount = flatButton(QStringLiteral("Sepet İskontosu"), QStringLiteral("receipt"), QStringLiteral("adjust-basket-discount"));
    connect(m_basketDiscount, &QAbstractButton::clicked, this, [this] { m_state.editBasketDiscount(); });
    m_lineDiscount = flatButton(QStringLiteral("Satır İskontosu"), QStringLiteral("category"), QStringLiteral("adjust-line-discount"));
    connect(m_lineDiscount, &QAbstractButton::clicked, this, [this] { m_state.editLineDiscount(); });
    m_changePrice = flatButton(QStringLiteral("Fiyat Değiştir"), QStringLiteral("payments"), QStringLiteral("adjust-change-price"));
    connect(m_changePrice, &QAbstractButton::clicked, this, [this] { m_state.changeLinePrice(); });
    m_serviceCharge = flatButton(QStringLiteral("Hizmet Bedeli"), QStringLiteral("add"), QStringLiteral("adjust-service-charge"));
    connect(m_serviceCharge, &QAbstractButton::clicked, this, [this] { m_state.editServiceCharge(); });
    for (auto* button : { m_basketDiscount, m_lineDiscount, m_changePrice, m_serviceCharge })
        flow->addWidget(button);
    return m_adjustments;
}

QWidget* CartSide::buildDetails()
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("transaction-details"));
    panel->setStyleSheet(QStringLiteral("#transaction-details { background: white; border-top: 1px solid #E2E8F0; }"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);

    // Only the flag in the state is flipped. Body and arrow follow it in refreshDetails.
    auto* header = new core::TapArea([this] { m_state.setDetailsExpanded(!m_state.detailsExpanded()); });
    header->setObjectName(QStringLiteral("details-header"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel;
    icon->setPixmap(core::KitIcon::named(QStringLiteral("receipt")).pixmap(20, core::colors::primaryBlue));
    headerRow->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(label(QStringLiteral("İşlem detayları"), 13, 700, core::colors::headingInk));
    m_detailsSubtitle = label({}, 11, 400, core::colors::slateText);
    m_detailsSubtitle->setObjectName(QStringLiteral("details-subtitle"));
    m_detailsSubtitle->setMaxLines(2);
    titles->addWidget(m_detailsSubtitle);
    headerRow->addLayout(titles, 1);
    m_noteIndicator = indicator(QStringLiteral("info"));
    m_noteIndicator->setObjectName(QStringLiteral("details-note-indicator"));
    m_phoneIndicator = indicator(QStringLiteral("notifications"));
    m_phoneIndicator->setObjectName(QStringLiteral("details-phone-indicator"));
    m_customerIndicator = indicator(QStringLiteral("person"));
    m_customerIndicator->setObjectName(QStringLiteral("details-customer-indicator"));
    for (auto* view : { m_noteIndicator, m_phoneIndicator, m_customerIndicator })
        headerRow->addWidget(view);
    m_expandArrow = new QLabel;
    headerRow->addWidget(m_expandArrow);
    column->addWidget(header);

    m_detailsBody = new QWidget;
    m_detailsBody->setObjectName(QStringLiteral("details-body"));
    auto* body = new QVBoxLayout(m_detailsBody);
    body->setContentsMargins(0, 6, 0, 0);
    body->setSpacing(6);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
    body->addWidget(line);
    auto* boxes = new QHBoxLayout;
    // Builds a captioned field that can be neither edited nor focused and adds it to the row of
    // boxes. refreshDetails fills it.
    const auto readOnlyBox = [&](const QString& caption, const QString& name) {
        auto* box = new QVBoxLayout;
        box->setSpacing(2);
        box->addWidget(label(caption, 11, 600, core::colors::slateText));
        auto* edit = field({}, name);
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
        box->addWidget(edit);
        boxes->addLayout(box, 1);
        return edit;
    };
    m_dateBox = readOnlyBox(QStringLiteral("İşlem Tarihi"), QStringLiteral("details-date"));
    m_staffBox = readOnlyBox(QStringLiteral("Personel"), QStringLiteral("details-staff"));
    body->addLayout(boxes);
    body->addWidget(label(QStringLiteral("Satış Notu"), 11, 600, core::colors::slateText));
    m_noteField = field(QStringLiteral("Satış Notu"), QStringLiteral("sale-note-field"));
    // The state is updated before the refresh, so refreshDetails finds field and state equal and
    // does not touch the text or the cursor. The refresh is needed for the note icon in the
    // header, which appears with the first visible character.
    connect(m_noteField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_state.setSaleNoteText(text);
        refreshDetails();
    });
    body->addWidget(m_noteField);
    body->addWidget(label(QStringLiteral("Telefon"), 11, 600, core::colors::slateText));
    m_phoneField = field(QStringLiteral("Telefon"), QStringLiteral("phone-field"));
    m_phoneField->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // Same order as for the note: state first, then the refresh that shows or hides the phone
    // icon.
    connect(m_phoneField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_state.setPhoneText(text);
        refreshDetails();
    });
    body->addWidget(m_phoneField);
    m_customerBox = new QWidget;
    auto* customer = new QVBoxLayout(m_customerBox);
    customer->setContentsMargins(0, 0, 0, 0);
    customer->setSpacing(2);
    customer->addWidget(label(QStringLiteral("Müşteri (veresiye)"), 11, 600, core::colors::slateText));
    m_customerCombo = new QComboBox;
    m_customerCombo->setObjectName(QStringLiteral("customer-combo"));
    m_customerCombo->setMinimumHeight(34);
    // activated is emitted for a choice by the user, not for setCurrentIndex. The first entry
    // carries no data, so its invalid QVariant becomes an empty optional and takes the customer
    // off the cart.
    connect(m_customerCombo, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_customerCombo->itemData(index);
        m_state.setActiveCartCustomer(id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt);
    });
    customer->addWidget(m_customerCombo);
    body->addWidget(m_customerBox);
    auto* printRow = new QHBoxLayout;
    m_autoPrint = new QCheckBox(QStringLiteral("Otomatik Fiş Yazdır"));
    m_autoPrint->setObjectName(QStringLiteral("auto-print"));
    // Unlike the signals used for the text fields, toggled is also emitted when code changes the
    // box, so refreshDetails has to block it.
    connect(m_autoPrint, &QCheckBox::toggled, this, [this](bool on) { m_state.setActiveCartAutoPrint(on); });
    printRow->addWidget(m_autoPrint);
    printRow->addStretch();
    m_serviceAmount = label({}, 12, 600, core::colors::slateText);
    m_serviceAmount->setObjectName(QStringLiteral("details-service"));
    printRow->addWidget(m_serviceAmount);
    body->addLayout(printRow);
    column->addWidget(m_detailsBody);
    return panel;
}

QWidget* CartSide::buildCheckout()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("checkout-panel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 6, 12, 10);
    column->setSpacing(6);
    m_campaignLine = label({}, 13, 600, core::colors::warning);
    m_campaignLine->setObjectName(QStringLiteral("checkout-campaign"));
    m_basketLine = label({}, 13, 600, core::colors::slateText);
    m_basketLine->setObjectName(QStringLiteral("checkout-basket"));
    m_serviceLine = label({}, 13, 600, core::colors::slateText);
    m_serviceLine->setObjectName(QStringLiteral("checkout-service"));
    for (auto* view : { m_campaignLine, m_basketLine, m_serviceLine })
        column->addWidget(view);

    m_paymentBlock = new QWidget;
    m_paymentBlock->setObjectName(QStringLiteral("payment-block"));
    // Dims the whole block, including the notice about the missing shift. The block takes
    // ownership of the effect.
    m_paymentDim = new QGraphicsOpacityEffect(m_paymentBlock);
    m_paymentDim->setOpacity(1);
    m_paymentBlock->setGraphicsEffect(m_paymentDim);
    auto* block = new QVBoxLayout(m_paymentBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(6);
    m_noShift = label(QStringLiteral("Satış yapmak için önce kasayı açın."), 13, 600, core::colors::warning);
    m_noShift->setObjectName(QStringLiteral("payment-no-shift"));
    m_noShift->setAlignment(Qt::AlignHCenter);
    block->addWidget(m_noShift);
    // An action that is not set makes its button do nothing. The helper is captured by value below
    // because it is a local variable and the clicks come after this method has returned.
    const auto call = [](const std::function<void()>& action) {
        if (action)
            action();
    };
    m_cash = paymentButton(QStringLiteral("Nakit (F1)"), core::colors::success, QStringLiteral("payments"), QStringLiteral("pay-cash"));
    connect(m_cash, &QAbstractButton::clicked, this, [this, call] { call(m_actions.cash); });
    m_card = paymentButton(QStringLiteral("Kredi Kartı (F2)"), core::colors::primaryBlue, QStringLiteral("credit_card"), QStringLiteral("pay-card"));
    connect(m_card, &QAbstractButton::clicked, this, [this, call] { call(m_actions.card); });
    m_split = paymentButton(QStringLiteral("Parçalı Ödeme (F4)"), kPurple, QStringLiteral("payments"), QStringLiteral("pay-split"));
    connect(m_split, &QAbstractButton::clicked, this, [this, call] { call(m_actions.multiTender); });
    m_splitBill = paymentButton(QStringLiteral("Hesap Böl (F6)"), kTeal, QStringLiteral("person"), QStringLiteral("pay-split-bill"));
    connect(m_splitBill, &QAbstractButton::clicked, this, [this, call] { call(m_actions.splitBill); });
    m_onAccount = paymentButton(QStringLiteral("Veresiye (F3)"), core::colors::warning, QStringLiteral("calendar"), QStringLiteral("pay-on-account"));
    connect(m_onAccount, &QAbstractButton::clicked, this, [this, call] { call(m_actions.onAccount); });
    auto* buttons = new PaymentButtonRows;
    // The order of this list is the order on screen. Hidden buttons, such as on-account without
    // its right, leave no hole.
    for (core::KitButton* button : { m_cash, m_card, m_split, m_splitBill, m_onAccount })
        buttons->addButton(button);
    block->addWidget(buttons);
    column->addWidget(m_paymentBlock);
    return panel;
}

QAbstractButton* CartSide::tab(int index) const
{
    // value() returns a null pointer for an index outside the list, which showActiveCart checks
    // for.
    return m_tabs.value(index);
}

void CartSide::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    // Set before the two calls, as both read it: placeSummary for the position of the summary,
    // refresh for the title size and the short tab captions.
    m_compact = compact;
    placeSummary();
    refresh();
}

void CartSide::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSummary();
}

// Brings a cart's page and tab into view, with 8 pixels beside the tab so that the edge of its
// neighbour can be seen. It does not redraw any contents; that is left to the refresh methods.
void CartSide::showActiveCart(int index)
{
    m_pageStack->setCurrentIndex(index);
    if (QAbstractButton* active = tab(index))
        m_tabScroll->ensureWidgetVisible(active, 8, 0);
}

void CartSide::onRowAction(int page, const QString& key, const std::function<void(const QString&)>& action)
{
    // Must come before the action. The action knows only the key of the line, and the page tapped
    // need not be that of the active cart.
    m_state.focusCartForAction(page);
    action(key);
}

// Brings all parts in line with the state. The parts do not depend on each other's results, so a
// single one can be refreshed alone, as the note and phone fields do with the details.
void CartSide::refresh()
{
    refreshHeader();
    refreshTabs();
    refreshAdjustments();
    refreshPages();
    refreshDetails();
    refreshCheckout();
}

void CartSide::refreshHeader()
{
    const Cart& cart = m_state.activeCart();
    const CartCatalog catalog = m_state.cartCatalog();
    m_title->setText(QStringLiteral("Müşteri ") + QString::number(m_state.activeCartIndex() + 1));
    m_title->setStyle({ m_compact ? 15.0 : 18.0, 700, Qt::white });
    const qint64 count = SalesScreenState::cartItemCount(cart);
    m_itemCount->setText(count > 0 ? QString::number(count) + QStringLiteral(" ürün") : QString());
    // An empty cart hides the label altogether instead of leaving a blank line under the title.
    m_itemCount->setVisible(count > 0);

    const double total = cartTotal(cart, catalog);
    const double paid = cartPaidAmount(m_state.activePaidText());
    const double rest = total - paid;
    // Less than a hundredth counts as paid, so rounding in the doubles does not leave an amount
    // open: 100 due and 99.995 paid gives 0. An overpaid cart gives 0 as well.
    const double remaining = rest > 0.009 ? rest : 0;
    // With 130 due and 200 paid the remainder is 0 and the change 70. With 100 paid the remainder
    // is 30, and the change of -30 is shown as 0 in the error colour.
    const double change = paid - total;
    m_due->setText(core::formatLiraPlain(total));
    // setText moves the cursor to the end, so a field that already holds the text is left alone;
    // otherwise typing in the middle of an amount would be disturbed.
    if (m_paidField->text() != m_state.activePaidText())
        m_paidField->setText(m_state.activePaidText());
    m_remaining->setText(QStringLiteral("Kalan: ") + core::formatLiraPlain(remaining));
    m_remaining->setColor(remaining > 0 ? core::colors::error : kGreyText);
    m_change->setText(core::formatLiraPlain(change < 0 ? 0 : change));
    m_change->setColor(change < 0 ? core::colors::error : core::colors::success);
}

void CartSide::refreshTabs()
{
    for (int i = 0; i < kSalesCartCount; ++i) {
        const QString text = (m_compact ? QStringLiteral("M") : QStringLiteral("Müşteri ")) + QString::number(i + 1);
        // All tabs are updated, not just the active one, since the previously selected tab has to
        // lose its look. setState ignores those that did not change.
        static_cast<CartTabButton*>(m_tabs.at(i))
            ->setState(text, SalesScreenState::cartItemCount(m_state.cart(i)), i == m_state.activeCartIndex());
    }
}

// Shows the buttons the user's rights permit and puts a percentage that applies into the caption.
// The service charge button depends on no right of its own here and appears with the row.
void CartSide::refreshAdjustments()
{
    m_adjustments->setVisible(m_state.showsAdjustmentRow());
    const bool discount = m_state.allows(SalesRight::Discount);
    m_basketDiscount->setVisible(discount);
    m_lineDiscount->setVisible(discount);
    m_changePrice->setVisible(m_state.allows(SalesRight::ChangePrice));
    const Cart& cart = m_state.activeCart();
    m_basketDiscount->setText(cart.basketDiscountPercent > 0
            ? QStringLiteral("Sepet İsk. %") + percentText(cart.basketDiscountPercent)
            : QStringLiteral("Sepet İskontosu"));
    m_serviceCharge->setText(cart.serviceChargePercent > 0 ? QStringLiteral("Hizmet %") + percentText(cart.serviceChargePercent)
                                                           : QStringLiteral("Hizmet Bedeli"));
}

// Rebuilds only those pages whose input differs from what was last drawn. Without this, each
// refresh would build and sort the rows of all carts.
void CartSide::refreshPages()
{
    const CartCatalog catalog = m_state.cartCatalog();
    // The product list is recognised by the address of its data and its length, and the campaigns
    // by their number, which spares comparing a whole catalogue at each refresh.
    const void* catalogue = m_state.products().constData();
    const qsizetype size = m_state.products().size();
    const qsizetype campaigns = m_state.campaigns().size();
    for (int i = 0; i < kSalesCartCount; ++i) {
        const Cart& cart = m_state.cart(i);
        const bool active = i == m_state.activeCartIndex();
        DrawnPage& drawn = m_drawn[std::size_t(i)];
        // The active flag is part of the comparison because it decides the hint text and whether a
        // selection is drawn. A page never drawn before is always built.
        if (drawn.drawn && drawn.active == active && drawn.catalogue == catalogue && drawn.catalogueSize == size
            && drawn.campaignCount == campaigns && drawn.cart == cart)
            continue;
        page(i)->setRows(buildCartDisplayRows(cart, catalog), cart.selectedLineKey, active);
        drawn = { cart, catalogue, size, campaigns, active, true };
        // A copy of its own: the cart rules write some lines through pointers that do not detach, which
        // would change a shared copy along with the cart and hide the change from this comparison.
        drawn.cart.lines.detach();
    }
    // Keeps the visible page right even when the active cart changed without a call to
    // showActiveCart.
    if (m_pageStack->currentIndex() != m_state.activeCartIndex())
        m_pageStack->setCurrentIndex(m_state.activeCartIndex());
}

void CartSide::refreshDetails()
{
    const SalesScreenUser& user = m_state.user();
    // The display name is preferred, then the username, then a general word. isNull is tested, so
    // only a value that was never set falls through to the next.
    const QString staff = !user.name.isNull() ? user.name
        : !user.username.isNull()              ? user.username
                                               : QStringLiteral("Personel");
    const QString date = m_state.services().clock.now().date().toString(QStringLiteral("dd.MM.yyyy"));
    m_detailsSubtitle->setText(date + QStringLiteral(" · ") + staff);
    m_dateBox->setText(date);
    m_staffBox->setText(staff);
    const Cart& cart = m_state.activeCart();
    // A text of nothing but spaces counts as no note, and likewise for the phone number.
    m_noteIndicator->setVisible(!m_state.saleNoteText().trimmed().isEmpty());
    m_phoneIndicator->setVisible(!m_state.phoneText().trimmed().isEmpty());
    m_customerIndicator->setVisible(cart.customerId.has_value());
    const bool expanded = m_state.detailsExpanded();
    m_expandArrow->setPixmap(core::KitIcon::named(expanded ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down"))
                                 .pixmap(20, core::colors::primaryBlue));
    m_detailsBody->setVisible(expanded);
    // Written only when it differs, for the sake of the cursor while the user is typing. The two
    // differ when the state's text was changed elsewhere than in this field.
    if (m_noteField->text() != m_state.saleNoteText())
        m_noteField->setText(m_state.saleNoteText());
    if (m_phoneField->text() != m_state.phoneText())
        m_phoneField->setText(m_state.phoneText());

    m_customerBox->setVisible(m_state.allows(SalesRight::OnAccount));
    // The entries are rebuilt only for a changed customer list. The count covers the first call:
    // an empty list equals the initial one, yet the entry for no customer still has to be added.
    if (m_drawnCustomers != m_state.customers() || m_customerCombo->count() == 0) {
        const QSignalBlocker block(m_customerCombo);
        m_drawnCustomers = m_state.customers();
        m_customerCombo->clear();
        // This entry has to stay first and without data: the selection below falls back to
        // position 0, and the handler reads the missing data as no customer.
        m_customerCombo->addItem(QStringLiteral("— Müşteri yok —"));
        for (const QVariantMap& row : m_drawnCustomers) {
            const QString name = row.value(QStringLiteral("name")).toString();
            const double balance = core::parseDoubleLoose(row.value(QStringLiteral("balance")));
            m_customerCombo->addItem(
                name + QStringLiteral(" (") + QString::number(balance, 'f', 2) + QStringLiteral(" ₺)"),
                row.value(QStringLiteral("id")).toLongLong());
        }
    }
    {
        const QSignalBlocker block(m_customerCombo);
        // findData returns -1 for a customer who is not in the list. That is raised to 0, so the
        // box then shows the entry for no customer while the cart keeps its id.
        const int at = cart.customerId ? m_customerCombo->findData(*cart.customerId) : 0;
        m_customerCombo->setCurrentIndex(std::max(0, at));
    }
    {
        // Without the block, showing a cart with another setting than the last one would send the
        // value back to the state as if the user had clicked.
        const QSignalBlocker block(m_autoPrint);
        m_autoPrint->setChecked(cart.autoPrintReceipt);
    }
    const CartCatalog catalog = m_state.cartCatalog();
    m_serviceAmount->setVisible(cart.serviceChargePercent > 0);
    if (cart.serviceChargePercent > 0)
        m_serviceAmount->setText(QStringLiteral("Hizmet: ") + core::formatLiraPlain(serviceChargeAmount(cart, catalog)));
}

// Fills the lines above the payment buttons and decides whether paying is offered. The block is
// hidden without the right to sell or with an empty cart, and merely dimmed and disabled while a
// sale is running or no shift is open, so the user can see why nothing can be paid.
void CartSide::refreshCheckout()
{
    const Cart& cart = m_state.activeCart();
    const CartCatalog catalog = m_state.cartCatalog();
    // An empty cart is ruled out first, which saves working out its campaigns.
    const bool gifts = !cart.lines.isEmpty() && hasAnyFreeUnits(cartCampaignOutcome(cart, catalog));
    m_campaignLine->setVisible(gifts);
    if (gifts)
        m_campaignLine->setText(QStringLiteral("Kampanya indirimi: -") + core::formatLiraPlain(campaignSavings(cart, catalog)));
    m_basketLine->setVisible(cart.basketDiscountPercent > 0);
    m_basketLine->setText(QStringLiteral("%") + percentText(cart.basketDiscountPercent) + QStringLiteral(" sepet iskontosu"));
    m_serviceLine->setVisible(cart.serviceChargePercent > 0);
    if (cart.serviceChargePercent > 0)
        m_serviceLine->setText(QStringLiteral("Hizmet bedeli (%") + percentText(cart.serviceChargePercent)
            + QStringLiteral("): +") + core::formatLiraPlain(serviceChargeAmount(cart, catalog)));

    const bool shown = m_state.allows(SalesRight::Sell) && !cart.lines.isEmpty();
    m_paymentBlock->setVisible(shown);
    // Nothing inside a hidden block needs an update. The refresh that shows it again passes this
    // point and sets it all.
    if (!shown)
        return;
    const bool noShift = !m_state.openShiftId().has_value();
    m_noShift->setVisible(noShift);
    m_onAccount->setVisible(m_state.allows(SalesRight::OnAccount));
    // The two captions differ in width. PaymentButtonRows answers the layout request that follows
    // and may divide the lines anew.
    m_cash->setText(m_state.busy() ? QStringLiteral("İşleniyor...") : QStringLiteral("Nakit (F1)"));
    const bool blocked = m_state.busy() || noShift;
    m_paymentDim->setOpacity(blocked ? 0.55 : 1.0);
    // The dimmed block ignores every tap; the keys still reach their actions.
    m_paymentBlock->setEnabled(!blocked);
}

} // namespace tarvo::sales::ui
