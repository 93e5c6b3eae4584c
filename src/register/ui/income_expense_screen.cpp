/*
 * Shows the journal entries of one kind, income or expense, for a date range with their sums by
 * payment method, and adds new ones through a bottom sheet. A load resolves the user's branch,
 * reads the rows, derives the sums and hands the rows to the list model, whose roles the delegate
 * paints as cards. render() chooses between spinner, list and empty page from m_loading and
 * m_rows. Loads may overlap, so each takes a number from m_loadGeneration and the newest alone
 * changes the screen. A saved sheet starts another load.
 */
#include "register/ui/income_expense_screen.h"

#include "auth/permissions.h"
#include "core/amount_input.h"
#include "core/date_time_text.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/theme_data.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/report_blocks.h"
#include "core/ui/summary_blocks.h"
#include "platform/clock.h"
#include "register/accounting_operations.h"
#include "register/accounting_service.h"
#include "reports/report_period.h"

#include <QComboBox>
#include <QCoroFuture>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo::cashregister::ui {

namespace {

// Includes the 4 pixels left free above and below the card, so the card itself is 56 high.
constexpr int kIncomeRowHeight = 64;
// Below this width a row card takes two lines.
constexpr qreal kOneLineFrom = 480;

// One journal row as a card: title, method, time and amount side by side in widths 3 : 2 : 2 : 2.
class IncomeExpenseRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height is the same for each row, which the list's uniform item sizes depend on.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return { option.rect.width(), kIncomeRowHeight };
    }

    // The view passes the same painter from row to row, so the font, pen and render hint changed
    // here are undone by the save and restore around the drawing.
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

        // The margins take 32 pixels outside the card and 28 inside it, so a row has to be 540
        // wide before the one-line form is used: 540 - 32 - 28 = 480.
        const QRectF inner = card.adjusted(14, 0, -14, 0);
        const QString title = index.data(IncomeExpenseListModel::titleRole).toString();
        const QString method = index.data(IncomeExpenseListModel::methodRole).toString();
        const QString time = index.data(IncomeExpenseListModel::timeRole).toString();
        const QString amount = index.data(IncomeExpenseListModel::amountRole).toString();
        // Draws one text in its cell with the end elided when it is too long. It changes the
        // painter's font and pen, so each call sets both.
        const auto draw = [&](const QRectF& cell, const QString& text, int pixelSize, int weight, const QColor& ink,
                              Qt::Alignment align) {
            QFont font = option.font;
            font.setPixelSize(pixelSize);
            font.setWeight(QFont::Weight(weight));
            painter->setFont(font);
            painter->setPen(ink);
            painter->drawText(cell, align, QFontMetrics(font).elidedText(text, Qt::ElideRight, int(cell.width())));
        };
        // Must match the size and weight the amount is drawn with below (14 and 700). If they
        // differ, the measured width no longer fits the text and the amount could be elided.
        QFont amountFont = option.font;
        amountFont.setPixelSize(14);
        amountFont.setWeight(QFont::Bold);
        // The amount is never cut short; the other texts give way to it.
        const qreal amountWidth = QFontMetrics(amountFont).horizontalAdvance(amount) + 2;
        if (inner.width() >= kOneLineFrom) {
            // The 9 is 3 + 2 + 2 + 2 and the 7 is the same without the amount. An inner width of
            // 480 leaves 456 after three gaps of 8, so a unit is 50.7 and the amount gets 101.3.
            // An amount 150 wide takes 150 instead, and the rest shrinks to 306 / 7 = 43.7 a unit:
            // 131 for the title, 87 each for method and time.
            const qreal unit = (inner.width() - 3 * 8) / 9.0;
            const qreal amountCell = std::max(unit * 2, amountWidth);
            const qreal rest = (inner.width() - 3 * 8 - amountCell) / 7.0;
            QRectF cell(inner.left(), inner.top(), rest * 3, inner.height());
            draw(cell, title, 14, 600, core::colors::headingInk, Qt::AlignLeft | Qt::AlignVCenter);
            cell = QRectF(cell.right() + 8, inner.top(), rest * 2, inner.height());
            draw(cell, method, 12, 500, core::colors::slateText, Qt::AlignLeft | Qt::AlignVCenter);
            cell = QRectF(cell.right() + 8, inner.top(), rest * 2, inner.height());
            draw(cell, time, 11, 400, core::colors::greyBlueText, Qt::AlignLeft | Qt::AlignVCenter);
            // Set from the right edge, so amounts of different lengths end on the same line down
            // the list.
            cell = QRectF(inner.right() - amountCell, inner.top(), amountCell, inner.height());
            draw(cell, amount, 14, 700, core::colors::headingInk, Qt::AlignRight | Qt::AlignVCenter);
        } else {
            // Narrow phones: the title and the amount above, the method and the time below.
            const QRectF top(inner.left(), inner.top() + 10, inner.width(), inner.height() / 2 - 8);
            // With an inner height of 56 the upper line runs from 10 to 30 and the lower from 30
            // to 46, which leaves 10 free at both ends.
            const QRectF bottom(inner.left(), inner.center().y() + 2, inner.width(), inner.height() / 2 - 12);
            // The title gets what the amount and a gap of 8 leave over: of 340 pixels with an
            // amount of 90, that is 242.
            draw(QRectF(top.left(), top.top(), top.width() - amountWidth - 8, top.height()), title, 14, 600,
                core::colors::headingInk, Qt::AlignLeft | Qt::AlignVCenter);
            draw(QRectF(top.right() - amountWidth, top.top(), amountWidth, top.height()), amount, 14, 700,
                core::colors::headingInk, Qt::AlignRight | Qt::AlignVCenter);
            // Both texts share one cell, so when space runs out the time at the end is cut first.
            draw(bottom, method + QStringLiteral("  ·  ") + time, 12, 500, core::colors::slateText,
                Qt::AlignLeft | Qt::AlignVCenter);
        }
        painter->restore();
    }
};

