/*
 * Shows the sales of a chosen period on a phone page and turns them into a PDF for printing. A
 * load is a coroutine: it gets a ticket from startLoad, awaits the branch filter and the query,
 * stores the result in m_report and calls redraw(), which builds the visible widgets from the
 * members. An export copies the report, renders it under a QFutureWatcher behind a progress
 * overlay and passes the bytes to the print service. Since the screen can be deleted during an
 * await, members are used again only after a check of the guarded pointer.
 */
#include "reports/ui/sales_report_screen.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/theme_data.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/report_blocks.h"
#include "core/ui/snack_bar.h"
#include "core/ui/summary_blocks.h"
#include "platform/log.h"
#include "platform/print_hand_off.h"
#include "reports/report_period.h"

#include <QCloseEvent>
#include <QCoroFuture>
#include <QFrame>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>

namespace tarvo::reports::ui {

namespace {

// The row height; paint() takes off 8 for the gap between cards and 16 for the inner margins, so
// 54 pixels remain: three lines of 18 on the left, two of 27 on the right.
constexpr int kSaleCardHeight = 78;
const QString kNoSalesInRange = QStringLiteral("Seçtiğiniz tarih aralığında satış bulunamadı.");

// One sale as a card: code, customer and time on the left, amount and payment type on the right; a
// refunded amount grey and struck through.
class SalesReportCardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return { option.rect.width(), kSaleCardHeight };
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

        const QRectF inner = card.adjusted(14, 8, -14, -8);
        const bool refunded = index.data(SalesReportListModel::refundedRole).toBool();
        // Sets font and pen anew on each call, so a struck-out font does not carry over to the
        // next text. Text wider than its cell ends in an ellipsis instead of running into the
        // neighbour.
        const auto draw = [&](const QRectF& cell, const QString& text, int pixelSize, int weight, const QColor& ink,
                              Qt::Alignment align, bool struck = false) {
            QFont font = option.font;
            font.setPixelSize(pixelSize);
            font.setWeight(QFont::Weight(weight));
            font.setStrikeOut(struck);
            painter->setFont(font);
            painter->setPen(ink);
            painter->drawText(cell, int(align | Qt::AlignVCenter), QFontMetrics(font).elidedText(text, Qt::ElideRight, int(cell.width())));
        };
        // The right column gets 45 % of the inner width but at most 150 pixels. A 360-pixel row
        // has a card of 328 and an inside of 300, so the amount gets 135, the gap 8 and the left
        // column 157.
        const double amountWidth = std::min(inner.width() * 0.45, 150.0);
        const QRectF left(inner.left(), inner.top(), inner.width() - amountWidth - 8, inner.height());
        const QRectF right(inner.right() - amountWidth, inner.top(), amountWidth, inner.height());
        const double third = inner.height() / 3;
        draw(QRectF(left.left(), left.top(), left.width(), third), index.data(SalesReportListModel::codeRole).toString(), 15, 700,
            core::colors::headingInk, Qt::AlignLeft);
        draw(QRectF(left.left(), left.top() + third, left.width(), third), index.data(SalesReportListModel::customerRole).toString(),
            13, 400, core::colors::slateText, Qt::AlignLeft);
        draw(QRectF(left.left(), left.top() + 2 * third, left.width(), third), index.data(SalesReportListModel::whenRole).toString(),
            12, 400, core::colors::mutedIcon, Qt::AlignLeft);
        const double half = inner.height() / 2;
        draw(QRectF(right.left(), right.top(), right.width(), half), index.data(SalesReportListModel::amountRole).toString(), 15, 700,
            refunded ? core::colors::mutedIcon : core::colors::primaryBlue, Qt::AlignRight, refunded);
        draw(QRectF(right.left(), right.top() + half, right.width(), half), index.data(SalesReportListModel::paymentRole).toString(),
            13, 400, core::colors::slateText, Qt::AlignRight);
        painter->restore();
    }
};

} // namespace

