/*
 * Builds the widgets of the paged account table and keeps them in step with one inputs value. Data
 * enters through setInputs, which stores the inputs, sets texts and visibility, then runs refilter
 * before render. refilter turns the search text into a list of row indexes and a total, and render
 * draws the slice of that list that the page index and page size select. User actions go the other
 * way: a click or typed text calls a function held in the inputs, and the parent answers by
 * calling setInputs again. While loading is set, render shows the spinner and has row buttons made
 * in advance in small batches.
 */
#include "accounts/ui/paginated_account_table.h"

#include "accounts/cari_records.h"
#include "core/kit_colors.h"
#include "core/turkish_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo::accounts::ui {

namespace {

// Between the fields of a search key: no typed search holds it, so a match never spans two fields.

const QColor kNameBlue(0x15, 0x65, 0xC0);
const QColor kRowGrey(0x75, 0x75, 0x75);
const QColor kOpenRed(0xD3, 0x2F, 0x2F);

// The fields are filled by position in textsFor, ten strings and then two colours. Two strings in
// the wrong order would still compile and show the wrong text, so a new field needs its place in
// both initialisers.
struct KindTexts {
    QString add, search, bannerPrefix, titlePrefix, titleSuffix, nameColumn, totalColumn, remainingColumn, noMatch, noRows;
    QColor bannerInk, bannerFill;
};

// Both sets are static locals, built on the first call, so the returned reference stays valid and
// callers can hold it without a copy. Every kind other than customer gets the supplier texts.
const KindTexts& textsFor(CariTableVariant kind)
{
    static const KindTexts customer { QStringLiteral("Müşteri Ekle"), QStringLiteral("Müşteri Ara"),
        QStringLiteral("Listelenen müşterilerden kalan alacağınız: "), QStringLiteral("Müşteriler "), QStringLiteral(" kişi"),
        QStringLiteral("Müşteri Adı"), QStringLiteral("Toplam Borç"), QStringLiteral("Kalan Borç"),
        QStringLiteral("Aramaya uygun müşteri bulunamadı"), QStringLiteral("Henüz müşteri kaydı yok"), QColor(0xC6, 0x28, 0x28),
        QColor(0xFF, 0xEB, 0xEE) };
    static const KindTexts supplier { QStringLiteral("Firmayı Ekle"), QStringLiteral("Firma Ara"),
        QStringLiteral("Listelenen toptancılara kalan borcunuz: "), QStringLiteral("Toptancılar "), QStringLiteral(" firma"),
        QStringLiteral("Firma Adı"), QStringLiteral("Toplam Borcunuz"), QStringLiteral("Kalan Borcunuz"),
        QStringLiteral("Aramaya uygun toptancı bulunamadı"), QStringLiteral("Henüz toptancı kaydı yok"), QColor(0xE6, 0x51, 0x00),
        QColor(0xFF, 0xF3, 0xE0) };
    return kind == CariTableVariant::customer ? customer : supplier;
}

// The row buttons' icons are drawn once per look, not once per button: a page holds dozens of them.
QIcon rowIcon(const QString& icon, const QColor& color, qreal ratio, bool mirrored)
{
    // The cache lives until the program ends and grows by one entry per distinct look. The key
    // must name everything that changes the pixels: the "edit" icon in kNameBlue at ratio 1 has
    // the key "edit|#ff1565c0|1". Leaving out the ratio would hand a button on a high-density
    // screen the pixmap drawn for another one.
    static QHash<QString, QIcon> drawn;
    const QString key = icon + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|') + QString::number(ratio)
        + (mirrored ? QStringLiteral("|m") : QString());
    auto found = drawn.constFind(key);
    if (found == drawn.constEnd()) {
        QPixmap pixmap = core::KitIcon::named(icon).pixmap(18, color, ratio);
        // A horizontal flip lets one glyph serve both directions: the footer's previous button is
        // the mirrored "chevron_right".
        if (mirrored)
            pixmap = pixmap.transformed(QTransform().scale(-1, 1));
        found = drawn.insert(key, QIcon(pixmap));
    }
    return *found;
}

QToolButton* iconButton(const QString& icon, const QColor& color, const QString& tip, QWidget* parent, bool mirrored = false)
{
    auto* button = new QToolButton(parent);
    // The device ratio is read from the parent once, when the button is made. Without a parent it
    // is taken as 1.
    button->setIcon(rowIcon(icon, color, parent ? parent->devicePixelRatioF() : 1.0, mirrored));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLineEdit* searchEdit(const QString& placeholder, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setClearButtonEnabled(true);
    edit->addAction(core::KitIcon::named(QStringLiteral("search")).icon(16, core::colors::slateText), QLineEdit::LeadingPosition);
    edit->setMinimumHeight(36);
    return edit;
}

// The order here is the order on screen, and the header labels in setInputs are listed in the same
// order. columnCount must stay last, since its value is the number of columns the table is created
// with.
enum Column { orderColumn, nameColumn, totalColumn, paidColumn, remainingColumn, actionColumn, columnCount };

} // namespace

// Figures up to 0.009 count as nothing open, so rounding residue does not show as a debt. A
// customer with remaining 0.005 and balance 12.5 gives 12.5; a supplier with remaining 0 and
// balance -40 gives 40, while a balance of +40 gives 0. The result is not below zero for either
// kind, and both the banner total and the remaining column use it.
double PaginatedAccountTable::remainingFigure(const AccountTableRow& row, CariTableVariant kind)
{
    if (row.remaining > 0.009)
        return row.remaining;
    if (kind == CariTableVariant::customer)
        return row.balance > 0.009 ? row.balance : 0;
    return row.balance < -0.009 ? -row.balance : 0;
}

// Creates every widget once; later changes only show, hide or refill them. The signal handlers
// look up the callbacks in m_inputs when they fire, so the connections made here keep working
// after setInputs brings other functions.
PaginatedAccountTable::PaginatedAccountTable(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = core::makeColumn(this);
    // render picks pages by number, so the order of the addWidget calls matters: 0 is the spinner,
    // 1 the content.
    m_states = new QStackedWidget(this);
    outer->addWidget(m_states);

    auto* loadingPage = new QWidget(m_states);
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    m_spinner = new core::BusySpinner(36, 3.5, core::colors::primaryBlue, loadingPage);
    loadingLayout->addStretch();
    loadingLayout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    loadingLayout->addStretch();
    m_states->addWidget(loadingPage);

    auto* page = new QWidget(m_states);
    auto* column = core::makeColumn(page, 8);
    m_states->addWidget(page);

    m_topBar = new QWidget(page);
    // A plain child widget does not paint its palette's window colour unless this is on; without
    // it the white set below would not show.
    m_topBar->setAutoFillBackground(true);
    QPalette white = m_topBar->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_topBar->setPalette(white);
    auto* topRow = core::makeRow(m_topBar, 8);
    topRow->setContentsMargins(12, 8, 12, 8);
    m_add = new core::KitButton(QString(), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("person")), m_topBar);
    topRow->addWidget(m_add);
    m_searchField = searchEdit(QString(), m_topBar);
    topRow->addWidget(m_searchField, 1);
    m_searchButton = new core::KitButton(QString(), core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("search")), m_topBar);
    topRow->addWidget(m_searchButton);
    column->addWidget(m_topBar);
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.onAdd)
            m_inputs.onAdd();
    });
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] { submitSearch(); });
    connect(m_searchButton, &QAbstractButton::clicked, this, [this] { submitSearch(); });

    m_banner = new QLabel(page);
    m_banner->setTextFormat(Qt::PlainText);
    m_banner->setWordWrap(true);
    column->addWidget(m_banner);

    auto* titleRow = new QWidget(page);
    auto* titleLayout = core::makeRow(titleRow, 10);
    titleLayout->setContentsMargins(4, 0, 4, 0);
    m_title = core::makeLabel(QString(), 16, 800, core::colors::headingInk, 1, titleRow);
    titleLayout->addWidget(m_title, 1);
    m_compactSearch = searchEdit(QStringLiteral("İsim, telefon veya VKN ara..."), titleRow);
    m_compactSearch->setFixedWidth(260);
    titleLayout->addWidget(m_compactSearch);
    titleLayout->addWidget(core::makeLabel(QStringLiteral("Göster:"), 13, 600, core::colors::slateText, 1, titleRow));
    m_pageSize = new QComboBox(titleRow);
    titleLayout->addWidget(m_pageSize);
    column->addWidget(titleRow);
    // textEdited fires for typing only, not for setText, so the two search fields can copy each
    // other without a loop. The main field is set before the parent is told: if the parent answers
    // at once with the same text, setInputs finds the field already holding it and leaves both
    // fields, and the cursor, alone.
    connect(m_compactSearch, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_searchField->setText(text);
        if (m_inputs.onSearchChanged)
            m_inputs.onSearchChanged(text);
    });
    // Typing in this field only mirrors the text; the parent hears of it from submitSearch, on
    // Enter or the search button.
    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString& text) { m_compactSearch->setText(text); });
    // activated fires for a choice by the user only, so the setCurrentIndex call in render does
    // not come back here.
    connect(m_pageSize, &QComboBox::activated, this, [this](int index) {
        const int size = m_pageSize->itemData(index).toInt();
        // Keeps m_rowsPerPage at 1 or more, which pageCount relies on when it divides by it. An
        // item without a number also reads as 0 and is ignored.
        if (size < 1)
            return;
        m_rowsPerPage = size;
        // The old index may lie past the last page of the new size: page index 3 of 100 rows at 25
        // does not exist at 50. Starting over at the first page keeps render's slice inside the
        // list.
        m_pageIndex = 0;
        render();
    });

    // A second stack inside the content page: 0 is the table, 1 the message for an empty list. The
    // title and search stay visible in both cases.
    m_body = new QStackedWidget(page);
    m_table = new QTableWidget(0, columnCount, m_body);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Selection and focus are off, but cellClicked is still emitted, and that is what opens the
    // detail of a row.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->verticalHeader()->hide();
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setMouseTracking(true);
    m_table->setShowGrid(false);
    m_table->setStyleSheet(QStringLiteral("QTableWidget { background: white; border: 1px solid #E2E8F0; }"
                                          "QTableWidget::item { border-bottom: 1px solid #EEF2F6; padding: 4px 8px; }"
                                          "QTableWidget::item:hover { background: #F1F6FC; }"
                                          "QHeaderView::section { background: #F5F9FD; color: #263238; font-weight: 700;"
                                          " border: none; border-bottom: 1px solid #E2E8F0; padding: 8px; }"));
    QHeaderView* header = m_table->horizontalHeader();
    // This call sets the mode of all sections, so the stretch of the name column has to come after
    // it. The name column then takes the width the others leave.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(60);
    header->resizeSection(orderColumn, 64);
    header->resizeSection(nameColumn, 240);
    header->resizeSection(totalColumn, 150);
    header->resizeSection(paidColumn, 140);
    header->resizeSection(remainingColumn, 150);
    header->resizeSection(actionColumn, 130);
    header->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
    m_body->addWidget(m_table);
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row, int) {
        // Turns the row on the page into a position in the filtered list: row 3 of page index 2 at
        // 25 per page is position 53.
        const int index = m_pageIndex * m_rowsPerPage + row;
        if (index >= 0 && index < m_filtered.size() && m_inputs.onDetail) {
            const AccountTableRow shown = filteredAt(index); // the handler may give the table new rows
            m_inputs.onDetail(shown);
        }
    });

    auto* emptyPage = new QWidget(m_body);
    auto* emptyLayout = new QVBoxLayout(emptyPage);
    m_empty = core::makeLabel(QString(), 15, 500, QColor(0x9E, 0x9E, 0x9E), 0, emptyPage);
    m_empty->setAlignment(Qt::AlignCenter);
    emptyLayout->addStretch();
    emptyLayout->addWidget(m_empty);
    emptyLayout->addStretch();
    m_body->addWidget(emptyPage);
    column->addWidget(m_body, 1);

    m_footer = new QWidget(page);
    auto* footerLayout = core::makeRow(m_footer, 6);
    footerLayout->setContentsMargins(4, 0, 4, 4);
    m_footerText = core::makeLabel(QString(), 13, 500, core::colors::slateText, 1, m_footer);
    footerLayout->addWidget(m_footerText, 1);
    m_previous = iconButton(QStringLiteral("chevron_right"), core::colors::darkInk, QStringLiteral("Önceki"), m_footer, true);
    footerLayout->addWidget(m_previous);
    m_pageText = core::makeLabel(QString(), 13, 700, core::colors::darkInk, 1, m_footer);
    footerLayout->addWidget(m_pageText);
    m_next = iconButton(QStringLiteral("chevron_right"), core::colors::darkInk, QStringLiteral("Sonraki"), m_footer);
    footerLayout->addWidget(m_next);
    column->addWidget(m_footer);
    connect(m_previous, &QAbstractButton::clicked, this, [this] { setPage(m_pageIndex - 1); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { setPage(m_pageIndex + 1); });

    // Has to come last, because it touches nearly every widget made above. With the default inputs
    // it fills the page sizes, sets the customer texts and, as no callbacks are given, hides the
    // top bar.
    setInputs({});
}

