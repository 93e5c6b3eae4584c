/*
 * Shows the desktop franchise panel and writes its figures to workbooks. load() fetches a
 * BranchPanelFigures into m_figures, and redraw() throws the old body away and builds a new one
 * from that member. The header buttons live outside the body and follow m_loading and m_exporting
 * through updateButtons(). New transfers and approvals run in shared helpers and end in another
 * load(). exportExcel() works on a copy of the figures and writes up to three files one after the
 * other. These operations are coroutines that can outlast the panel, so each holds a QPointer to
 * it and checks that before touching a member after a wait.
 */
#include "branches/ui/franchise_panel.h"

#include "branches/branch_network.h"
#include "branches/branch_service.h"
#include "branches/ui/branch_dialogs.h"
#include "branches/ui/branch_widgets.h"
#include "branches/ui/franchise_actions.h"
#include "catalog/stock_quantity.h"
#include "core/date_time_text.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_button.h"
#include "core/ui/export_notice.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/page_header.h"
#include "core/ui/pull_to_refresh.h"
#include "platform/log.h"
#include "reports/xlsx_file.h"

#include <QCoroFuture>
#include <QPointer>
#include <QScrollArea>
#include <QtConcurrent>

namespace tarvo::branches::ui {

namespace {

// These two limits apply to the screen alone; franchiseWorkbookRows() goes through the full lists.
constexpr int kShownTopProducts = 10;
constexpr int kShownTransfers = 20;

// Gives an amount with two decimals, so 12.5 becomes "12.50". A value that does not parse gives a
// plain "0", which is how it can be told from a real zero, "0.00".
QString amountText(const QVariant& value)
{
    const std::optional<double> number = core::tryParseDoubleLoose(value);
    return number ? QString::number(*number, 'f', 2) : QStringLiteral("0");
}

QString textOrEmpty(const QVariant& value) { return value.isNull() || !value.isValid() ? QString() : value.toString(); }

QString onlineText(bool online) { return online ? QStringLiteral("Çevrimiçi") : QStringLiteral("Çevrimdışı"); }

// Keeps a quantity as a number in the workbook cell rather than as text; what does not parse
// becomes 0.
QVariant numberOrZero(const QVariant& value)
{
    const std::optional<qint64> number = core::tryParseIntLoose(value);
    return number ? QVariant(*number) : QVariant(qint64(0));
}

// The caller gets two things back: the section, which it must place in its own layout, and through
// lines the column inside the card, to which the rows are added. The title stands above the card,
// not in it.
QWidget* sectionCard(const QString& title, QWidget* parent, QVBoxLayout*& lines)
{
    auto* section = new QWidget(parent);
    auto* column = core::makeColumn(section, 8);
    column->addWidget(core::makeLabel(title, 16, 700, core::colors::headingInk, 0, section));
    auto* card = new core::DecoratedBox(core::softCardDecoration(), section);
    lines = core::makeColumn(card, 8);
    lines->setContentsMargins(16, 14, 16, 14);
    column->addWidget(card);
    return section;
}

// The object name is what sectionTexts() searches by, so a line made without it would be missing
// from that list.
core::KitLabel* lineLabel(const QString& text, QWidget* parent, int weight = 400)
{
    auto* label = core::makeLabel(text, 14, weight, core::colors::darkInk, 2, parent);
    label->setObjectName(QStringLiteral("panelLine"));
    return label;
}

// The result of a workbook write off the UI thread: the error text, none when it was written.
using WriteError = std::optional<QString>;

// Runs on a worker thread and works on its arguments alone. Exceptions are turned into a returned
// text here, so the coroutine waiting for the result has one value to test and needs no try block
// of its own.
WriteError saveBeside(const QStringList& headers, const QString& path, const QList<QVariantList>& rows, const QString& sheet)
{
    try {
        reports::saveXlsxFile(headers, path, rows, sheet);
        return std::nullopt;
    } catch (const reports::XlsxSaveError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

// Names a file next to one already written: "x/ozet.xlsx" with "_urunler.xlsx" gives
// "x/ozet_urunler.xlsx". The ending is matched in lower case; a path without it is kept whole and
// the suffix is put after it.
QString besidePath(const QString& written, const QString& suffix)
{
    QString path = written;
    if (path.endsWith(QLatin1String(".xlsx")))
        path.chop(5);
    return path + suffix;
}

} // namespace

FranchiseWorkbooks franchiseWorkbookRows(const BranchPanelFigures& figures, const BranchService& branches)
{
    FranchiseWorkbooks books;
    for (const QVariantMap& row : figures.revenueRows) {
        const QString name = textOrEmpty(row.value(QStringLiteral("branch_name")));
        const QString amount = amountText(row.value(QStringLiteral("revenue")));
        // A row whose branch id does not parse is looked up under 0. A branch found here takes its
        // state and time from its register; one that is not found is marked "Yerel" and has no
        // time.
        const auto fromRegister = figures.registerFigures.constFind(core::tryParseIntLoose(row.value(QStringLiteral("branch_id"))).value_or(0));
        if (fromRegister == figures.registerFigures.cend())
            books.summary.append({ name, amount, QStringLiteral("Yerel"), QString() });
        else
            books.summary.append({ name, amount, onlineText(fromRegister->online), fromRegister->asOf.toLocalTime().toString(Qt::ISODate) });
    }
    for (const BranchNetworkRow& row : figures.networkRows) {
        // The code is trimmed and upper-cased before the lookup, so " kasa1 " is searched as
        // "KASA1" and localRegisterCodes has to hold its codes in that form. Without the skip, a
        // register already counted through its branch would appear a second time.
        if (figures.localRegisterCodes.contains(row.primaryDeviceId.trimmed().toUpper()))
            continue;
        books.summary.append({ row.name + QStringLiteral(" (") + row.primaryDeviceId + QStringLiteral(")"),
            QString::number(row.todayRevenue, 'f', 2), onlineText(row.online),
            row.lastBackupAt ? row.lastBackupAt->toLocalTime().toString(Qt::ISODate) : QString() });
    }
    // The summary gets at least this one row, so its file has content even without figures. The
    // other two lists may stay empty, which exportExcel() takes as a reason to write no file.
    if (books.summary.isEmpty())
        books.summary.append({ QStringLiteral("Veri yok"), QStringLiteral("0"), QString(), QString() });
    for (const QVariantMap& row : figures.topProducts)
        books.topProducts.append({ textOrEmpty(row.value(QStringLiteral("product_name"))), numberOrZero(row.value(QStringLiteral("qty"))),
            amountText(row.value(QStringLiteral("revenue"))) });
    for (const QVariantMap& row : figures.transfers) {
        // An unreadable product id leaves the cell blank instead of writing a 0 that could be
        // taken for a real id.
        const QVariant product = row.value(QStringLiteral("product_id"));
        books.transfers.append({ branches.branchNameFor(core::parseIntLoose(row.value(QStringLiteral("from_branch_id")))),
            branches.branchNameFor(core::parseIntLoose(row.value(QStringLiteral("to_branch_id")))),
            core::tryParseIntLoose(product) ? QVariant(core::parseIntLoose(product)) : QVariant(QString()),
            catalog::stockValue(catalog::readStockValue(row.value(QStringLiteral("quantity")))),
            textOrEmpty(row.value(QStringLiteral("status"))) });
    }
    return books;
}

FranchisePanel::FranchisePanel(BranchScreenServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("franchisePanel"));
    auto* root = core::makeColumn(this);
    m_back = new core::KitButton(QStringLiteral("Geri"), core::KitButtonStyle::text(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("arrow_back")));
    // The panel does not leave by itself; it emits backRequested and its owner decides where to
    // go.
    connect(m_back, &QAbstractButton::clicked, this, &FranchisePanel::backRequested);
    m_excel = new core::KitButton(QStringLiteral("Excel"), core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("download")));
    connect(m_excel, &QAbstractButton::clicked, this, [this] { exportExcel(); });
    m_transfer = new core::KitButton(QStringLiteral("Transfer"), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("swap_horiz")));
    connect(m_transfer, &QAbstractButton::clicked, this, [this] { newTransfer(); });