// A stored time that does not parse is shown as a dash and does not keep the row from being
// listed.
QString rowTime(const QString& createdAt)
{
    const std::optional<QDateTime> time = core::tryParseDateTime(createdAt);
    return time ? core::displayDateTime(*time) : QStringLiteral("—");
}

} // namespace

// KASA counts as cash and BANKA as card: rows of KASA 100, BANKA 250 and KASA 50 give cash 150 and
// card 250. A row with another method adds to neither. An empty list keeps the starting values of
// the sums.
IncomeExpenseSums incomeExpenseSums(const QList<AccountingEntryLine>& rows)
{
    IncomeExpenseSums sums;
    for (const AccountingEntryLine& row : rows) {
        if (row.paymentMethod == QLatin1String("KASA"))
            sums.cash += row.amount;
        else if (row.paymentMethod == QLatin1String("BANKA"))
            sums.card += row.amount;
    }
    return sums;
}

// The swap has to stay between the two reset calls, so that attached views drop their old indexes
// and read the row count again.
void IncomeExpenseListModel::setRows(QList<AccountingEntryLine> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// The list is flat, so a valid parent, meaning one of the rows, has no children.
int IncomeExpenseListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant IncomeExpenseListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const AccountingEntryLine& row = m_rows.at(index.row());
    switch (role) {
    case titleRole:
    // The title also answers the standard display role, so view code that knows nothing of the
    // custom roles still finds a text.
    case Qt::DisplayRole:
        return row.title.isEmpty() ? QStringLiteral("—") : row.title;
    case methodRole:
        return row.paymentMethod == QLatin1String("BANKA") ? QStringLiteral("Kredi Kartı") : QStringLiteral("Nakit");
    case timeRole:
        return rowTime(row.createdAt);
    case amountRole:
        return core::formatLira(row.amount);
    default:
        return {};
    }
}