void PaginatedAccountTable::setInputs(PaginatedAccountTableInputs inputs)
{
    // Copied before the move below replaces m_inputs; the comparison further down needs the old
    // text.
    const QString previousSearch = m_inputs.searchText;
    // The screen gives the same rows back with every keystroke: a list still sharing the held one's data
    // holds the same rows (a change would have detached it), so their keys stay.
    if (inputs.rows.constData() != m_inputs.rows.constData() || inputs.rows.size() != m_inputs.rows.size())
        m_rowKeys.clear();
    m_inputs = std::move(inputs);
    // The fields are overwritten only when the parent's text has really changed. If the user has
    // typed "ali" without submitting and the parent sends new rows with its old search text, "ali"
    // stays in the field. The second test avoids a needless setText, which would move the cursor
    // to the end.
    if (m_inputs.searchText != previousSearch && m_inputs.searchText != m_searchField->text()) {
        m_searchField->setText(m_inputs.searchText);
        m_compactSearch->setText(m_inputs.searchText);
    }
    const KindTexts& texts = textsFor(m_inputs.kind);
    const bool searchable = bool(m_inputs.onSearchChanged);
    m_add->setVisible(bool(m_inputs.onAdd));
    m_searchField->setVisible(searchable);
    m_searchButton->setVisible(searchable);
    m_topBar->setVisible(m_inputs.onAdd || searchable);
    m_compactSearch->setVisible(searchable && !m_inputs.onAdd);
    // New inputs come with every keystroke of the parent's search; what depends on the kind alone is
    // set when the kind changes (a style sheet costs a restyle of the banner).
    if (m_textsKind != m_inputs.kind) {
        m_textsKind = m_inputs.kind;
        m_add->setText(texts.add);
        m_searchField->setPlaceholderText(texts.search);
        m_searchButton->setText(texts.search);
        m_banner->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; font-weight: 700; font-size: 14px; "
                                               "border-radius: 8px; padding: 10px 14px; }")
                                    .arg(texts.bannerInk.name(), texts.bannerFill.name()));
        m_table->setHorizontalHeaderLabels({ QStringLiteral("Sıra"), texts.nameColumn, texts.totalColumn,
            QStringLiteral("Yapılan Ödeme"), texts.remainingColumn, QStringLiteral("İşlem") });
    }

    if (m_pageSize->count() != m_inputs.pageSizes.size()) {
        m_pageSize->clear();
        for (int size : m_inputs.pageSizes)
            m_pageSize->addItem(QString::number(size), size);
    }
    // Must run before the page check, since pageCount reads the filtered list. With 60 rows at 25
    // and page index 2, a search that leaves 30 rows gives two pages, and the index drops to 1.
    refilter();
    if (m_pageIndex >= pageCount())
        m_pageIndex = std::clamp(pageCount() - 1, 0, 9999);
    render();
}