    core::PageHeader::Fields header;
    header.title = QStringLiteral("Franchise Paneli");
    header.subtitle = QStringLiteral("Şube karşılaştırma, en çok satanlar ve stok transferleri");
    header.icon = core::KitIcon::named(QStringLiteral("apartment"));
    header.accent = QColor(0x15, 0x65, 0xC0);
    header.actions = { m_excel, m_transfer };
    header.leading = m_back;
    root->addWidget(new core::PageHeader(std::move(header), this));

    auto* bodyHost = new QWidget(this);
    m_bodyLayout = core::makeColumn(bodyHost);
    root->addWidget(bodyHost, 1);
    // m_loading starts as true, so this first drawing is the spinner. load() then runs up to its
    // first wait inside the constructor, and the task it returns can be dropped because a QCoro
    // task goes on without its handle. The header buttons and m_bodyLayout must exist before both
    // calls.
    redraw();
    load();
}

QCoro::Task<> FranchisePanel::load()
{
    // The panel may be destroyed while the figures are fetched. The QPointer is then null and the
    // coroutine ends without touching a member.
    QPointer<FranchisePanel> self(this);
    FranchiseOperations* franchise = m_services.franchise;
    if (!franchise)
        co_return;
    m_loading = true;
    redraw();
    auto loading = figuresOrEmpty(franchise->loadDesktopFranchisePanel());
    // The result goes into a local first and reaches m_figures after the check below, since the
    // member is gone if the panel is.
    const BranchPanelFigures figures = co_await loading;
    if (!self)
        co_return;
    m_figures = figures;
    m_loading = false;
    redraw();
}