// Builds the form from top to bottom. The kind changes just the wording here, and is used again
// when the entry is saved. The operations object is kept as a plain pointer and not owned, so it
// has to outlive the sheet.
IncomeExpenseSheet::IncomeExpenseSheet(AccountingEntryKind kind, AccountingOperations& operations, QWidget* parent)
    : core::BottomSheetDialog(parent)
    , m_kind(kind)
    , m_operations(&operations)
{
    setObjectName(QStringLiteral("incomeExpenseSheet"));
    const bool income = kind == AccountingEntryKind::income;
    setHeightFraction(0.6);
    QVBoxLayout* column = sheetLayout();
    column->setSpacing(10);
    // The open list of the payment choice has rows of its own style: drawn as menu items they would
    // take the field's look, and the chosen one would show white on its pale fill.
    sheet()->setStyleSheet(QStringLiteral("QLineEdit, QComboBox { background: %1; border: 1px solid %2; border-radius: 10px; "
                                          "padding: 10px; font-size: 15px; } QComboBox::drop-down { border: none; width: 26px; } "
                                          "QComboBox QAbstractItemView { background: white; border: 1px solid %2; outline: 0; } "
                                          "QComboBox QAbstractItemView::item { color: %3; min-height: 40px; padding-left: 10px; } "
                                          "QComboBox QAbstractItemView::item:selected { background: %4; color: white; }")
                               .arg(core::colors::fieldFill.name(), core::colors::hairline.name(), core::colors::headingInk.name(),
                                   core::colors::primaryBlue.name()));
    column->addWidget(core::makePlainLabel(
        income ? QStringLiteral("Gelir Ekle") : QStringLiteral("Gider Ekle"), 20, 700, core::colors::headingInk, sheet()));
    column->addWidget(core::makePlainLabel(
        income ? QStringLiteral("Gelir") : QStringLiteral("Gider"), 13, 600, core::colors::darkInk, sheet()));
    m_title = new QLineEdit(sheet());
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    column->addWidget(m_title);
    column->addWidget(core::makePlainLabel(QStringLiteral("Tutar"), 13, 600, core::colors::darkInk, sheet()));
    // A decimal field read as a whole on "Kaydet": whatever does not read as money above 0 keeps the
    // sheet open.
    m_amount = new QLineEdit(sheet());
    m_amount->setObjectName(QStringLiteral("sheetAmount"));
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(m_amount);
    column->addWidget(core::makePlainLabel(QStringLiteral("Ödeme Tipi"), 13, 600, core::colors::darkInk, sheet()));
    m_method = new QComboBox(sheet());
    m_method->setObjectName(QStringLiteral("sheetMethod"));
    // The visible text is for the user; the code beside it is what gets saved, and it is the value
    // incomeExpenseSums() compares. Changing a code here would take new entries out of the sums.
    // The first item added becomes the current one, so the sheet opens on "Nakit".
    m_method->addItem(QStringLiteral("Nakit"), QStringLiteral("KASA"));
    m_method->addItem(QStringLiteral("Kredi Kartı"), QStringLiteral("BANKA"));
    // A combo box's default delegate may draw its entries as menu items, which ignore the ::item
    // rules above; a styled delegate follows them.
    m_method->setItemDelegate(new QStyledItemDelegate(m_method));
    column->addWidget(m_method);
    m_error = core::makePlainLabel(QString(), 13, 600, core::colors::error, sheet());
    m_error->setObjectName(QStringLiteral("sheetError"));
    m_error->setWordWrap(true);
    // Hidden, the label takes no room in the column until there is something to tell.
    m_error->hide();
    column->addWidget(m_error);
    core::KitButtonStyle style = core::KitButtonStyle::filled(core::colors::primaryBlue);
    style.minHeight = 48;
    m_save = new core::KitButton(QStringLiteral("Kaydet"), style, {}, sheet());
    m_save->setObjectName(QStringLiteral("sheetSave"));
    column->addWidget(m_save);
    column->addStretch(1);
    connect(m_save, &QAbstractButton::clicked, this, [this] { saveIncomeExpenseEntry(); });
    m_title->setFocus();
}