// Rounds up: 51 rows at 25 give (51 + 24) / 25 = 3 pages, 50 rows give 2. An empty list counts as
// one page, which keeps the upper bound in setPage from falling below 0.
int PaginatedAccountTable::pageCount() const
{
    if (m_filtered.isEmpty())
        return 1;
    return int((m_filtered.size() + m_rowsPerPage - 1) / m_rowsPerPage);
}

// Rebuilds m_filtered and m_totalOpen from the current inputs. The indexes point into
// m_inputs.rows, so this has to run after every change of the rows or the search text and before
// anything calls filteredAt.
void PaginatedAccountTable::refilter()
{
    const QString query = core::turkishLower(m_inputs.searchText.trimmed());
    // A const view: the rows are shared with the screen, and a detach would copy them all.
    const QList<AccountTableRow>& rows = m_inputs.rows;
    const qsizetype rowCount = rows.size();
    // Rows read from the database carry their key; keys are made here only when some row came without.
    if (m_rowKeys.size() != rowCount) {
        m_rowKeys.clear();
        // One row without a key is enough to have keys made for all of them, so that the loop
        // below reads from a single source. When every row has its own, m_rowKeys stays empty.
        const bool keyed = std::all_of(rows.cbegin(), rows.cend(), [](const AccountTableRow& row) { return !row.searchKey.isEmpty(); });
        if (!keyed) {
            m_rowKeys.reserve(rowCount);
            for (const AccountTableRow& row : rows)
                m_rowKeys.append(accountRowSearchKey(row));
        }
    }
    // The sizes match only when keys were made here or kept from an earlier call; otherwise each
    // row's own key is searched.
    const bool ownKeys = m_rowKeys.size() == rowCount;
    m_filtered.clear();
    m_filtered.reserve(query.isEmpty() ? rowCount : 0);
    m_totalOpen = 0;
    for (qsizetype i = 0; i < rowCount; ++i) {
        const AccountTableRow& row = rows.at(i);
        // A plain substring match on the key, so a few digits from the middle of a phone number
        // find the row. An empty query takes all rows, in the parent's order.
        if (query.isEmpty() || (ownKeys ? m_rowKeys.at(i) : row.searchKey).contains(query)) {
            m_filtered.append(i);
            // Summed over every match and not just the page shown, so the banner's total follows
            // the search and stays the same while paging.
            m_totalOpen += remainingFigure(row, m_inputs.kind);
        }
    }
}