// Brings the header buttons in line with the two flags and can be called any number of times.
// Excel is off during a load and during an export; Transfer is off during a load only.
void FranchisePanel::updateButtons()
{
    m_excel->setEnabled(!m_loading && !m_exporting);
    m_transfer->setEnabled(!m_loading);
    // The spinner pointer also records whether the spinner is in place, so a redraw in the middle
    // of an export does not add a second one.
    if (m_exporting && !m_excelSpinner) {
        m_excelSpinner = new core::BusySpinner(16, 2, core::colors::primaryBlue);
        m_excel->setContentWidget(m_excelSpinner);
    } else if (!m_exporting && m_excelSpinner) {
        // The button lets go of the spinner before it is deleted; the pointer is cleared so that
        // the next export makes a new one.
        m_excel->setContentWidget(nullptr);
        delete m_excelSpinner;
        m_excelSpinner = nullptr;
    }
}

// Rebuilds the whole body from m_figures. The approve buttons are descendants of m_body, so their
// list is emptied before the delete; otherwise approveButtons() would hand out pointers to deleted
// widgets.
void FranchisePanel::redraw()
{
    m_approveButtons.clear();
    delete m_body;
    m_body = nullptr;
    if (m_loading) {
        m_body = core::centredSpinner(this);
        m_bodyLayout->addWidget(m_body, 1);
        // This branch returns early and so needs its own call; without it the buttons would stay
        // enabled while the spinner shows.
        updateButtons();
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new core::PullToRefresh(scroll, [this] { load(); });
    auto* page = new QWidget;
    auto* column = core::makeColumn(page, 18);
    column->setContentsMargins(24, 16, 24, 24);
    BranchService* branches = m_services.branches;

    QVBoxLayout* lines = nullptr;
    column->addWidget(sectionCard(QStringLiteral("Bugün — Şube Cirosu"), page, lines));
    if (m_figures.revenueRows.isEmpty())
        lines->addWidget(lineLabel(QStringLiteral("Veri yok"), page));
    // Read once before the loop, so the notes of one drawing are all measured against the same
    // day. Without the franchise service it is a null date.
    const QDate today = m_services.franchise ? m_services.franchise->today().first.date() : QDate();
    for (const QVariantMap& row : std::as_const(m_figures.revenueRows)) {
        auto* line = core::makeRow(12);
        auto* texts = core::makeColumn(2);
        texts->addWidget(lineLabel(textOrEmpty(row.value(QStringLiteral("branch_name"))), page));
        const auto fromRegister = m_figures.registerFigures.constFind(core::tryParseIntLoose(row.value(QStringLiteral("branch_id"))).value_or(0));
        // Only a figure that came from a branch's own register gets a note under the name, in the
        // warning colour when that register is offline.
        if (fromRegister != m_figures.registerFigures.cend()) {
            auto* note = core::makeLabel(registerFigureNote(*fromRegister, today), 12, 500,
                fromRegister->online ? core::colors::slateText : core::colors::warning, 2, page);
            note->setObjectName(QStringLiteral("panelLine"));
            texts->addWidget(note);
        }
        line->addLayout(texts, 1);
        // An unreadable revenue is shown as "0.00 ₺" here, while the product lines below use
        // amountText() and show "0 ₺".
        const double revenue = core::tryParseDoubleLoose(row.value(QStringLiteral("revenue"))).value_or(0);
        line->addWidget(lineLabel(QString::number(revenue, 'f', 2) + QStringLiteral(" ₺"), page, 700));
        lines->addLayout(line);
    }

    column->addWidget(sectionCard(QStringLiteral("En Çok Satan Ürünler (tüm şubeler)"), page, lines));
    if (m_figures.topProducts.isEmpty())
        lines->addWidget(lineLabel(QStringLiteral("Veri yok"), page));
    for (const QVariantMap& row : m_figures.topProducts.mid(0, kShownTopProducts)) {
        auto* line = core::makeRow(12);
        line->addWidget(lineLabel(textOrEmpty(row.value(QStringLiteral("product_name"))), page), 1);
        line->addWidget(lineLabel(QStringLiteral("Adet: ") + QString::number(core::parseIntLoose(row.value(QStringLiteral("qty")))), page));
        line->addWidget(lineLabel(amountText(row.value(QStringLiteral("revenue"))) + QStringLiteral(" ₺"), page, 700));
        lines->addLayout(line);
    }

    column->addWidget(sectionCard(QStringLiteral("Stok Transferleri"), page, lines));
    if (m_figures.transfers.isEmpty())
        lines->addWidget(lineLabel(QStringLiteral("Transfer yok"), page));
    for (const QVariantMap& row : m_figures.transfers.mid(0, kShownTransfers)) {
        const qint64 from = core::parseIntLoose(row.value(QStringLiteral("from_branch_id")));
        const qint64 to = core::parseIntLoose(row.value(QStringLiteral("to_branch_id")));
        const QString status = textOrEmpty(row.value(QStringLiteral("status")));
        auto* line = core::makeRow(12);
        auto* texts = core::makeColumn(2);
        // Without the branch service the ids stand in for the names, for example "#3 → #7".
        const QString fromName = branches ? branches->branchNameFor(from) : QStringLiteral("#") + QString::number(from);
        const QString toName = branches ? branches->branchNameFor(to) : QStringLiteral("#") + QString::number(to);
        texts->addWidget(lineLabel(fromName + QStringLiteral(" → ") + toName, page, 600));
        texts->addWidget(lineLabel(QStringLiteral("Ürün #") + textOrEmpty(row.value(QStringLiteral("product_id"))) + QStringLiteral(" · ")
                + transferQuantityText(row) + QStringLiteral(" · ") + status,
            page));
        if (row.value(QString::fromLatin1(kRelayWaitingKey)).toBool()) {
            auto* waiting = core::makeLabel(
                QStringLiteral("Şubenin kasasına gönderilmeyi bekliyor; bağlantı olunca gönderilir."), 12, 500, core::colors::warning, 2, page);
            waiting->setObjectName(QStringLiteral("panelLine"));
            texts->addWidget(waiting);
        }
        line->addLayout(texts, 1);
        // The button is offered for transfers still pending; others show their status as text
        // only.
        if (status == QLatin1String("pending")) {
            auto* approveButton = new core::KitButton(QStringLiteral("Onayla"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, page);
            // The id is copied into the click handler because row refers to an element of a
            // temporary list that is gone when the loop ends, long before a click.
            const qint64 id = core::parseIntLoose(row.value(QStringLiteral("id")));
            connect(approveButton, &QAbstractButton::clicked, this, [this, id] { approve(id); });
            line->addWidget(approveButton, 0, Qt::AlignVCenter);
            m_approveButtons.append(approveButton);
        }
        lines->addLayout(line);
    }
    column->addStretch(1);
    // The scroll area takes ownership of the page, which was made without a parent; deleting
    // m_body later removes the page and its lines too.
    scroll->setWidget(page);
    m_body = scroll;
    m_bodyLayout->addWidget(m_body, 1);
    updateButtons();
}

// Collects labels by object name, so the section titles, which do not carry that name, are left
// out. Returns an empty list when there is no body.
QStringList FranchisePanel::sectionTexts() const
{
    QStringList texts;
    if (m_body)
        for (const core::KitLabel* label : m_body->findChildren<core::KitLabel*>(QStringLiteral("panelLine")))
            texts.append(label->text());
    return texts;
}

QList<core::KitButton*> FranchisePanel::approveButtons() const { return m_approveButtons; }

// Asks the network for fresh rows, merges them into a copy of the shown figures and writes the
// summary, then the products, then the transfers. The first failure stops the chain, and files
// written before it stay where they are. The figures on screen are not changed.
QCoro::Task<> FranchisePanel::exportExcel()
{
    QPointer<FranchisePanel> self(this);
    BranchNetwork* network = m_services.network;
    FranchiseOperations* franchise = m_services.franchise;
    BranchService* branches = m_services.branches;
    // No export starts during a load, when m_figures is about to be replaced, nor during another
    // export. These three service pointers are used again after waits, so the services must
    // outlive the operation, even if the panel does not.
    if (!network || !franchise || !branches || m_loading || m_exporting)
        co_return;
    m_exporting = true;
    updateButtons();
    // Copied before the first wait: a reload may replace m_figures meanwhile, and the panel itself
    // may be gone.
    const BranchPanelFigures figures = m_figures;
    const core::ExportPlatform platform = m_services.exportPlatform;
    auto fetching = network->fetchBranchNetwork();
    BranchNetworkResult fetched = co_await fetching;
    auto taking = franchise->withBranchNetwork(figures, std::move(fetched));
    const BranchPanelFigures current = co_await taking;
    // The rows are taken now; the files are written whatever happens to the panel meanwhile.
    const FranchiseWorkbooks books = franchiseWorkbookRows(current, *branches);
    const QString fileName = QStringLiteral("franchise_ozet_") + core::fileStamp(franchise->today().first.date());
    std::optional<QString> failure;
    QString written;
    // Both the call and the wait are inside the try, so an error thrown at once and one carried by
    // the future both end as text in failure.
    try {
        QFuture<core::ExcelExportResult> writing = core::writeExcelTable(platform,
            { QStringLiteral("Şube"), QStringLiteral("Ciro (₺)"), QStringLiteral("Durum"), QStringLiteral("Son Yedek") }, fileName,
            books.summary, QStringLiteral("Sube_Ciro"));
        const core::ExcelExportResult result = co_await writing;
        written = result.path;
    } catch (const core::ExcelExportError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // The other files take their names from the path the summary was written to, so the summary
    // has to come first and must have succeeded.
    if (!failure && !books.topProducts.isEmpty()) {
        // The path and rows are copied into the lambda, so the worker thread shares no data with
        // the coroutine or the panel.
        QFuture<WriteError> saving = QtConcurrent::run([path = besidePath(written, QStringLiteral("_urunler.xlsx")), rows = books.topProducts] {
            return saveBeside({ QStringLiteral("Ürün"), QStringLiteral("Adet"), QStringLiteral("Ciro (₺)") }, path, rows,
                QStringLiteral("Top_Urunler"));
        });
        // An empty result means written and lets the next file go ahead; a text skips the
        // transfers file.
        failure = co_await saving;
    }
    if (!failure && !books.transfers.isEmpty()) {
        QFuture<WriteError> saving = QtConcurrent::run([path = besidePath(written, QStringLiteral("_transfer.xlsx")), rows = books.transfers] {
            return saveBeside({ QStringLiteral("Kaynak"), QStringLiteral("Hedef"), QStringLiteral("Ürün ID"), QStringLiteral("Miktar"),
                                  QStringLiteral("Durum") },
                path, rows, QStringLiteral("Transferler"));
        });
        failure = co_await saving;
    }
    // Up to here only locals were used, which is what lets the files be finished without the
    // panel. From here on members are needed.
    if (!self)
        co_return;
    if (failure)
        showBranchMessage(this, QStringLiteral("Excel aktarımı başarısız: ") + *failure, BranchMessageTone::failure);
    else
        core::showExportSaved(this, QStringLiteral("Franchise özeti"), written, platform.opener);
    // Success and failure both pass through here, so the Excel button comes back after either.
    m_exporting = false;
    updateButtons();
}

// The outcome of the helper is not looked at: the panel reloads even when the dialog led to no
// transfer.
QCoro::Task<> FranchisePanel::newTransfer()
{
    QPointer<FranchisePanel> self(this);
    if (m_loading)
        co_return;
    auto creating = askAndCreateTransfer(this, m_services, { QStringLiteral("Transfer için en az 2 şube gerekli."), std::nullopt });
    co_await creating;
    if (!self)
        co_return;
    auto reloading = load();
    co_await reloading;
}

// Reloads after a refused approval as well as a successful one, so the line is drawn again from
// freshly loaded data.
QCoro::Task<> FranchisePanel::approve(qint64 transferId)
{
    QPointer<FranchisePanel> self(this);
    auto approving = approveTransfer(this, m_services, transferId, QStringLiteral("Transfer tamamlandı."), QStringLiteral("Transfer tamamlanamadı."));
    co_await approving;
    if (!self)
        co_return;
    auto reloading = load();
    co_await reloading;
}

} // namespace tarvo::branches::ui