// Checks the input, writes the entry and closes the sheet on success. An unreadable amount gets a
// message, while a blank title or amount returns silently; nothing is written in either case.
QCoro::Task<> IncomeExpenseSheet::saveIncomeExpenseEntry()
{
    // A second call during a write returns at once, so one form is not booked twice.
    if (m_saving)
        co_return;
    QPointer<IncomeExpenseSheet> self(this);
    const QString title = m_title->text().trimmed();
    const core::AmountTextReading reading = core::readAmountText(m_amount->text());
    const std::optional<double> amount = reading.value;
    // An empty field has no value either, but it is no reading error, so it goes on to the silent
    // return below.
    if (!amount && !m_amount->text().trimmed().isEmpty()) {
        // A typed amount that cannot be read for sure is never booked as some other figure.
        m_error->setText(reading.refusal);
        m_error->show();
        co_return;
    }
    // A blank title or no money: nothing happens, the sheet stays as it is.
    if (title.isEmpty() || !amount || core::roundToKurus(*amount) <= 0)
        co_return;
    // From here on there is a title and at least one kuruş. The test is made on the rounded
    // amount: 0.004 is above zero but rounds to 0 and has already been turned away.
    m_saving = true;
    m_save->setEnabled(false);
    m_error->hide();
    const bool income = m_kind == AccountingEntryKind::income;
    // Sends the rounded amount, the same figure that was tested, and the payment code stored with
    // the chosen item, not its visible text.
    QCoro::Task<AccountingResult> adding = m_operations->addEntry(title, m_kind,
        income ? QStringLiteral("Gelir") : QStringLiteral("Gider"), core::roundToKurus(*amount),
        m_method->currentData().toString());
    const AccountingResult result = co_await adding;
    if (!self)
        co_return;
    // Released for both outcomes, but after the check of self, since the sheet may have been
    // deleted during the write.
    m_saving = false;
    m_save->setEnabled(true);
    if (result.outcome == AccountingOutcome::done) {
        accept();
    } else {
        // What was typed stays, so the user can try again.
        m_error->setText(result.outcome == AccountingOutcome::denied ? accountingRefusalText(result.outcome)
                                                                     : QStringLiteral("Kayıt eklenemedi!"));
        m_error->show();
    }
    // Sent after success and failure alike, once the button and the message are settled. The early
    // returns above do not send it.
    emit saveFinished();
}

