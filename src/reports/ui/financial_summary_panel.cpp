/*
 * Shows a period's financial summary as a grid of figure tiles, with a fold-out card below that
 * lists the same kind of figures in two columns of text lines. The widgets are built once and
 * start without figures; display() then writes each text from a summary map and may be called
 * again with new data. A fixed table ties tiles to map keys, and its order is also the tiles'
 * order in the grid. The toggles hold no state of their own: a click only runs the owner's
 * callback, and the card opens or closes when display() is next called with the matching flag.
 * Both the grid and the card rearrange themselves as their width changes.
 */
#include "reports/ui/financial_summary_panel.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "reports/report_screen_texts.h"

#include <QEvent>
#include <QGridLayout>
#include <QPainter>

namespace tarvo::reports::ui {

namespace {

// The texts are UTF-8 literals. The key names the amount in the summary map that display() reads
// for this tile.
struct TileSpec {
    const char* label;
    const char* key;
    const char* icon;
    QColor accent;
};

// Position matters: display() uses one index for both this table and the grid's tiles, and the
// grid fills its rows in this order.
const TileSpec kTiles[] = {
    { "Nakit", "nakit", "payments", QColor(0x2E, 0x7D, 0x32) },
    { "Pos", "pos", "credit_card", QColor(0x30, 0x3F, 0x9F) },
    { "Açık Hesap", "acik_hesap", "wallet", QColor(0xEF, 0x6C, 0x00) },
    { "Alınan Ödemeler", "alinan_odemeler", "arrow_down", QColor(0x00, 0x83, 0x8F) },
    { "Firma Ödemeleri", "firma_odemeleri", "apartment", QColor(0x6A, 0x1B, 0x9A) },
    { "Giderler", "giderler", "trending_down", QColor(0xC6, 0x28, 0x28) },
    { "Nakit Kasa Raporu", "kasa_nakit", "wallet", QColor(0x15, 0x65, 0xC0) },
    { "Kâr", "net_kar", "trending_up", QColor(0x2E, 0x7D, 0x32) },
    { "Ciro", "ciro", "insights", QColor(0x15, 0x65, 0xC0) },
};
// Index of the "net_kar" row in kTiles, the one tile that can be masked or pending. It has to
// follow that row if rows are added before it or reordered.
constexpr int kProfitTile = 7;

core::KitLabel* summaryLine(QWidget* parent)
{
    core::KitLabel* label = core::makeLabel(QString(), 14, 500, core::colors::darkInk, 4, parent);
    return label;
}

// Takes the label over: it becomes a child of the returned holder, whatever parent it was made
// with, and is destroyed with it.
QWidget* lineWithDot(core::KitLabel* label, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* row = core::makeRow(holder, 8);
    auto* dot = new QWidget(holder);
    dot->setFixedSize(6, 6);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(core::colors::primaryBlue.name()));
    row->addWidget(dot, 0, Qt::AlignTop | Qt::AlignHCenter);
    label->setParent(holder);
    row->addWidget(label, 1);
    row->setContentsMargins(0, 2, 0, 2);
    return holder;
}

} // namespace

ReportKpiTile::ReportKpiTile(const QString& label, const QString& icon, const QColor& accent, QWidget* parent)
    : QWidget(parent)
    , m_accent(accent)
{
    auto* row = core::makeRow(this, 12);
    row->setContentsMargins(14, 12, 14, 12);
    auto* texts = core::makeColumn(2);
    m_label = core::makeLabel(label, 13, 600, core::colors::slateText, 1, this);
    m_value = core::makeLabel(QString(), 18, 800, accent, 1, this);
    m_value->setShrinkToFit(true);
    m_note = core::makeLabel(QString(), 12, 600, accent, 1, this);
    m_note->hide();
    texts->addWidget(m_label);
    texts->addWidget(m_value);
    texts->addWidget(m_note);
    row->addLayout(texts, 1);
    row->addWidget(core::makeIconBox(core::KitIcon::named(icon), 20, accent, core::colors::withOpacity(accent, 0.12), 10, 8, this),
        0, Qt::AlignVCenter);
}

// An empty note hides its label, so the layout keeps no room for it and the tile shows just the
// caption and the value.
void ReportKpiTile::setValue(const QString& value, const QString& note)
{
    m_value->setText(value);
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

void ReportKpiTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(core::colors::withOpacity(m_accent, 0.25), 1));
    painter.setBrush(Qt::white);
    // A 1 pixel pen is centred on its path, so the half pixel inset keeps the whole border inside
    // the widget. On a tile 200 wide the path runs from 0.5 to 199.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

ReportKpiGrid::ReportKpiGrid(QWidget* parent)
    : QWidget(parent)
    , m_grid(new QGridLayout(this))
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(12);
    for (const TileSpec& spec : kTiles)
        m_tiles.append(new ReportKpiTile(QString::fromUtf8(spec.label), QString::fromUtf8(spec.icon), spec.accent, this));
    // The tiles are children but not yet in the layout; this call is what places them for the
    // starting width.
    setColumnsFor(width());
}

