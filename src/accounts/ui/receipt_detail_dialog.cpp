/*
 * Loads one receipt or purchase invoice and shows its lines in a dialog. openReceiptFromCode turns
 * a text into a reference and opens the dialog, whose constructor builds three stacked pages and
 * starts load(). That coroutine stores the result in m_detail and calls render() once, which
 * switches from the spinner to either the empty notice or the filled content page.
 */
#include "accounts/ui/receipt_detail_dialog.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/shell_icons.h"

#include <QFrame>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tarvo::accounts::ui {

namespace {

// Gets its look from a fixed height of 1 pixel and a background colour, not from a frame shape.
// Used between product lines and above the total.
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
    return line;
}

} // namespace

// m_ref has to be set before the body runs, because titleText() reads it for both the window title
// and the heading.
ReceiptDetailDialog::ReceiptDetailDialog(reports::ReceiptCodeRef ref, ReceiptDetailSources sources, QWidget* parent)
    : QDialog(parent)
    , m_ref(ref)
    , m_sources(sources)
{
    setWindowTitle(titleText());
    auto* layout = new QVBoxLayout(this);
    auto* titleRow = core::makeRow(10);
    const core::KitIcon icon = ref.isPurchase ? core::shellIcon(QStringLiteral("shipping"), 22, core::colors::primaryBlue)
                                              : core::KitIcon::named(QStringLiteral("receipt"));
    titleRow->addWidget(new core::KitIconView(icon, 22, core::colors::primaryBlue, this));
    titleRow->addWidget(core::makeLabel(titleText(), 18, 800, core::colors::headingInk, 1, this), 1);
    layout->addLayout(titleRow);

    // render() selects these pages by index: 0 is the spinner, 1 the empty notice, 2 the content.
    // The first page added is the current one, so the spinner shows without further code.
    m_states = new QStackedWidget(this);
    auto* loading = new QWidget(m_states);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new core::BusySpinner(32, 3, core::colors::primaryBlue, loading), 0, Qt::AlignCenter);
    m_states->addWidget(loading);
    auto* emptyPage = new QWidget(m_states);
    auto* emptyLayout = new QVBoxLayout(emptyPage);
    m_empty = core::makeLabel(QStringLiteral("Bu fişe ait ürün kalemi bulunamadı"), 14, 500, core::colors::slateText, 0, emptyPage);
    m_empty->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_empty, 0, Qt::AlignCenter);
    m_states->addWidget(emptyPage);
    // Left without a layout here; render() installs one when there are lines to show.
    m_content = new QWidget(m_states);
    m_states->addWidget(m_content);
    layout->addWidget(new core::DialogSizeBox(m_states, 480, 380, this), 1);

    core::addDialogCloseRow(this, layout, QStringLiteral("receiptDetailClose"));

    // Runs up to its first suspension right here, so the stack and m_content must already exist.
    load();
}

// The number 15 gives "Fiş #15" for a sale, and 3 gives "Alış Faturası #3" for a purchase.
QString ReceiptDetailDialog::titleText() const
{
    return (m_ref.isPurchase ? QStringLiteral("Alış Faturası #") : QStringLiteral("Fiş #")) + QString::number(m_ref.number);
}

// Success and a caught exception meet at the same end: loading is over, the page is rendered and
// loaded() is emitted. If the dialog was destroyed during the wait, none of this happens.
QCoro::Task<> ReceiptDetailDialog::load()
{
    QPointer<ReceiptDetailDialog> self(this);
    try {
        auto loading = loadReceiptDetail(m_ref, m_sources);
        ReceiptDetail detail = co_await loading;
        if (!self)
            co_return;
        m_detail = std::move(detail);
    } catch (const std::exception&) {
        // What could not be read shows as a receipt without lines.
        if (!self)
            co_return;
    }
    m_loading = false;
    render();
    emit loaded();
}