// Builds the page, fills the summary and the empty view, and then starts the first load. The load
// comes last because it runs at once up to its first suspension and calls render(), which needs
// the widgets built before it.
IncomeExpenseScreen::IncomeExpenseScreen(
    IncomeExpenseScreenServices services, QVariantMap user, AccountingEntryKind kind, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_kind(kind)
{
    const bool income = kind == AccountingEntryKind::income;
    setObjectName(income ? QStringLiteral("incomeScreen") : QStringLiteral("expenseScreen"));
    // An admin may add without the permission being asked. For other users a missing hasPermission
    // callback counts as no. The answer is taken once and decides the header button, the empty
    // view's button and showAddIncomeExpenseSheet().
    m_mayAdd = auth::isAdmin(m_user)
        || (m_services.hasPermission && m_services.hasPermission(m_user, kAccountingModule, kMayAddAccountingEntries));
    // The first day of this month to the end of today.
    const QDate today = m_services.clock ? m_services.clock->now().date() : QDate::currentDate();
    // On 17 March this gives 1 March 00:00:00.000 to 17 March 23:59:59.999, so entries made later
    // today still fall inside the range.
    m_range = { QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)),
        QDateTime(today, QTime(23, 59, 59, 999)) };

    auto* body = new QWidget(this);
    auto* column = core::makeColumn(body, 12);
    column->setContentsMargins(0, 12, 0, 0);
    // The two pick callbacks change m_range and the texts, while the first one loads the list.
    m_dateBar = new core::DateRangeBar({ [this] { reloadIncomeExpenseList(); }, reports::formatRangeStart(m_range),
                                           reports::formatRangeEnd(m_range), [this] { pickRangeStart(); },
                                           [this] { pickRangeEnd(); }, false },
        body);
    column->addWidget(m_dateBar);

    m_summaryCard = new core::DecoratedBox(core::cardDecoration(), body);
    core::makeColumn(m_summaryCard)->setContentsMargins(12, 12, 12, 12);
    auto* summaryRow = core::makeRow(0);
    summaryRow->setContentsMargins(16, 0, 16, 0);
    summaryRow->addWidget(m_summaryCard);
    column->addLayout(summaryRow);

    m_content = new QStackedWidget(body);
    m_spinnerPage = new QWidget(m_content);
    auto* spinnerColumn = core::makeColumn(m_spinnerPage);
    spinnerColumn->addStretch(1);
    spinnerColumn->addWidget(new core::BusySpinner(32, 3, core::colors::primaryBlue, m_spinnerPage), 0, Qt::AlignHCenter);
    spinnerColumn->addStretch(1);
    m_content->addWidget(m_spinnerPage);
    m_list = new QListView(m_content);
    m_list->setObjectName(QStringLiteral("incomeExpenseList"));
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and use that size for the others; it holds as long as the
    // delegate's height is constant.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_model = new IncomeExpenseListModel(m_list);
    m_list->setModel(m_model);
    // The view does not take ownership of a delegate, so the list is given as its parent to have
    // it deleted along.
    m_list->setItemDelegate(new IncomeExpenseRowDelegate(m_list));
    m_content->addWidget(m_list);
    m_emptyPage = new QWidget(m_content);
    // Gives the page the layout that rebuildEmptyView() adds its view to.
    core::makeColumn(m_emptyPage);
    m_content->addWidget(m_emptyPage);
    column->addWidget(m_content, 1);

    core::MobilePageScaffold::Fields fields;
    fields.title = accountingEntryKindTitle(kind);
    fields.body = body;
    // Without the right to add, the header gets no action at all instead of a disabled one.
    if (m_mayAdd) {
        m_addAction = new core::HeaderActionButton(
            core::KitIcon::named(QStringLiteral("add")), [this] { showAddIncomeExpenseSheet(); },
            income ? QStringLiteral("Gelir Ekle") : QStringLiteral("Gider Ekle"));
        fields.actions = { m_addAction };
    }
    m_scaffold = new core::MobilePageScaffold(std::move(fields), this);
    core::makeColumn(this)->addWidget(m_scaffold);

    rebuildSummary();
    rebuildEmptyView();
    render();
    reloadIncomeExpenseList();
}

IncomeExpenseScreen::~IncomeExpenseScreen() = default;

// Makes a new strip for the current sums instead of changing the old one. Deleting a widget also
// takes it out of its parent's layout, so the new strip takes its place in the card. The card
// needs its layout beforehand, which the constructor sets.
void IncomeExpenseScreen::rebuildSummary()
{
    if (m_summary)
        delete m_summary;
    const bool income = m_kind == AccountingEntryKind::income;
    m_summary = new core::AmountSummaryStrip({ { QStringLiteral("Nakit"), core::formatLira(m_sums.cash) },
                                                 { income ? QStringLiteral("Pos") : QStringLiteral("Kredi Kartı"),
                                                     core::formatLira(m_sums.card) },
                                                 { QStringLiteral("Toplam"), core::formatLira(m_sums.total()) } },
        false, m_summaryCard);
    m_summaryCard->layout()->addWidget(m_summary);
}

void IncomeExpenseScreen::rebuildEmptyView()
{
    const bool income = m_kind == AccountingEntryKind::income;
    // Label and action are set together or both left empty, so the view is not given a caption
    // without something to run.
    std::optional<QString> label;
    std::function<void()> action;
    if (m_mayAdd) {
        label = QStringLiteral("Ekle");
        action = [this] { showAddIncomeExpenseSheet(); };
    }
    m_empty = new core::EmptyStateView(income ? QStringLiteral("Kayıtlı gelir bulunamadı.") : QStringLiteral("Kayıtlı gider bulunamadı."),
        core::KitIcon::named(income ? QStringLiteral("trending_up") : QStringLiteral("trending_down")), label, action,
        m_emptyPage);
    m_emptyPage->layout()->addWidget(m_empty);
}

