/*
 * Shows the user log as a table and writes the same rows to an Excel file. Loading and display are
 * separate: reloadUserLogTable() fetches the rows into m_rows, and render() builds the visible
 * state from m_rows and m_loading. The export takes its rows from m_rows as well, so it writes
 * what was last loaded and does not query the database again. Both coroutines can outlive the
 * screen and test for that after their wait.
 */
#include "auth/ui/user_log_screen.h"

#include "auth/user_log_texts.h"
#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/export_notice.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "reports/staff_reports.h"

#include <QCoroFuture>
#include <QHeaderView>
#include <QPointer>
#include <QStackedWidget>
#include <QTableWidget>

namespace tarvo::auth::ui {

namespace {

// With only the enabled flag set, a cell can be neither selected nor edited. The tooltip carries
// the full text, because the table cuts long text off instead of wrapping it.
QTableWidgetItem* logItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setToolTip(text);
    return item;
}

} // namespace

UserLogScreen::UserLogScreen(StaffScreenServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("userLogScreen"));
    auto* column = core::makeColumn(this);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);

    // The spinner has to be added first: render() selects the outer pages by index, 0 while
    // loading and 1 for the card with the log.
    m_pages->addWidget(core::centredSpinner(m_pages));

    auto* page = new QWidget(m_pages);
    auto* pageColumn = core::makeColumn(page);
    pageColumn->setContentsMargins(0, 12, 0, 0);
    auto* card = new core::DecoratedBox(core::softCardDecoration(), page);
    card->setContentsMargins(20, 16, 20, 16);
    auto* cardColumn = core::makeColumn(card, 12);
    auto* header = core::makeRow(8);
    header->addWidget(core::makeLabel(QStringLiteral("Kim, ne zaman, hangi işlem"), 16, 700, core::colors::headingInk, 1, card), 1);
    m_refresh = new core::KitButton(QString(), core::KitButtonStyle::text(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("refresh")), card);
    m_refresh->setObjectName(QStringLiteral("userLogRefresh"));
    m_refresh->setToolTip(QStringLiteral("Yenile"));
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { reloadUserLogTable(); });
    header->addWidget(m_refresh);
    m_excel = new core::KitButton(QStringLiteral("Excel"),
        core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("save")), card);
    m_excel->setObjectName(QStringLiteral("userLogExcel"));
    connect(m_excel, &QAbstractButton::clicked, this, [this] { exportUserLogsToExcel(); });
    header->addWidget(m_excel);
    cardColumn->addLayout(header);

    m_content = new QStackedWidget(card);
    m_empty = core::makeLabel(QStringLiteral("Henüz işlem logu yok"), 14, 400, core::colors::slateText, 1, m_content);
    m_empty->setObjectName(QStringLiteral("userLogEmpty"));
    m_content->addWidget(m_empty);
    m_table = new QTableWidget(0, 4, m_content);
    m_table->setObjectName(QStringLiteral("userLogTable"));
    m_table->setHorizontalHeaderLabels(
        { QStringLiteral("Tarih"), QStringLiteral("Personel"), QStringLiteral("İşlem"), QStringLiteral("Açıklama") });
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The user can drag the columns. Their starting widths add up to 150 + 180 + 170 + 320 = 820
    // pixels, and a narrower view scrolls sideways.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->setColumnWidth(0, 150);
    m_table->setColumnWidth(1, 180);
    m_table->setColumnWidth(2, 170);
    m_table->setColumnWidth(3, 320);
    m_content->addWidget(m_table);
    cardColumn->addWidget(m_content, 1);
    pageColumn->addWidget(card, 1);
    m_pages->addWidget(page);

    render();
    // Must stay behind the building of the widgets, because the coroutine runs at once up to its
    // first wait and calls render() on the way.
    reloadUserLogTable();
}