void PaginatedAccountTable::setPage(int index)
{
    // Requests past either end stop at the first or last page, and a request that leaves the page
    // as it is costs no redraw.
    const int clamped = std::clamp(index, 0, pageCount() - 1);
    if (clamped == m_pageIndex)
        return;
    m_pageIndex = clamped;
    render();
}

void PaginatedAccountTable::submitSearch()
{
    // Set before the parent is called, because the parent may call setInputs from within the
    // callback, and that already draws a page.
    m_pageIndex = 0;
    if (m_inputs.onSearchChanged)
        m_inputs.onSearchChanged(m_searchField->text());
    // Shows the first page also when there is no callback or the parent does not answer with new
    // inputs.
    render();
}

// Draws the state left by setInputs, setPage or submitSearch and does not filter. It expects
// m_pageIndex to be below pageCount; a larger index would make the number of rows computed here
// negative.
void PaginatedAccountTable::render()
{
    if (m_inputs.loading) {
        m_states->setCurrentIndex(0);
        prepareRowsWhileLoading();
        return;
    }
    m_states->setCurrentIndex(1);
    const KindTexts& texts = textsFor(m_inputs.kind);
    m_banner->setVisible(m_inputs.showAmounts);
    m_banner->setText(texts.bannerPrefix + formatGroupedAmount(m_totalOpen));
    m_title->setText(texts.titlePrefix + QString::number(m_inputs.rows.size()) + texts.titleSuffix);
    m_pageSize->setCurrentIndex(std::max(0, m_pageSize->findData(m_rowsPerPage)));

    if (m_filtered.isEmpty()) {
        // Tells an account list that is empty from one in which the search matches nothing.
        m_empty->setText(m_inputs.rows.isEmpty() ? texts.noRows : texts.noMatch);
        m_body->setCurrentIndex(1);
        m_footer->hide();
        m_table->setRowCount(0);
        return;
    }
    m_body->setCurrentIndex(0);
    const int start = m_pageIndex * m_rowsPerPage;
    // The last page may be short. With 60 matches at 25 and page index 2, start is 50, count is
    // min(25, 10) = 10, and the footer names rows 51 to 60.
    const int count = int(std::min<qsizetype>(m_rowsPerPage, m_filtered.size() - start));
    const int first = start + 1;
    const int last = std::clamp(start + count, 0, int(m_filtered.size()));

    // The page's cells are updated in place: items and row buttons are made once per row of the page
    // and keep serving whichever account the row shows, so a keystroke costs texts, not widgets.
    m_table->setUpdatesEnabled(false);
    // Comes before the loop, which only makes action cells that are missing: cells with an
    // outdated set of buttons have to be gone by then.
    followActionSet();
    // Shrinking drops the items and buttons of the surplus rows; growing adds bare rows, which the
    // loop fills.
    m_table->setRowCount(count);
    const QString dash = QStringLiteral("—");
    QFont bold = m_table->font();
    bold.setBold(true);
    QFont extraBold = m_table->font();
    extraBold.setWeight(QFont::ExtraBold);
    // Makes an item the first time a cell is used and returns the same one afterwards. The table
    // owns it once it is set.
    const auto itemAt = [this](int row, int column) {
        QTableWidgetItem* item = m_table->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            m_table->setItem(row, column, item);
        }
        return item;
    };
    for (int i = 0; i < count; ++i) {
        const AccountTableRow& row = filteredAt(start + i);
        QTableWidgetItem* order = itemAt(i, orderColumn);
        order->setText(QString::number(first + i));
        order->setForeground(kRowGrey);
        QTableWidgetItem* name = itemAt(i, nameColumn);
        name->setText(row.name);
        name->setFont(bold);
        name->setForeground(kNameBlue);
        const double open = remainingFigure(row, m_inputs.kind);
        const auto amountItem = [&](int column, const QString& text) {
            QTableWidgetItem* item = itemAt(i, column);
            item->setText(m_inputs.showAmounts ? text : dash);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            return item;
        };
        amountItem(totalColumn, formatGroupedAmount(row.remaining));
        amountItem(paidColumn, formatGroupedAmount(0));
        QTableWidgetItem* remaining = amountItem(remainingColumn, formatGroupedAmount(open));
        remaining->setFont(extraBold);
        // Items are reused for other accounts, so the colour must be cleared as well as set.
        // Otherwise a row with nothing open would keep the red of the account shown there before.
        if (open > 0.009)
            remaining->setForeground(kOpenRed);
        else
            remaining->setData(Qt::ForegroundRole, QVariant());
        // An existing button cell is kept, whichever account the row now shows, because its
        // buttons look the account up when clicked.
        if (!m_table->cellWidget(i, actionColumn))
            m_table->setCellWidget(i, actionColumn, makeRowActions(i));
    }
    m_table->setUpdatesEnabled(true);

    m_footer->show();
    m_footerText->setText(QStringLiteral("%1 kayıttan %2 ile %3 arasındakiler").arg(m_filtered.size()).arg(first).arg(last));
    m_pageText->setText(QStringLiteral("%1 / %2").arg(m_pageIndex + 1).arg(pageCount()));
    m_previous->setEnabled(m_pageIndex >= 1);
    m_next->setEnabled(m_pageIndex < pageCount() - 1);
}