// Brings the bar and the content in line with the state; call it after changing m_loading, m_range
// or m_rows. Loading comes before the rows, so an earlier result is not shown while a new one is
// being read.
void IncomeExpenseScreen::render()
{
    m_dateBar->setBusy(m_loading);
    m_dateBar->setTexts(reports::formatRangeStart(m_range), reports::formatRangeEnd(m_range));
    if (m_loading)
        m_content->setCurrentWidget(m_spinnerPage);
    else
        m_content->setCurrentWidget(m_rows.isEmpty() ? m_emptyPage : static_cast<QWidget*>(m_list));
}

QCoro::Task<> IncomeExpenseScreen::reloadIncomeExpenseList()
{
    QPointer<IncomeExpenseScreen> self(this);
    // The newest load wins. If load 5 is still waiting when load 6 starts, 5 finds the counter at
    // 6 when it resumes and returns without touching anything. It leaves m_loading set, because
    // load 6 still needs the spinner and clears it itself.
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    render();
    AccountingService* accounting = m_services.accounting;
    // Asked anew for each load and not kept, so the rows are read with the branch that applies at
    // that moment.
    QFuture<std::optional<qint64>> filtering = reports::reportBranchFilter(m_user, m_services.branchSources);
    const std::optional<qint64> branch = co_await filtering;
    if (!self || generation != m_loadGeneration)
        co_return;
    // The range is read here, after the first wait, so one picked while the branch was being
    // resolved is already used.
    QCoro::Task<QList<AccountingEntryLine>> reading = accounting->loadAccountingEntriesInRange(
        m_range.start, m_range.end, branch, accountingEntryKindCode(m_kind));
    QList<AccountingEntryLine> rows = co_await reading;
    if (!self || generation != m_loadGeneration)
        co_return;
    // The sums and the copy in m_rows are taken before the list is moved into the model; after
    // that move the local list must not be read. The copy is cheap, since QList shares its data,
    // and render() uses it to tell an empty result.
    m_sums = incomeExpenseSums(rows);
    m_rows = rows;
    m_model->setRows(std::move(rows));
    // Cleared before render(), which would otherwise keep the spinner up.
    m_loading = false;
    rebuildSummary();
    render();
    // Sent just for a load that was still the newest at its end; one that was overtaken returns
    // without it.
    emit loaded();
}

// Repeats the check of the right although the buttons are left out without it, and does nothing
// when there is no operations object to save through.
QCoro::Task<> IncomeExpenseScreen::showAddIncomeExpenseSheet()
{
    if (!m_mayAdd || !m_services.operations)
        co_return;
    QPointer<IncomeExpenseScreen> self(this);
    auto* sheet = new IncomeExpenseSheet(m_kind, *m_services.operations, this);
    QCoro::Task<bool> waiting = core::openDialogAndWait(sheet);
    const bool saved = co_await waiting;
    if (!self || !saved)
        co_return;
    // The new entry is not put into the list by hand: reading again gives rows and sums from one
    // source, and an entry outside the chosen range stays out.
    QCoro::Task<> reloading = reloadIncomeExpenseList();
    co_await reloading;
}

// The picker gets the whole range and returns a whole range, so it can move the other end too.
// Without a picker nothing happens, and a cancelled one leaves the range as it was.
QCoro::Task<> IncomeExpenseScreen::pickRangeStart()
{
    if (!m_services.pickStart)
        co_return;
    QPointer<IncomeExpenseScreen> self(this);
    QCoro::Task<std::optional<core::ReportDateRange>> picking = m_services.pickStart(this, m_range);
    const std::optional<core::ReportDateRange> picked = co_await picking;
    // A new range only redraws the bar; the list follows on "Listele".
    if (!self || !picked)
        co_return;
    m_range = *picked;
    render();
}

// Works like pickRangeStart() with the picker for the end, and it too leaves the loaded rows
// alone.
QCoro::Task<> IncomeExpenseScreen::pickRangeEnd()
{
    if (!m_services.pickEnd)
        co_return;
    QPointer<IncomeExpenseScreen> self(this);
    QCoro::Task<std::optional<core::ReportDateRange>> picking = m_services.pickEnd(this, m_range);
    const std::optional<core::ReportDateRange> picked = co_await picking;
    if (!self || !picked)
        co_return;
    m_range = *picked;
    render();
}

} // namespace tarvo::cashregister::ui