// While loading, only the page is switched; the old cells stay behind the spinner until new rows
// arrive. The table owns its items, so setItem() deletes the one it replaces and a smaller row
// count deletes the surplus.
void UserLogScreen::render()
{
    m_pages->setCurrentIndex(m_loading ? 0 : 1);
    if (m_loading)
        return;
    m_table->setRowCount(int(m_rows.size()));
    const QFont actionFont = [this] {
        QFont font = m_table->font();
        font.setWeight(QFont::DemiBold);
        return font;
    }();
    for (int r = 0; r < m_rows.size(); ++r) {
        const QVariantMap& row = m_rows[r];
        m_table->setItem(r, 0, logItem(userLogDateText(row)));
        m_table->setItem(r, 1, logItem(userLogPersonText(row)));
        QTableWidgetItem* action = logItem(userLogActionText(row));
        action->setForeground(core::colors::primaryBlue);
        action->setBackground(core::colors::lightBlue);
        action->setFont(actionFont);
        m_table->setItem(r, 2, action);
        m_table->setItem(r, 3, logItem(userLogDescriptionText(row)));
    }
    // The cast gives both branches of the conditional one pointer type, which two different widget
    // classes would not have by themselves.
    m_content->setCurrentWidget(m_rows.isEmpty() ? static_cast<QWidget*>(m_empty) : m_table);
}

QCoro::Task<> UserLogScreen::reloadUserLogTable()
{
    QPointer<UserLogScreen> self(this);
    // Each call takes a new number, and only the latest may deliver. If load 5 starts while load 4
    // is still reading, the rows of load 4 are dropped whether they arrive before or after those
    // of load 5, and the spinner stays until load 5 is done.
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    render();
    QFuture<QList<QVariantMap>> reading = reports::getUserLogs(*m_services.database);
    const QList<QVariantMap> rows = co_await reading;
    // self is tested first, so the counter is not read from a destroyed screen.
    if (!self || generation != m_loadGeneration)
        co_return;
    m_rows = rows;
    m_loading = false;
    render();
    emit loaded();
}

// exportFinished() is emitted after a success, after a failure and when there was nothing to
// export, but not when the screen was destroyed during the writing.
QCoro::Task<> UserLogScreen::exportUserLogsToExcel()
{
    QPointer<UserLogScreen> self(this);
    if (m_rows.isEmpty()) {
        core::showColoredSnackBar(this, QStringLiteral("Dışa aktarılacak log yok."), core::colors::warning, core::kLongSnackBarMs);
        emit exportFinished();
        co_return;
    }
    // The texts are collected before the wait, so a reload during the writing cannot change the
    // exported rows. They come from the same functions as the table cells, and their order must
    // match the headings passed below.
    QList<QVariantList> rows;
    rows.reserve(m_rows.size());
    for (const QVariantMap& row : std::as_const(m_rows))
        rows.append({ userLogDateText(row), userLogPersonText(row), userLogActionText(row), userLogDescriptionText(row) });
    // Keeps the button from starting a second export during the writing; it is enabled again after
    // success and failure alike.
    m_excel->setEnabled(false);
    QString failure;
    // Stays empty if the writing throws. This, not the failure text, decides between the two
    // notices below, so an error with an empty message still counts as a failure.
    std::optional<core::ExcelExportResult> written;
    try {
        QFuture<core::ExcelExportResult> writing = core::writeExcelTable(m_services.exportPlatform,
            { QStringLiteral("Tarih"), QStringLiteral("Personel"), QStringLiteral("Islem"), QStringLiteral("Aciklama") },
            QStringLiteral("tarvo_islem_loglari"), rows, QStringLiteral("Islem Loglari"));
        written = co_await writing;
    } catch (const core::ExcelExportError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("bilinmeyen hata");
    }
    // The handlers above only fill a local string, so this one test covers both outcomes before
    // the screen is touched again.
    if (!self)
        co_return;
    m_excel->setEnabled(true);
    if (written)
        core::showExportSaved(this, QStringLiteral("İşlem logları"), written->path, m_services.exportPlatform.opener);
    else
        core::showColoredSnackBar(
            this, QStringLiteral("Dışa aktarma hatası: ") + failure, core::colors::error, core::kLongSnackBarMs);
    emit exportFinished();
}

} // namespace tarvo::auth::ui
