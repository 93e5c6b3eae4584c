/*
 * Lists the feed events this register could not apply and the sales awaiting a stock review, and
 * carries out the decision made on a selected row. A button handler copies the selected entry and
 * passes the work to decide, which asks for the right, holds the buttons, awaits the work, shows
 * its outcome and reloads both tables. The lists read from the services run parallel to the table
 * rows, so a row number finds its entry. Coroutines guard the widget with a QPointer, since it can
 * be destroyed while they wait. The card and its banner show only the counts and open the dialog.
 */
#include "cloud/ui/parked_events_dialog.h"

#include "cloud/business_sync_listener.h"
#include "cloud/ui/data_flow_reload.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/kit_button.h"
#include "sales/sale_record_service.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tarvo::cloud::ui {

namespace {

const QString kNoRight = QStringLiteral("Bu işlem için yönetici yetkisi gerekli.");

// A payload whose "items" is missing or not an array counts as "0 kalem".
QString itemCount(const QJsonObject& payload)
{
    const QJsonValue items = payload.value(QStringLiteral("items"));
    return QStringLiteral("%1 kalem").arg(items.isArray() ? items.toArray().size() : 0);
}

// Strings come back trimmed and numbers as text, so a table_id of 12 gives "12". A missing key,
// null, bool, array or object gives an empty string, which callers read as "not there".
QString payloadText(const QJsonObject& payload, const char* key)
{
    const QJsonValue value = payload.value(QLatin1String(key));
    if (value.isString())
        return value.toString().trimmed();
    if (value.isDouble())
        return QString::number(value.toDouble());
    return {};
}

// The first 19 characters hold the date and the time to the second; a fraction or zone suffix is
// cut, so the clock time is shown as written, with no conversion to local time. Text that doesn't
// parse is shown unchanged.
QString timeText(const QString& iso)
{
    const QDateTime time = QDateTime::fromString(iso.left(19), Qt::ISODate);
    return time.isValid() ? time.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : iso;
}

// The headings fix the number of columns and must not be empty, because the last one is addressed
// by its index below.
QTableWidget* makeTable(const QStringList& headings, QWidget* parent)
{
    auto* table = new QTableWidget(0, int(headings.size()), parent);
    table->setHorizontalHeaderLabels(headings);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(true);
    table->verticalHeader()->setVisible(false);
    // On a phone the columns scroll sideways rather than being cut.
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The short columns take what they need; the last, the longest text, wraps in the rest.
    QHeaderView* header = table->horizontalHeader();
    // Stops one short of the end: with four headings, columns 0 to 2 fit their contents and column
    // 3 is left to stretch.
    for (int column = 0; column + 1 < headings.size(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(int(headings.size()) - 1, QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setMinimumHeight(110);
    return table;
}

// The row must already exist, so callers set the row count first. The table takes ownership of the
// items, and the tooltip repeats the full cell text.
void setRow(QTableWidget* table, int row, const QStringList& cells)
{
    for (int column = 0; column < cells.size(); ++column) {
        auto* item = new QTableWidgetItem(cells[column]);
        item->setToolTip(cells[column]);
        table->setItem(row, column, item);
    }
}

} // namespace

// The order of the tests matters: submitted, created and approved table orders have wording of
// their own and must be matched before the general "table_order_" prefix, which would otherwise
// catch them too.
QString describeFeedEvent(const BusinessFeedEvent& event)
{
    const QJsonObject& payload = event.payload;
    const QString type = event.eventType;
    if (type == QStringLiteral("order_created")) {
        QString text = QStringLiteral("Telefon satışı — ") + itemCount(payload);
        // The total may come as a JSON number or as a string; 150 and "150.00" both give 150.
        // Without either, the amount is left out of the line.
        const QJsonValue total = payload.value(QStringLiteral("total_amount"));
        if (total.isDouble() || total.isString())
            text += QStringLiteral(", ") + core::formatLira(total.isDouble() ? total.toDouble() : total.toString().toDouble());
        const QString payment = payloadText(payload, "payment_type");
        if (!payment.isEmpty())
            text += QStringLiteral(" (") + payment + QLatin1Char(')');
        return text;
    }
    // The table's name is preferred; if it is missing or blank after trimming, its id stands in.
    const QString table = payloadText(payload, "table_name").isEmpty() ? payloadText(payload, "table_id")
                                                                          : payloadText(payload, "table_name");
    if (type == QStringLiteral("table_order_submitted") || type == QStringLiteral("table_order_created"))
        return QStringLiteral("Masa siparişi — ") + table + QStringLiteral(", ") + itemCount(payload);
    if (type == QStringLiteral("table_order_approved"))
        return QStringLiteral("Garson siparişi — ") + table + QStringLiteral(", ") + itemCount(payload);
    // The prefix is 12 characters long, so mid(12) leaves the status: "table_order_cancelled"
    // gives "cancelled".
    if (type.startsWith(QStringLiteral("table_order_")))
        return QStringLiteral("Masa siparişi durumu (") + type.mid(12) + QStringLiteral(") — ") + table;
    if (type == QStringLiteral("mobile_data_changed")) {
        QStringList tables;
        for (const QJsonValue& name : payload.value(QStringLiteral("tables")).toArray())
            tables.append(name.toString());
        return QStringLiteral("Mobil veri değişikliği — ") + tables.join(QStringLiteral(", "));
    }
    // An unknown type is shown as it came, so the row can still be told apart.
    return type.isEmpty() ? QStringLiteral("Bilinmeyen olay") : type;
}

ParkedEventsDialog::ParkedEventsDialog(ParkedEventsServices services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("parkedEventsDialog"));
    setWindowTitle(QStringLiteral("Bekletilen Olaylar"));
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* intro = new QLabel(QStringLiteral("Başka cihazlardan gelen ve bu kasada uygulanamayan olaylar. Sorunu giderip "
                                            "yeniden deneyin ya da uygulamadan kapatın."),
        body);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    m_events = makeTable({ QStringLiteral("Zaman"), QStringLiteral("Olay"), QStringLiteral("Deneme"), QStringLiteral("Neden") }, body);
    m_events->setObjectName(QStringLiteral("parkedEventsTable"));
    layout->addWidget(m_events);
    auto* eventButtons = new QHBoxLayout;
    m_retry = new core::KitButton(QStringLiteral("Yeniden Dene"), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("refresh")), body);
    m_retry->setObjectName(QStringLiteral("parkedRetryButton"));
    m_dismiss = new core::KitButton(QStringLiteral("Uygulamadan Kapat"),
        core::KitButtonStyle::outlined(core::colors::error, core::colors::error), {}, body);
    m_dismiss->setObjectName(QStringLiteral("parkedDismissButton"));
    eventButtons->addWidget(m_retry);
    eventButtons->addWidget(m_dismiss);
    eventButtons->addStretch(1);
    layout->addLayout(eventButtons);

    auto* reviewTitle = new QLabel(QStringLiteral("Stok incelemesi bekleyen satışlar"), body);
    reviewTitle->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(reviewTitle);
    auto* reviewIntro = new QLabel(QStringLiteral("Başka cihazda ödenen ve bu kasadaki stoktan fazlasını düşen satışlar: "
                                                  "stok eksiye düştü. Sayımı kontrol edip incelendi olarak işaretleyin."),
        body);
    reviewIntro->setWordWrap(true);
    layout->addWidget(reviewIntro);
    m_reviews = makeTable({ QStringLiteral("Fiş"), QStringLiteral("Zaman"), QStringLiteral("Tutar"), QStringLiteral("Eksik stok") }, body);
    m_reviews->setObjectName(QStringLiteral("stockReviewsTable"));
    layout->addWidget(m_reviews);
    auto* reviewButtons = new QHBoxLayout;
    m_reviewed = new core::KitButton(QStringLiteral("İncelendi"), core::KitButtonStyle::filled(core::colors::success),
        core::KitIcon::named(QStringLiteral("check")), body);
    m_reviewed->setObjectName(QStringLiteral("stockReviewedButton"));
    reviewButtons->addWidget(m_reviewed);
    reviewButtons->addStretch(1);
    layout->addLayout(reviewButtons);

    m_message = new QLabel(body);
    m_message->setObjectName(QStringLiteral("parkedEventsMessage"));
    m_message->setWordWrap(true);
    m_message->hide();
    layout->addWidget(m_message);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new core::DialogSizeBox(body, 860, std::nullopt, this));
    auto* close = new core::KitButton(QStringLiteral("Kapat"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, this);
    close->setObjectName(QStringLiteral("parkedCloseButton"));
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    closeRow->addWidget(close);
    outer->addLayout(closeRow);
    core::keepDialogOnScreen(this);

    connect(close, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(m_retry, &QAbstractButton::clicked, this, [this] { retrySelected(); });
    connect(m_dismiss, &QAbstractButton::clicked, this, [this] { dismissSelected(); });
    connect(m_reviewed, &QAbstractButton::clicked, this, [this] { markSelectedReviewed(); });
    connect(m_events, &QTableWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    connect(m_reviews, &QTableWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    // The signal also arrives while a decision is running. Reloading then would replace the rows
    // under it, and decide reloads once the work is over anyway.
    if (m_services.feed)
        connect(m_services.feed, &BusinessEventFeed::parkedEventsChanged, this, [this] {
            if (!m_busy)
                reload();
        });
    // Both lists are still empty here, so this disables the decision buttons before reload can
    // wait on its first read.
    updateButtons();
    reload();
}

// An empty text hides the label, so it takes no room in the layout.
void ParkedEventsDialog::showMessage(const QString& text, bool failure)
{
    m_message->setText(text);
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg((failure ? core::colors::error : core::colors::success).name()));
    m_message->setVisible(!text.isEmpty());
}

// Retry and dismiss depend on the events table, the review button on the other one; a running
// decision disables all three. Call it after each change of m_busy, the lists or a selection.
void ParkedEventsDialog::updateButtons()
{
    const bool event = selectedEvent().has_value();
    m_retry->setEnabled(!m_busy && event);
    m_dismiss->setEnabled(!m_busy && event);
    m_reviewed->setEnabled(!m_busy && selectedReview().has_value());
}

// The row is also checked against the list, because the table can report a selection change while
// reload has already replaced m_parked but not yet the rows. A current row can remain after its
// selection is cleared, hence the look at selectedItems. The entry is returned as a copy.
std::optional<ParkedFeedEvent> ParkedEventsDialog::selectedEvent() const
{
    const int row = m_events->currentRow();
    if (row < 0 || row >= m_parked.size() || m_events->selectedItems().isEmpty())
        return std::nullopt;
    return m_parked[row];
}

// Follows the same rule as selectedEvent. While reload has emptied m_reviewIds but not the table,
// each old row is out of range and gives nothing.
std::optional<qint64> ParkedEventsDialog::selectedReview() const
{
    const int row = m_reviews->currentRow();
    if (row < 0 || row >= m_reviewIds.size() || m_reviews->selectedItems().isEmpty())
        return std::nullopt;
    return m_reviewIds[row];
}

// Without a mayDecide function the answer is no, and nothing is shown. A refusal puts its message
// in the dialog; if the dialog goes away during the question, the answer is no as well, whatever
// the user's right.
QCoro::Task<bool> ParkedEventsDialog::allowed()
{
    if (!m_services.mayDecide)
        co_return false;
    QPointer self(this);
    auto asking = m_services.mayDecide();
    const bool may = co_await asking;
    if (self && !may)
        showMessage(kNoRight, true);
    co_return self && may;
}

// Reads both lists first and touches the widgets only after the last wait, so the tables are
// filled in one go without giving up control in between.
QCoro::Task<> ParkedEventsDialog::reload()
{
    QPointer self(this);
    // Nullopt means not read, whether the service is absent or the read failed; an empty list
    // means that nothing waits.
    std::optional<QList<ParkedFeedEvent>> parked;
    if (m_services.feed) {
        auto listing = m_services.feed->listParkedEvents();
        parked = co_await listing;
    }
    std::optional<QList<sales::SaleStockReview>> reviews;
    // The pointer is tested before m_services, which is a member and is gone once the dialog has
    // been destroyed.
    if (self && m_services.sales) {
        auto reading = m_services.sales->openStockReviews();
        reviews = co_await reading;
    }
    if (!self)
        co_return;
    // A successful read leaves the message alone, so the outcome decide has just shown stays
    // visible; a failed one replaces it. The list that could not be read is then shown empty.
    if (!parked || !reviews)
        showMessage(QStringLiteral("Liste okunamadı."), true);
    m_parked = parked.value_or(QList<ParkedFeedEvent>());
    m_events->setRowCount(int(m_parked.size()));
    for (int row = 0; row < m_parked.size(); ++row) {
        const ParkedFeedEvent& entry = m_parked[row];
        setRow(m_events, row, { timeText(entry.parkedAt), describeFeedEvent(entry.event), QString::number(entry.tries), entry.reason });
    }
    // Ids and notes are refilled together, one of each per row, so the same row index serves both.
    m_reviewIds.clear();
    m_reviewNotes.clear();
    const QList<sales::SaleStockReview> open = reviews.value_or(QList<sales::SaleStockReview>());
    m_reviews->setRowCount(int(open.size()));
    for (int row = 0; row < open.size(); ++row) {
        const sales::SaleStockReview& review = open[row];
        m_reviewIds.append(review.orderId);
        m_reviewNotes.append(review.notes);
        // Line breaks become "; " in the cell only; m_reviewNotes keeps the original text for the
        // log.
        setRow(m_reviews, row, { QStringLiteral("#%1").arg(review.orderId), timeText(review.createdAt),
            core::formatLira(review.totalAmount), QString(review.notes).replace(QLatin1Char('\n'), QStringLiteral("; ")) });
    }
    // The selection may now point at another entry or at none, so the buttons are worked out
    // again.
    updateButtons();
}

namespace {

// The decisions themselves, with their log rows: they run to their end when the dialog has gone.
QCoro::Task<DecisionOutcome> retryEvent(ParkedEventsServices services, ParkedFeedEvent entry)
{
    // Services and entry are by-value parameters, so this coroutine owns its copies and reads
    // nothing from the dialog after the wait. The listener behind the pointer must still be alive.
    auto retrying = services.listener->retryParkedEvent(entry.event.id);
    const ParkedRetryResult result = co_await retrying;
    const QString what = describeFeedEvent(entry.event);
    // A retry is logged whether or not it applied, with the result passed along; the other two
    // decisions are logged only when they went through.
    if (services.logRetried)
        services.logRetried(what, result.applied);
    co_return DecisionOutcome { result.applied,
        result.applied ? QStringLiteral("Olay uygulandı: ") + what : QStringLiteral("Yine uygulanamadı: ") + result.message };
}

QCoro::Task<DecisionOutcome> dismissEvent(ParkedEventsServices services, ParkedFeedEvent entry)
{
    auto dismissing = services.feed->dismissParkedEvent(entry.event.id);
    const bool dismissed = co_await dismissing;
    const QString what = describeFeedEvent(entry.event);
    // The log gets the reason the event was parked for, taken from the copy made when it was
    // selected.
    if (dismissed && services.logDismissed)
        services.logDismissed(what, entry.reason);
    co_return DecisionOutcome { dismissed,
        dismissed ? QStringLiteral("Uygulanmadan kapatıldı: ") + what : QStringLiteral("Olay kapatılamadı.") };
}

QCoro::Task<DecisionOutcome> markReviewed(ParkedEventsServices services, qint64 orderId, QString notes)
{
    auto marking = services.sales->markStockReviewed(orderId, std::nullopt);
    const bool marked = co_await marking;
    // The notes given to the log are those the list held when the sale was selected.
    if (marked && services.logReviewed)
        services.logReviewed(orderId, notes);
    co_return DecisionOutcome { marked,
        marked ? QStringLiteral("Fiş #%1 incelendi.").arg(orderId) : QStringLiteral("İnceleme kaydedilemedi.") };
}

} // namespace

// The work arrives as a function, so nothing starts until the right has been granted. The frame
// keeps its own copy of that function while it waits.
QCoro::Task<> ParkedEventsDialog::decide(std::function<QCoro::Task<DecisionOutcome>()> work)
{
    QPointer self(this);
    auto asking = allowed();
    if (!co_await asking || !self)
        co_return;
    // Held until the work returns: it disables the buttons and keeps the feed's signal from
    // reloading the tables.
    m_busy = true;
    updateButtons();
    auto working = work();
    const DecisionOutcome outcome = co_await working;
    // If the dialog was closed meanwhile, the decision still stands and has been logged; only its
    // message and the reload fall away.
    if (!self)
        co_return;
    // Cleared before the reload, whose closing updateButtons would otherwise leave the buttons
    // disabled.
    m_busy = false;
    showMessage(outcome.message, !outcome.done);
    auto reloading = reload();
    co_await reloading;
}

QCoro::Task<> ParkedEventsDialog::retrySelected()
{
    // Copied before any wait: while the right is being asked, a reload may replace m_parked, and
    // the decision must still concern the event that was selected.
    const std::optional<ParkedFeedEvent> entry = selectedEvent();
    if (!entry || m_busy || !m_services.listener)
        co_return;
    // The lambda captures copies instead of the dialog, so the work can finish after the dialog is
    // gone.
    auto deciding = decide([services = m_services, entry = *entry] { return retryEvent(services, entry); });
    co_await deciding;
}

QCoro::Task<> ParkedEventsDialog::dismissSelected()
{
    const std::optional<ParkedFeedEvent> entry = selectedEvent();
    // Dismissing goes through the feed, retrying through the listener, so each handler checks for
    // the service it needs and does nothing without it.
    if (!entry || m_busy || !m_services.feed)
        co_return;
    auto deciding = decide([services = m_services, entry = *entry] { return dismissEvent(services, entry); });
    co_await deciding;
}

QCoro::Task<> ParkedEventsDialog::markSelectedReviewed()
{
    const std::optional<qint64> orderId = selectedReview();
    if (!orderId || m_busy || !m_services.sales)
        co_return;
    // Read now, in step with the id, since a reload during the question of rights could move the
    // rows.
    const QString notes = m_reviewNotes.value(m_reviews->currentRow());
    auto deciding = decide([services = m_services, id = *orderId, notes] { return markReviewed(services, id, notes); });
    co_await deciding;
}

// Both looks share the same widgets; the banner differs in its frame and margins, and in starting
// hidden until refresh has found something waiting.
ParkedEventsCard::ParkedEventsCard(ParkedEventsServices services, QWidget* parent, Look look)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_look(look)
    , m_summary(new QLabel(this))
    , m_open(new core::KitButton(QStringLiteral("Bekletilen Olaylar"),
          core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::hairline), {}, this))
{
    setObjectName(QStringLiteral("parkedEventsCard"));
    m_summary->setObjectName(QStringLiteral("parkedEventsSummary"));
    m_summary->setWordWrap(true);
    m_open->setObjectName(QStringLiteral("parkedEventsOpenButton"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    if (m_look == Look::banner) {
        setAttribute(Qt::WA_StyledBackground, true);
        setStyleSheet(QStringLiteral("#parkedEventsCard { background: #FFF3E0; border: 1px solid #FFB74D; border-radius: 12px; }"));
        layout->setContentsMargins(14, 8, 10, 8);
        hide();
    }
    layout->addWidget(m_summary, 1);
    layout->addWidget(m_open);
    connect(m_open, &QAbstractButton::clicked, this, [this] { openList(); });
    if (m_services.feed)
        connect(m_services.feed, &BusinessEventFeed::parkedEventsChanged, this, [this] { refresh(); });
    refresh();
}

// Counts parked events, then open reviews, and writes both into one line. A missing service counts
// as 0, and so does a review list that could not be read.
QCoro::Task<> ParkedEventsCard::refresh()
{
    QPointer self(this);
    int parked = 0;
    if (m_services.feed) {
        auto counting = m_services.feed->parkedEventCount();
        parked = co_await counting;
    }
    qsizetype reviews = 0;
    if (self && m_services.sales) {
        auto reading = m_services.sales->openStockReviews();
        const auto open = co_await reading;
        reviews = open.value_or(QList<sales::SaleStockReview>()).size();
    }
    if (!self)
        co_return;
    // With 2 events and 1 sale waiting, the line shows both numbers in bold warning colour; it
    // shows both even if one is 0. Only when both are 0 does it say that every event was applied.
    m_summary->setText(parked == 0 && reviews == 0
            ? QStringLiteral("Diğer cihazlardan gelen her olay uygulandı.")
            : QStringLiteral("Uygulanamayan olay: %1 · Stok incelemesi bekleyen satış: %2").arg(parked).arg(reviews));
    m_summary->setStyleSheet(parked + reviews > 0 ? QStringLiteral("color: %1; font-weight: 600;").arg(core::colors::warning.name())
                                                  : QString());
    // A settings row is left visible at zero; only the banner comes and goes with the counts.
    if (m_look == Look::banner)
        setVisible(parked + reviews > 0);
}

QWidget* makeParkedEventsBanner(ParkedEventsServices services, QWidget* parent)
{
    auto* strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("parkedEventsStrip"));
    auto* column = new QVBoxLayout(strip);
    column->setContentsMargins(0, 0, 0, 0);
    // Taken out first, because services is moved into the card on the next line.
    DataFlowStatus* dataFlow = services.dataFlow;
    auto* card = new ParkedEventsCard(std::move(services), strip, ParkedEventsCard::Look::banner);
    column->addWidget(card);
    // The strip stays shown while the banner hides, so arrivals still reach it.
    if (dataFlow) {
        // A burst of arriving orders leads to one refresh, and a strip that isn't visible when it
        // falls due catches up when next shown. Parked events don't pass through here; the card
        // follows the feed's own signal for them.
        auto* reload = new DataFlowReload(strip, [card] { card->refresh(); });
        reload->followDataFlow(dataFlow, { QStringLiteral("orders") });
    }
    return strip;
}

// Open returns at once, leaving the dialog window-modal. The dialog deletes itself on closing, so
// the returned pointer must not be used after that.
ParkedEventsDialog* ParkedEventsCard::openList()
{
    auto* dialog = new ParkedEventsDialog(m_services, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The card is the receiver, so the connection ends with it if it is destroyed before the
    // dialog finishes.
    connect(dialog, &QDialog::finished, this, [this] { refresh(); });
    dialog->open();
    return dialog;
}

} // namespace tarvo::cloud::ui