// Meant to run once per dialog, since it adds a layout to m_content and appends to m_lineTexts.
void ReceiptDetailDialog::render()
{
    // Without lines the date, payment and total labels stay null, even if m_detail holds those
    // values.
    if (m_detail.lines.isEmpty()) {
        m_states->setCurrentIndex(1);
        return;
    }
    auto* column = core::makeColumn(m_content, 0);
    if (!m_detail.date.isEmpty()) {
        m_date = core::makeLabel(m_detail.date, 12, 400, QColor(0x75, 0x75, 0x75), 1, m_content);
        column->addWidget(m_date);
    }
    // A missing payment type and an empty one are treated alike: no label is made.
    const QString payment = m_detail.paymentType.value_or(QString());
    if (!payment.isEmpty()) {
        column->addSpacing(4);
        m_payment = core::makeLabel(QStringLiteral("Ödeme: ") + payment, 12, 400, QColor(0x61, 0x61, 0x61), 1, m_content);
        column->addWidget(m_payment);
    }
    column->addSpacing(12);
    column->addWidget(core::makeLabel(QStringLiteral("Ürünler"), 15, 700, core::colors::headingInk, 1, m_content));
    column->addSpacing(8);

    // Just the product lines scroll; the date, the payment and the total sit outside this area and
    // stay in view.
    auto* scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* lines = new QWidget(scroll);
    auto* linesLayout = core::makeColumn(lines, 0);
    for (qsizetype i = 0; i < m_detail.lines.size(); ++i) {
        const ReceiptLine& line = m_detail.lines[i];
        // Dividers go between rows, so three lines get two of them.
        if (i > 0)
            linesLayout->addWidget(divider(lines));
        // A missing name becomes "Ürün", while a present but empty name stays empty. The line
        // total is the loaded value, not quantity times price.
        LineTexts texts { line.productName.value_or(QStringLiteral("Ürün")),
            receiptQuantityText(line.quantity) + QStringLiteral(" adet × ") + core::formatLiraPlain(line.unitPrice),
            core::formatLiraPlain(line.lineTotal) };
        auto* row = new QWidget(lines);
        auto* rowLayout = core::makeRow(row, 8);
        rowLayout->setContentsMargins(0, 6, 0, 6);
        auto* left = core::makeColumn(2);
        left->addWidget(core::makeLabel(texts.title, 14, 600, core::colors::headingInk, 2, row));
        left->addWidget(core::makeLabel(texts.subtitle, 12, 400, core::colors::slateText, 1, row));
        rowLayout->addLayout(left, 1);
        rowLayout->addWidget(core::makeLabel(texts.total, 14, 700, core::colors::headingInk, 1, row));
        linesLayout->addWidget(row);
        m_lineTexts.append(texts);
    }
    // Takes up the spare height, so a few lines stay at the top and are not spread out.
    linesLayout->addStretch();
    scroll->setWidget(lines);
    column->addWidget(scroll, 1);
    // Tests whether a total is present, not its amount, so a total of 0 is still shown.
    if (m_detail.total) {
        column->addWidget(divider(m_content));
        auto* totalRow = core::makeRow(8);
        totalRow->setContentsMargins(0, 8, 0, 0);
        totalRow->addWidget(core::makeLabel(QStringLiteral("Toplam"), 15, 800, core::colors::headingInk, 1, m_content), 1);
        m_total = core::makeLabel(core::formatLiraPlain(*m_detail.total), 15, 800, core::colors::primaryBlue, 1, m_content);
        totalRow->addWidget(m_total);
        column->addLayout(totalRow);
    }
    // Switched last, so the spinner stays until the page is complete.
    m_states->setCurrentIndex(2);
}

} // namespace tarvo::accounts::ui

namespace tarvo::accounts::ui {

// The reference is copied into the dialog, which then loads by itself; this coroutine just waits
// for it to close.
QCoro::Task<> openReceiptFromCode(QWidget* screen, QString text, ReceiptDetailSources sources)
{
    const std::optional<reports::ReceiptCodeRef> ref = reports::parseReceiptCode(text);
    if (!ref || !screen)
        co_return;
    auto waiting = core::openDialogAndWait(new ReceiptDetailDialog(*ref, sources, screen));
    co_await waiting;
}

} // namespace tarvo::accounts::ui