// Rebuilds the grid only when the column count changes, so most steps of a window drag end at the
// early return.
void ReportKpiGrid::setColumnsFor(int width)
{
    const int columns = kpiColumnsFor(width);
    if (columns == m_columns)
        return;
    m_columns = columns;
    // removeWidget() only takes the tile out of the layout; it stays a child of the grid and keeps
    // its texts.
    for (ReportKpiTile* tile : m_tiles)
        m_grid->removeWidget(tile);
    // Columns no longer in use must go back to stretch 0. After a change from 3 to 2 columns, the
    // third would otherwise still claim a share of the width while empty.
    for (int c = 0; c < 3; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    // Fills row by row. Tile 7 lands in row 2, column 1 with three columns, and in row 3, column 1
    // with two.
    for (int i = 0; i < m_tiles.size(); ++i)
        m_grid->addWidget(m_tiles.at(i), i / columns, i % columns);
}

void ReportKpiGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    setColumnsFor(width());
}

// The callback may be empty; the toggles then do nothing. The panel starts folded, with the card
// and the closing toggle hidden.
FinancialSummaryPanel::FinancialSummaryPanel(std::function<void()> toggleDetails, QWidget* parent)
    : QWidget(parent)
    , m_toggleDetails(std::move(toggleDetails))
{
    auto* column = core::makeColumn(this, 12);
    m_grid = new ReportKpiGrid(this);
    column->addWidget(m_grid);

    m_cardBody = new QWidget(this);
    m_columns = new QBoxLayout(QBoxLayout::LeftToRight, m_cardBody);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(16);
    auto* left = new QWidget(m_cardBody);
    auto* leftColumn = core::makeColumn(left, 4);
    // Seven lines on each side, matching the indexes 0 to 6 that display() writes to. A line added
    // there needs a label here first.
    for (int i = 0; i < 7; ++i) {
        m_left.append(summaryLine(left));
        leftColumn->addWidget(lineWithDot(m_left.last(), left));
    }
    leftColumn->addStretch(1);
    auto* right = new QWidget(m_cardBody);
    auto* rightColumn = core::makeColumn(right, 4);
    for (int i = 0; i < 7; ++i) {
        m_right.append(summaryLine(right));
        rightColumn->addWidget(lineWithDot(m_right.last(), right));
    }
    rightColumn->addStretch(1);
    m_divider = new QWidget(m_cardBody);
    m_divider->setStyleSheet(QStringLiteral("background: %1;").arg(core::colors::hairline.name()));
    m_columns->addWidget(left, 1);
    m_columns->addWidget(m_divider);
    m_columns->addWidget(right, 1);
    // The column arrangement depends on the body's own width, not the panel's, so its resizes are
    // watched directly. placeColumns() uses the layout and the divider, so both must exist before
    // the filter is installed.
    m_cardBody->installEventFilter(this);
    m_card = new core::SectionCard({ QStringLiteral("Finansal Özet"), QStringLiteral("Seçilen dönem için detaylı döküm"),
                                       core::KitIcon::named(QStringLiteral("receipt")), core::colors::primaryBlue, nullptr,
                                       m_cardBody },
        this);
    m_card->setObjectName(QStringLiteral("financialSummaryCard"));
    m_card->hide();
    column->addWidget(m_card);

    auto* toggles = new QWidget(this);
    auto* toggleRow = core::makeRow(toggles);
    toggleRow->addStretch(1);
    m_openToggle = new core::KitButton(QStringLiteral("Detaylı finansal döküm"),
        core::KitButtonStyle::text(core::colors::primaryBlue), core::KitIcon::named(QStringLiteral("chevron_down")), toggles);
    m_closeToggle = new core::KitButton(QStringLiteral("Detaylı dökümü gizle"),
        core::KitButtonStyle::text(core::colors::primaryBlue), core::KitIcon::named(QStringLiteral("chevron_up")), toggles);
    // Both buttons share one object name and one action; display() shows one of them at a time.
    for (core::KitButton* toggle : { m_openToggle, m_closeToggle }) {
        toggle->setObjectName(QStringLiteral("financialDetailsToggle"));
        connect(toggle, &QAbstractButton::clicked, this, [this] {
            // Calling an empty std::function would throw.
            if (m_toggleDetails)
                m_toggleDetails();
        });
        toggleRow->addWidget(toggle);
    }
    m_closeToggle->hide();
    column->addWidget(toggles);
    placeColumns();
}