// Removes all action cells when the edit or delete callback has appeared or gone; render and
// prepareSomeRows then make them anew. It must run before makeRowActions, which reads m_actionSet.
// The detail button is not part of the set, as each cell has one.
void PaginatedAccountTable::followActionSet()
{
    const ActionSet actions { bool(m_inputs.onEdit), bool(m_inputs.onDelete) };
    if (actions == m_actionSet)
        return;
    for (int i = 0; i < m_table->rowCount(); ++i)
        m_table->removeCellWidget(i, actionColumn);
    m_actionSet = actions;
}

void PaginatedAccountTable::prepareRowsWhileLoading()
{
    // render may run many times while loading; the flag keeps one timer pending at most.
    if (m_preparing)
        return;
    m_preparing = true;
    // With this object as the context, the call is dropped if the table is destroyed first.
    QTimer::singleShot(0, this, [this] { prepareSomeRows(); });
}

// While the rows load, the buttons of a page's rows are made and polished a few per turn of the
// event loop: the loaded page then costs texts, not widgets, and no turn holds the UI thread long.
void PaginatedAccountTable::prepareSomeRows()
{
    // Cleared before anything else, or the call at the end that asks for another turn would return
    // without effect.
    m_preparing = false;
    // Loading may have ended between the timer's start and this turn; render then makes whatever
    // cells are still missing.
    if (!m_inputs.loading)
        return;
    constexpr int kRowsPerTurn = 4;
    followActionSet();
    // Only grows the table. Rows beyond the accounts that arrive are cut off by setRowCount in
    // render.
    if (m_table->rowCount() < m_rowsPerPage)
        m_table->setRowCount(m_rowsPerPage);
    int made = 0;
    for (int i = 0; i < m_table->rowCount() && made < kRowsPerTurn; ++i) {
        if (m_table->cellWidget(i, actionColumn))
            continue;
        QWidget* actions = makeRowActions(i);
        m_table->setCellWidget(i, actionColumn, actions);
        // Applies the style now instead of when the cell is first shown, which moves that cost
        // into the loading time.
        actions->ensurePolished();
        ++made;
    }
    // A full batch means more rows may be waiting. For 25 rows, six turns make 4 each and the
    // seventh makes 1 and stops; a multiple of 4 takes one more turn that finds nothing to do.
    if (made == kRowsPerTurn)
        prepareRowsWhileLoading();
}