void SalesReportListModel::setRows(QList<SalesReportRow> rows)
{
    // The swap has to sit between the begin and end calls, or the view would go on using indexes
    // of rows that are gone.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int SalesReportListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant SalesReportListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const SalesReportRow& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case codeRole:
        return QStringLiteral("#") + QString::number(row.saleCode);
    case customerRole:
        // Trimming only decides whether the name is blank; a name with text is returned with its
        // spaces as they are.
        return row.customerName.trimmed().isEmpty() ? QStringLiteral("Perakende") : row.customerName;
    case whenRole:
        return row.date + QLatin1Char(' ') + row.time;
    case amountRole:
        return core::formatLira(row.amount);
    case paymentRole:
        return row.paymentType.trimmed().isEmpty() ? QStringLiteral("—") : row.paymentType;
    case refundedRole:
        return row.isRefunded;
    default:
        return {};
    }
}

// Builds the page from top to bottom, then hands header and body to the scaffold. The slots and
// stacked pages must exist before the redraw() at the end, which uses them without a null check.
MobileSalesReportScreen::MobileSalesReportScreen(PhoneReportServices services, QVariantMap user, QWidget* parent)
    : PhoneReportPage(std::move(services), parent)
    , m_user(std::move(user))
{
    setObjectName(QStringLiteral("mobileSalesReportScreen"));

    auto* header = new QWidget;
    auto* headerColumn = core::makeColumn(header);
    headerColumn->setContentsMargins(0, 4, 0, 12); // the bar keeps its own side margins
    // Also after a cancelled picker the list is read again.
    headerColumn->addWidget(makeDateBar(header, true));

    auto* body = new QWidget;
    auto* column = core::makeColumn(body, 8);
    column->setContentsMargins(0, 8, 0, 12);
    m_bannerSlot = core::makeColumn();
    m_bannerSlot->setContentsMargins(16, 0, 16, 0);
    column->addLayout(m_bannerSlot);
    m_content = new QStackedWidget(body);
    m_spinner = core::centredSpinner(m_content);
    m_content->addWidget(m_spinner);
    m_list = new QListView(m_content);
    m_list->setObjectName(QStringLiteral("salesReportList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_model = new SalesReportListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SalesReportCardDelegate(m_list));
    m_content->addWidget(m_list);
    auto* emptyPage = new QWidget(m_content);
    m_emptySlot = core::makeColumn(emptyPage);
    m_content->addWidget(emptyPage);
    column->addWidget(m_content, 1);
    m_tilesSlot = core::makeColumn();
    // The grid keeps its own margins; more here would squeeze four tiles on a narrow phone.
    m_tilesSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_tilesSlot);

    m_pdfAction = new core::HeaderActionButton(
        core::KitIcon::named(QStringLiteral("print")), [this] { exportSalesReportPdf(); }, QStringLiteral("PDF Paylaş"));
    m_pdfAction->setObjectName(QStringLiteral("salesReportPdf"));
    core::MobilePageScaffold::Fields fields;
    fields.title = QStringLiteral("Satış Raporu");
    fields.headerView = header;
    // The period bar needs a little more than the header's usual height, or its date tiles are cut.
    fields.extraHeaderHeight = 20;
    fields.body = body;
    fields.actions = { m_pdfAction };
    setScaffold(new core::MobilePageScaffold(std::move(fields)));
    // With m_loading still false and no sales yet, this first pass builds the tiles and the empty
    // page; reload() then starts the first load.
    redraw();
    reload();
}

// Destroying the watcher, a child of this screen, would not stop the work behind its future, so
// the future is cancelled here.
MobileSalesReportScreen::~MobileSalesReportScreen()
{
    if (m_pdfWatcher)
        m_pdfWatcher->future().cancel();
}

void MobileSalesReportScreen::reload()
{
    if (!isClosed())
        loadSalesReportScreen();
}

QCoro::Task<> MobileSalesReportScreen::loadSalesReportScreen()
{
    QPointer<MobileSalesReportScreen> self(this);
    QCoro::Task<std::optional<quint64>> starting = startLoad([this](bool busy) {
        m_loading = busy;
        if (busy)
            m_errorText.reset();
        redraw();
    });
    // self turns null if the screen is deleted while the coroutine is suspended, and no member may
    // be read then. Without a ticket this load does not go on.
    const std::optional<quint64> ticket = co_await starting;
    if (!self || !ticket)
        co_return;
    // Copies in the coroutine frame: from here to the next check of self only locals are used, so
    // the awaits below can outlive the screen. The range is also the one in force at the start,
    // whatever is picked meanwhile.
    const PeriodQuery query = m_services.salesReport;
    const auto branchFilter = m_services.branchFilter;
    const QVariantMap user = m_user;
    const core::ReportDateRange range = m_range;
    SalesReport report;
    try {
        std::optional<qint64> branch;
        if (branchFilter) {
            QFuture<std::optional<qint64>> filtering = branchFilter(user);
            branch = co_await filtering;
        }
        if (!query)
            throw std::runtime_error("satış raporu bağlı değil");
        QFuture<SalesReport> querying = query(range.start, range.end, branch);
        report = co_await querying;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Satış raporu oluşturulurken hata oluştu: "));
        // A failed load replaces the report as well: the earlier rows and totals are not kept, and
        // the error travels in the report like one set by the query.
        report = SalesReport();
        report.error = kSalesReportFailed;
    }
    // A load overtaken by a newer one drops its result here, and leaves m_loading and the signal
    // to the newer load.
    if (!self || isClosed() || !isLatest(*ticket))
        co_return;
    // An error of spaces alone counts as none. The text is taken out before the report is moved
    // into m_report.
    const QString error = report.error.value_or(QString()).trimmed();
    m_errorText = error.isEmpty() ? std::nullopt : std::optional<QString>(error);
    m_report = std::move(report);
    m_loading = false;
    redraw();
    emit loadFinished();
}

void MobileSalesReportScreen::redraw()
{
    m_dateBar->setBusy(m_loading);
    m_dateBar->setTexts(formatRangeStart(m_range), formatRangeEnd(m_range));

    delete m_banner;
    m_banner = nullptr;
    if (m_errorText) {
        m_banner = new core::ErrorBanner(
            *m_errorText, core::MobileErrorBannerTone::error, [this] { reload(); },
            [this] {
                m_errorText.reset();
                redraw();
            });
        m_banner->setObjectName(QStringLiteral("salesReportError"));
        m_bannerSlot->addWidget(m_banner);
    }

    // While loading, the totals of the last load stay.
    const SalesReportSummary& s = m_report.summary;
    // Deleting a widget also takes it out of its layout, so the slot holds one grid at a time; on
    // the first pass the pointer is null and delete does nothing.
    delete m_tiles;
    // Eight tiles are fixed; the ninth needs more than 0.009, so an amount of 0.01 gets its tile
    // while a floating-point remainder such as 0.004 does not.
    QList<core::MetricTile> tiles { { QStringLiteral("Nakit"), core::formatLira(s.nakit) },
        { QStringLiteral("Pos"), core::formatLira(s.pos) }, { QStringLiteral("Açık Hesap"), core::formatLira(s.acikHesap) },
        { QStringLiteral("Toplam"), core::formatLira(s.toplam) },
        { QStringLiteral("Alınan Ödemeler"), core::formatLira(s.alinanOdemeler) },
        { QStringLiteral("Firma Ödemeleri"), core::formatLira(s.firmaOdemeleri) },
        { QStringLiteral("Gelirler"), core::formatLira(s.gelirler) }, { QStringLiteral("Giderler"), core::formatLira(s.giderler) } };
    // Money booked for review is income but no sale's takings: shown apart, while there is some.
    if (s.incelenecekOdemeler > 0.009)
        tiles.append({ QStringLiteral("İncelenecek Ödemeler"), core::formatLira(s.incelenecekOdemeler) });
    m_tiles = new core::MetricGrid(tiles, 4);
    m_tiles->setObjectName(QStringLiteral("salesReportTiles"));
    m_tilesSlot->addWidget(m_tiles);

    // The model keeps its old rows behind the spinner until the page is redrawn after the load.
    if (m_loading) {
        m_content->setCurrentWidget(m_spinner);
        return;
    }
    m_model->setRows(m_report.sales);
    if (!m_report.sales.isEmpty()) {
        m_content->setCurrentWidget(m_list);
        return;
    }
    delete m_empty;
    m_empty = new core::EmptyStateView(m_errorText.value_or(kNoSalesInRange), core::KitIcon::named(QStringLiteral("receipt")));
    m_empty->setObjectName(QStringLiteral("salesReportEmpty"));
    m_emptySlot->addWidget(m_empty);
    m_content->setCurrentWidget(m_emptySlot->parentWidget());
}

QCoro::Task<> MobileSalesReportScreen::exportSalesReportPdf()
{
    // m_pdfWatcher is the mark of a running export, so a second press does nothing until
    // endExport() clears it.
    if (isExporting() || isClosed())
        co_return;
    // The rows and figures held when the button was pressed.
    if (m_report.sales.isEmpty()) {
        core::showInfoSnackBar(this, QStringLiteral("Dışa aktarılacak satış kaydı yok."), core::colors::warningBanner, core::kLongSnackBarMs);
        co_return;
    }
    QPointer<MobileSalesReportScreen> self(this);
    // Copied before the first await, so a reload that ends meanwhile cannot change what is
    // printed.
    SalesReportPdfContent content;
    content.start = m_range.start.date();
    content.end = m_range.end.date();
    content.summary = m_report.summary;
    content.rows = m_report.sales;
    const QString jobName = salesReportPdfName(content.start, content.end);
    // Set before the company is awaited: from now on isExporting() is true and "İptal" works. A
    // cancel during that wait clears m_pdfWatcher, and the comparison after the await then stops
    // this coroutine before anything is rendered.
    auto* watcher = new QFutureWatcher<SalesReportPdfResult>(this);
    m_pdfWatcher = watcher;
    showExportProgress();

    std::optional<QVariantMap> company;
    if (m_services.companyInfo) {
        QFuture<std::optional<QVariantMap>> reading = m_services.companyInfo();
        company = co_await reading;
    }
    // Closed, or cancelled while the company was read.
    if (!self || isClosed() || m_pdfWatcher != watcher)
        co_return;
    content.companyName = salesReportCompanyName(company);
    QFuture<SalesReportPdfResult> rendering;
    try {
        rendering = startSalesReportPdf(std::move(content));
    } catch (const std::exception& error) {
        // endExport() goes first, so isExporting() is already false when failExport() emits
        // exportFinished().
        endExport();
        failExport(QString::fromUtf8(error.what()));
        co_return;
    }
    // The worker reports thousandths, matching the bar's range of 0 to 1000: 250 fills a quarter.
    connect(watcher, &QFutureWatcher<SalesReportPdfResult>::progressValueChanged, this, [this](int permille) {
        if (m_progress)
            m_progress->setValue(permille);
    });
    // Both signals are connected before setFuture(), or those of a future that finishes at once
    // could be missed. The lambda holds its own copy of the future, so the result outlives the
    // watcher, which endExport() gives up.
    connect(watcher, &QFutureWatcher<SalesReportPdfResult>::finished, this,
        [this, jobName, rendering] { handOverSalesReportPdf(jobName, rendering); });
    watcher->setFuture(rendering);
}

void MobileSalesReportScreen::cancelSalesReportPdf()
{
    if (!m_pdfWatcher)
        return;
    // The worker stops at its next row; what it made is never handed over.
    m_pdfWatcher->future().cancel();
    // This disconnects the watcher, so its finished signal no longer reaches
    // handOverSalesReportPdf(); exportFinished() is therefore emitted here.
    endExport();
    emit exportFinished();
}

QCoro::Task<> MobileSalesReportScreen::handOverSalesReportPdf(QString jobName, QFuture<SalesReportPdfResult> rendering)
{
    QPointer<MobileSalesReportScreen> self(this);
    // Takes the overlay away first. isExporting() is false from here on, also while the print
    // hand-off is still awaited.
    endExport();
    // result() needs a result to return, so a cancelled or empty future ends the export here
    // without a message.
    if (rendering.isCanceled() || rendering.resultCount() == 0) {
        emit exportFinished();
        co_return;
    }
    const SalesReportPdfResult result = rendering.result();
    if (!result.error.isEmpty()) {
        failExport(result.error);
        co_return;
    }
    platform::PrintHandOff* handOff = m_services.printHandOff;
    if (!handOff) {
        failExport(QStringLiteral("yazdırma hizmeti yok"));
        co_return;
    }
    try {
        // The outcome returned by the service is not looked at: if the call does not throw, the
        // export counts as finished. self is tested afterwards because the screen may be gone by
        // then.
        QCoro::Task<platform::PrintHandOffResult> handing = handOff->handOffPdf({ jobName, result.bytes, platform::a4PrintFormat() });
        co_await handing;
    } catch (const std::exception& error) {
        if (self)
            failExport(QString::fromUtf8(error.what()));
        co_return;
    }
    if (self)
        emit exportFinished();
}

void MobileSalesReportScreen::failExport(const QString& error)
{
    if (!isClosed())
        core::showColoredSnackBar(
            this, QStringLiteral("PDF oluşturulamadı: ") + error, core::colors::errorBanner, core::kLongSnackBarMs);
    emit exportFinished();
}

// The overlay is a child outside the page's layouts, so it is sized by hand here and in
// resizeEvent(). Raised above the other children, it takes the presses meant for the page below
// until endExport() removes it.
void MobileSalesReportScreen::showExportProgress()
{
    m_exportOverlay = new QWidget(this);
    m_exportOverlay->setObjectName(QStringLiteral("salesReportPdfProgress"));
    m_exportOverlay->setAttribute(Qt::WA_StyledBackground);
    m_exportOverlay->setStyleSheet(QStringLiteral("#salesReportPdfProgress { background: rgba(0, 0, 0, 90); }"));
    auto* outer = core::makeColumn(m_exportOverlay);
    outer->setContentsMargins(24, 0, 24, 0);
    outer->addStretch(1);
    auto* card = new core::DecoratedBox(core::cardDecoration(), m_exportOverlay);
    auto* column = core::makeColumn(card, 12);
    column->setContentsMargins(20, 20, 20, 16);
    column->addWidget(core::makeLabel(QStringLiteral("PDF hazırlanıyor…"), 16, 700, core::colors::headingInk, 1, card));
    m_progress = new QProgressBar(card);
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    column->addWidget(m_progress);
    m_cancelExport = new core::KitButton(QStringLiteral("İptal"), core::KitButtonStyle::text(core::colors::errorBanner), {}, card);
    m_cancelExport->setObjectName(QStringLiteral("salesReportPdfCancel"));
    connect(m_cancelExport, &QAbstractButton::clicked, this, &MobileSalesReportScreen::cancelSalesReportPdf);
    column->addWidget(m_cancelExport, 0, Qt::AlignRight);
    outer->addWidget(card);
    outer->addStretch(1);
    m_exportOverlay->setGeometry(rect());
    m_exportOverlay->show();
    m_exportOverlay->raise();
}

// Clears the state of an export without cancelling its future; callers that want the work stopped
// cancel it first. A second call finds null pointers and does nothing.
void MobileSalesReportScreen::endExport()
{
    if (m_pdfWatcher) {
        // Disconnected at once but deleted later: this can run inside the watcher's own finished
        // signal or the cancel button's clicked signal, and a sender must not be destroyed while
        // it is still emitting.
        m_pdfWatcher->disconnect(this);
        m_pdfWatcher->deleteLater();
        m_pdfWatcher = nullptr;
    }
    if (m_exportOverlay) {
        m_exportOverlay->hide();
        m_exportOverlay->deleteLater();
        m_exportOverlay = nullptr;
        m_progress = nullptr;
        m_cancelExport = nullptr;
    }
}

void MobileSalesReportScreen::closeEvent(QCloseEvent* event)
{
    // Cancel comes before endExport(), which clears the pointer needed to reach the future.
    // exportFinished() is not emitted on this path.
    if (m_pdfWatcher) {
        m_pdfWatcher->future().cancel();
        endExport();
    }
    PhoneReportPage::closeEvent(event);
}

void MobileSalesReportScreen::resizeEvent(QResizeEvent* event)
{
    PhoneReportPage::resizeEvent(event);
    if (m_exportOverlay)
        m_exportOverlay->setGeometry(rect());
}

} // namespace tarvo::reports::ui