// Hidden profit wins over pending cost: with both flags set, the profit tile and the profit line
// show the mask, not the pending text. With neither set, they show the amount with its rate in
// brackets. Pending cost also replaces the product cost line, as that figure is not ready either.
void FinancialSummaryPanel::display(const QVariantMap& summary, bool profitHidden, bool showDetails, bool costPending)
{
    const QString pending = QStringLiteral("Hesaplanıyor…");
    const auto amount = [&summary](const char* key) { return summaryAmount(summary, QString::fromLatin1(key)); };
    const auto money = [&amount](const char* key) { return core::formatLiraPlain(amount(key)); };
    const QString rate = ratePercentText(amount("kar_orani"));
    for (int i = 0; i < int(std::size(kTiles)); ++i) {
        if (i == kProfitTile && profitHidden)
            m_grid->tile(i)->setValue(kProfitMask, QString());
        else if (i == kProfitTile && costPending)
            m_grid->tile(i)->setValue(pending, QString());
        else if (i == kProfitTile)
            m_grid->tile(i)->setValue(money(kTiles[i].key), QLatin1Char('(') + rate + QLatin1Char(')'));
        else
            m_grid->tile(i)->setValue(money(kTiles[i].key), QString());
    }

    // The first four lines pair an amount with its refund, stored under the same key with "_iade"
    // added.
    m_left.at(0)->setText(amountWithRefundText(QStringLiteral("Nakit"), amount("nakit"), amount("nakit_iade")));
    m_left.at(1)->setText(amountWithRefundText(QStringLiteral("Pos"), amount("pos"), amount("pos_iade")));
    m_left.at(2)->setText(amountWithRefundText(QStringLiteral("Açık Hesap"), amount("acik_hesap"), amount("acik_hesap_iade")));
    m_left.at(3)->setText(amountWithRefundText(QStringLiteral("Toplam"), amount("toplam"), amount("toplam_iade")));
    m_left.at(4)->setText(QStringLiteral("Kasa Nakit Raporu: ") + money("kasa_nakit"));
    m_left.at(5)->setText(QStringLiteral("Ürün Maliyeti: ") + (costPending ? pending : money("urun_maliyeti")));
    // Money taken for payments that ended without their sale: in the income, not in the takings.
    m_left.at(6)->setText(QStringLiteral("İncelenecek Ödemeler: ") + money("incelenecek_odemeler"));
    m_right.at(0)->setText(QStringLiteral("Gelirler: ") + money("gelirler"));
    m_right.at(1)->setText(QStringLiteral("Giderler: ") + money("giderler"));
    m_right.at(2)->setText(QStringLiteral("Alınan Ödemeler: ") + money("alinan_odemeler"));
    m_right.at(3)->setText(QStringLiteral("Müşteri Alacağı: ") + money("musteri_alacagi"));
    m_right.at(4)->setText(QStringLiteral("Firma Ödemeleri: ") + money("firma_odemeleri"));
    core::KitLabel* profit = m_right.at(5);
    // Each branch sets the style as well as the text, since the label is reused: after a call that
    // showed the profit in heavy success colour, a masked or pending one must return it to the
    // plain look.
    if (profitHidden) {
        profit->setText(QStringLiteral("Kâr: ") + kProfitMask);
        profit->setStyle({ 14, 500, core::colors::darkInk });
    } else if (costPending) {
        profit->setText(QStringLiteral("Kâr: ") + pending);
        profit->setStyle({ 14, 500, core::colors::darkInk });
    } else {
        profit->setText(QStringLiteral("Kâr: ") + money("net_kar") + QStringLiteral(" (") + rate + QLatin1Char(')'));
        profit->setStyle({ 14, 800, core::colors::success });
    }
    m_right.at(6)->setText(QStringLiteral("Ciro: ") + money("ciro"));
    m_right.at(6)->setStyle({ 14, 800, core::colors::darkInk });

    // The card and the closing toggle appear together, and the opening toggle takes their place
    // when the details are folded.
    m_card->setVisible(showDetails);
    m_openToggle->setVisible(!showDetails);
    m_closeToggle->setVisible(showDetails);
}

bool FinancialSummaryPanel::columnsSideBySide() const { return m_columns->direction() == QBoxLayout::LeftToRight; }

// The texts as last written by display(), top to bottom; seven empty strings before its first
// call.
QStringList FinancialSummaryPanel::leftLines() const
{
    QStringList lines;
    for (const core::KitLabel* label : m_left)
        lines.append(label->text());
    return lines;
}

QStringList FinancialSummaryPanel::rightLines() const
{
    QStringList lines;
    for (const core::KitLabel* label : m_right)
        lines.append(label->text());
    return lines;
}

// Passes the event on to the base class, so the body still handles its own resize. The body
// already has its new width when the event arrives.
bool FinancialSummaryPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_cardBody && event->type() == QEvent::Resize)
        placeColumns();
    return QWidget::eventFilter(watched, event);
}

// Puts the columns side by side from a body width of 720 and stacks them below that, so 719
// stacks. The divider turns with them, from a vertical line to a horizontal one.
void FinancialSummaryPanel::placeColumns()
{
    const bool side = m_cardBody->width() >= 720;
    m_columns->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (side) {
        // setFixedSize() sets the minimum as well as the maximum. The minimum height is released
        // straight after, or the divider would demand the largest possible height from the layout.
        m_divider->setFixedSize(1, QWIDGETSIZE_MAX);
        m_divider->setMinimumHeight(0);
    } else {
        m_divider->setFixedHeight(1);
        // The side by side arrangement fixed the width at 1. Both width limits are reopened here,
        // or the horizontal line would stay a single pixel wide.
        m_divider->setMinimumWidth(0);
        m_divider->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

} // namespace tarvo::reports::ui