// Copies the matches of all pages, in the parent's order.
QList<AccountTableRow> PaginatedAccountTable::filteredRows() const
{
    QList<AccountTableRow> rows;
    rows.reserve(m_filtered.size());
    for (qsizetype index : m_filtered)
        rows.append(m_inputs.rows.at(index));
    return rows;
}

// Returns a pointer into m_inputs.rows, good only until the inputs change. The check against
// m_filtered matters because the table can have more rows than there are accounts while cells are
// being prepared. The cast makes the multiplication run in qsizetype.
const AccountTableRow* PaginatedAccountTable::rowShownAt(int pageRow) const
{
    const qsizetype index = qsizetype(m_pageIndex) * m_rowsPerPage + pageRow;
    return pageRow >= 0 && pageRow < m_table->rowCount() && index < m_filtered.size() ? &filteredAt(index) : nullptr;
}

// The row number is captured for the life of the cell. That works because rows are added and
// removed only at the end of the table; sorting the table or inserting rows in the middle would
// make the buttons act on the wrong account.
QWidget* PaginatedAccountTable::makeRowActions(int pageRow)
{
    auto* actions = new QWidget(m_table);
    auto* actionRow = core::makeRow(actions, 0);
    actionRow->setContentsMargins(4, 0, 4, 0);
    // Each button acts on the account its row shows when it is clicked, as a copy: the action may
    // change the rows.
    const auto act = [this, pageRow](std::function<void(const AccountTableRow&)> PaginatedAccountTableInputs::*action) {
        const AccountTableRow* shown = rowShownAt(pageRow);
        if (!shown || !(m_inputs.*action))
            return;
        const AccountTableRow copy = *shown;
        (m_inputs.*action)(copy);
    };
    auto* detail = iconButton(QStringLiteral("receipt"), kNameBlue, QStringLiteral("Detay"), actions);
    // The object names are what detailButton, editButton and deleteButton search for; a change
    // here has to be made there too.
    detail->setObjectName(QStringLiteral("cariRowDetail"));
    connect(detail, &QAbstractButton::clicked, this, [act] { act(&PaginatedAccountTableInputs::onDetail); });
    actionRow->addWidget(detail);
    if (m_actionSet.edit) {
        auto* edit = iconButton(QStringLiteral("edit"), kNameBlue, QStringLiteral("Düzenle"), actions);
        edit->setObjectName(QStringLiteral("cariRowEdit"));
        connect(edit, &QAbstractButton::clicked, this, [act] { act(&PaginatedAccountTableInputs::onEdit); });
        actionRow->addWidget(edit);
    }
    if (m_actionSet.remove) {
        auto* remove = iconButton(QStringLiteral("delete"), kOpenRed, QStringLiteral("Sil"), actions);
        remove->setObjectName(QStringLiteral("cariRowDelete"));
        connect(remove, &QAbstractButton::clicked, this, [act] { act(&PaginatedAccountTableInputs::onDelete); });
        actionRow->addWidget(remove);
    }
    actionRow->addStretch();
    return actions;
}

// Gives null when the row has no action cell yet, for example before the preparation while loading
// has reached it.
QToolButton* PaginatedAccountTable::detailButton(int pageRow) const
{
    QWidget* cell = m_table->cellWidget(pageRow, actionColumn);
    return cell ? cell->findChild<QToolButton*>(QStringLiteral("cariRowDetail")) : nullptr;
}

QToolButton* PaginatedAccountTable::editButton(int pageRow) const
{
    QWidget* cell = m_table->cellWidget(pageRow, actionColumn);
    return cell ? cell->findChild<QToolButton*>(QStringLiteral("cariRowEdit")) : nullptr;
}

QToolButton* PaginatedAccountTable::deleteButton(int pageRow) const
{
    QWidget* cell = m_table->cellWidget(pageRow, actionColumn);
    return cell ? cell->findChild<QToolButton*>(QStringLiteral("cariRowDelete")) : nullptr;
}

} // namespace tarvo::accounts::ui
