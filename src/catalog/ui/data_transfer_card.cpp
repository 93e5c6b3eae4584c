/*
 * Builds a card with import and export buttons for products and cari accounts, and runs each click
 * as a coroutine against the transfer service. One busy flag covers both directions: while it is
 * set, the four buttons are disabled and a new run returns at once. An import also shares a
 * progress object with the service; a timer polls it to refresh the busy row, and the cancel
 * button acts through it. After an await, each flow checks that the card still exists before
 * touching it. Outcomes appear as snack bars, an export notice or a dialog with the import
 * warnings.
 */
#include "catalog/ui/data_transfer_card.h"

#include "catalog/data_transfer_service.h"
#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/export_notice.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"

#include <QGridLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tarvo::catalog::ui {

namespace {

constexpr int kProgressRefreshMs = 200;
const QColor kTableInk(0x45, 0x5A, 0x64);

// Inserts a dot between groups of three digits, from the right, so an insert never shifts a
// position still to be visited. For 1234567 the dots go in at 4 and then at 1, giving 1.234.567.
QString groupedCount(qint64 count)
{
    QString digits = QString::number(count);
    // Stopping before index 0 keeps a dot from leading the number: 123456 gets one at 3 and
    // nothing more, and 999 stays as it is.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char('.'));
    return digits;
}

// One column table of a layout: "Sütun" / "Başlık" and a row per column letter.
QWidget* columnTable(const QString& title, const QStringList& headers, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = core::makeColumn(box, 6);
    column->addWidget(core::makeLabel(title, 13, 700, core::colors::headingInk, 0, box));
    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(3);
    grid->addWidget(core::makeLabel(QStringLiteral("Sütun"), 12, 700, kTableInk, 1, box), 0, 0);
    grid->addWidget(core::makeLabel(QStringLiteral("Başlık"), 12, 700, kTableInk, 1, box), 0, 1);
    for (qsizetype i = 0; i < headers.size(); ++i) {
        // The letter follows from the position, so the order of the headers must be the column
        // order of the sheet. Index 3 gives D, placed in grid row 4 because row 0 holds the
        // headings. A single letter covers indexes 0 to 25.
        const QString letter(QChar(char16_t(u'A' + i)));
        grid->addWidget(core::makeLabel(letter, 12, 600, kTableInk, 1, box), int(i + 1), 0);
        grid->addWidget(core::makeLabel(headers.at(i), 12, 400, kTableInk, 1, box), int(i + 1), 1);
    }
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    column->addStretch(1); // the shorter table stays at the top beside the longer one
    return box;
}

core::KitButton* transferButton(const QString& text, const QString& icon, bool filled, QWidget* parent)
{
    core::KitButtonStyle style = filled ? core::KitButtonStyle::filled(core::colors::primaryBlue)
                                        : core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue);
    style.radius = 10;
    return new core::KitButton(text, style, core::KitIcon::named(icon), parent);
}

} // namespace

ImportWarningsDialog::ImportWarningsDialog(const QStringList& warnings, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("İçe aktarma uyarıları"));
    auto* body = new QWidget();
    auto* column = core::makeColumn(body, 12);
    column->setContentsMargins(20, 20, 20, 16);
    column->addWidget(core::makeLabel(QStringLiteral("İçe aktarma uyarıları"), 17, 700, core::colors::headingInk, 0, body));
    m_text = new QPlainTextEdit(body);
    m_text->setReadOnly(true);
    // Only the first kShownWarnings entries are listed, one per line; a shorter list is shown
    // whole.
    m_text->setPlainText(warnings.mid(0, kShownWarnings).join(QLatin1Char('\n')));
    m_text->setMinimumHeight(160);
    column->addWidget(m_text, 1);
    m_close = new core::KitButton(QStringLiteral("Kapat"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, body);
    column->addWidget(m_close, 0, Qt::AlignRight);
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new core::DialogSizeBox(body, 520, 360, this));
}

DataTransferCard::DataTransferCard(DataTransferService& service, QWidget* parent)
    : DecoratedBox({}, parent)
    , m_service(service)
{
    core::BoxDecoration box = core::cardDecoration();
    box.radius = 12;
    box.shadows = { { core::colors::withOpacity(Qt::black, 0.08), 6, { 0, 1 } } };
    setDecoration(box);

    auto* column = core::makeColumn(this, 0);
    column->setContentsMargins(20, 20, 20, 20);
    auto* heading = core::makeRow(10);
    heading->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("table_chart")), 24, core::colors::primaryBlue, this));
    heading->addWidget(core::makeLabel(QStringLiteral("Veri Aktarımı (Excel)"), 16, 700, core::colors::headingInk, 0, this), 1);
    column->addLayout(heading);
    column->addSpacing(8);
    auto* intro = core::makeLabel(QStringLiteral("Ürün ve cari verilerini Excel (.xlsx) dosyası olarak içe veya dışa aktarın. "
                                                 "Her bilgi ayrı sütunda yer alır (A, B, C…); virgülle birleştirilmiş metin "
                                                 "oluşturulmaz."),
        14, 400, QColor(0x60, 0x7D, 0x8B), 0, this);
    intro->setLineHeight(1.4);
    column->addWidget(intro);
    column->addSpacing(12);

    core::BoxDecoration tint;
    tint.fill = core::colors::lightBlue;
    tint.radius = 10;
    auto* layouts = new core::DecoratedBox(tint, this);
    auto* tables = core::makeRow(layouts, 24);
    tables->setContentsMargins(14, 12, 14, 12);
    tables->addWidget(columnTable(QStringLiteral("Ürün Excel sütunları"), productTransferHeaders(), layouts), 1);
    tables->addWidget(columnTable(QStringLiteral("Cari Excel sütunları"), cariTransferHeaders(), layouts), 1);
    column->addWidget(layouts);
    column->addSpacing(12);

    m_busyRow = new QWidget(this);
    auto* busy = core::makeRow(m_busyRow, 10);
    m_spinner = new core::BusySpinner(18, 2, core::colors::primaryBlue, m_busyRow);
    busy->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_busyLabelView = core::makeLabel(QString(), 13, 500, core::colors::darkInk, 1, m_busyRow);
    busy->addWidget(m_busyLabelView, 1, Qt::AlignVCenter);
    m_cancel = new core::KitButton(QStringLiteral("İptal"), core::KitButtonStyle::text(core::colors::error), {}, m_busyRow);
    busy->addWidget(m_cancel, 0, Qt::AlignVCenter);
    m_busyRow->setVisible(false);
    column->addWidget(m_busyRow);
    column->addSpacing(10);

    column->addWidget(core::makeLabel(QStringLiteral("İçe Aktar"), 14, 700, core::colors::headingInk, 0, this));
    column->addSpacing(8);
    auto* imports = core::makeRow(12);
    m_importProducts = transferButton(QStringLiteral("Ürünleri İçe Aktar (Excel)"), QStringLiteral("inventory"), true, this);
    m_importCari = transferButton(QStringLiteral("Carileri İçe Aktar (Excel)"), QStringLiteral("person"), true, this);
    imports->addWidget(m_importProducts);
    imports->addWidget(m_importCari);
    imports->addStretch(1);
    column->addLayout(imports);
    column->addSpacing(14);
    column->addWidget(core::makeLabel(QStringLiteral("Dışa Aktar"), 14, 700, core::colors::headingInk, 0, this));
    column->addSpacing(8);
    auto* exports = core::makeRow(12);
    m_exportProducts = transferButton(QStringLiteral("Ürünleri Dışa Aktar (Excel)"), QStringLiteral("open_in_new"), false, this);
    m_exportCari = transferButton(QStringLiteral("Carileri Dışa Aktar (Excel)"), QStringLiteral("open_in_new"), false, this);
    exports->addWidget(m_exportProducts);
    exports->addWidget(m_exportCari);
    exports->addStretch(1);
    column->addLayout(exports);
    column->addStretch(1);

    // The returned task is dropped here. A QCoro task starts running at once and goes on without
    // its Task object, so the flows themselves must catch errors and watch for the card being
    // destroyed.
    connect(m_importProducts, &QAbstractButton::clicked, this, [this] { importProducts(); });
    connect(m_importCari, &QAbstractButton::clicked, this, [this] { importCariAccounts(); });
    connect(m_exportProducts, &QAbstractButton::clicked, this, [this] { exportProducts(); });
    connect(m_exportCari, &QAbstractButton::clicked, this, [this] { exportCariAccounts(); });
    // Cancelling does not end the busy state: the row stays until the awaited import returns and
    // its flow calls setBusy(false). The button is disabled after one click, and setBusy() enables
    // it again for the next import.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_progress)
            m_progress->cancel();
        m_cancel->setEnabled(false);
    });
    m_progressTimer.setInterval(kProgressRefreshMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &DataTransferCard::refreshBusyRow);
    // A flow that finds the card closed returns without calling setBusy(false), so the timer has
    // to be stopped here.
    m_hooks.onClose([this] { m_progressTimer.stop(); });
}

DataTransferCard::~DataTransferCard() = default;

// Picks the most telling progress there is: row counts once a total is known, else the percentage
// of the file read, else the label alone. With done 1500 and total 12000 the label is followed by
// 1.500 / 12.000.
QString DataTransferCard::busyText() const
{
    if (!m_busy)
        return {};
    QString text = m_busyLabel.value_or(QStringLiteral("Yükleniyor..."));
    if (m_progress && m_progress->total.load() > 0)
        text += QStringLiteral(" %1 / %2").arg(groupedCount(m_progress->done.load()), groupedCount(m_progress->total.load()));
    else if (m_progress && m_progress->readPercent.load() > 0)
        text += QStringLiteral(" (dosya okunuyor: %%1)").arg(m_progress->readPercent.load());
    return text;
}

void DataTransferCard::refreshBusyRow()
{
    m_busyRow->setVisible(m_busy);
    m_busyLabelView->setText(busyText());
    // An export has no progress object, so it shows the busy row without a cancel button.
    m_cancel->setVisible(m_busy && m_progress != nullptr);
}

// Switches the whole card between idle and busy. For an import, m_progress must be set before this
// is called with true, since that decides whether the polling timer runs and the cancel button
// appears. An empty label makes busyText() use its general loading text.
void DataTransferCard::setBusy(bool busy, const QString& label)
{
    m_busy = busy;
    m_busyLabel = busy && !label.isEmpty() ? std::optional<QString>(label) : std::nullopt;
    for (core::KitButton* button : { m_importProducts, m_importCari, m_exportProducts, m_exportCari })
        button->setEnabled(!busy);
    if (busy && m_progress) {
        m_cancel->setEnabled(true);
        m_progressTimer.start();
    } else {
        m_progressTimer.stop();
    }
    refreshBusyRow();
}

void DataTransferCard::message(const QString& text, const QColor& color)
{
    // While the card is not shown the text is dropped, not kept for later.
    if (m_hooks.isShown())
        core::showColoredSnackBar(this, text, color);
}

QCoro::Task<> DataTransferCard::importProducts() { return runImportAction(QStringLiteral("Ürünler yükleniyor..."), true); }
QCoro::Task<> DataTransferCard::importCariAccounts() { return runImportAction(QStringLiteral("Cariler yükleniyor..."), false); }
QCoro::Task<> DataTransferCard::exportProducts() { return runExportAction(QStringLiteral("Ürünler dışa aktarılıyor..."), true); }
QCoro::Task<> DataTransferCard::exportCariAccounts() { return runExportAction(QStringLiteral("Cariler dışa aktarılıyor..."), false); }

// The label is taken by value because the coroutine keeps its own copy across the await; a
// reference to the caller's temporary would dangle.
QCoro::Task<> DataTransferCard::runExportAction(QString label, bool products)
{
    if (m_busy)
        co_return;
    QPointer<DataTransferCard> self(this);
    DataTransferService* service = &m_service;
    setBusy(true, label);
    QString failure;
    try {
        auto exporting = products ? service->exportProductsToExcel() : service->exportCariAccountsToExcel();
        const DataExportResult result = co_await exporting;
        // The order matters: m_hooks belongs to the card, so it may be read only once self has
        // shown that the card still exists.
        if (self && m_hooks.isShown())
            showExportResult(result, products);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Repeated outside the try block because an exception also lands here, possibly after the card
    // was destroyed.
    if (!self || !m_hooks.isOpen())
        co_return;
    // The text stays null when nothing was thrown, so success passes by without a message.
    if (!failure.isNull())
        message(QStringLiteral("Dışa aktarma hatası: ") + failure, core::colors::error);
    setBusy(false);
}

QCoro::Task<> DataTransferCard::runImportAction(QString label, bool products)
{
    if (m_busy)
        co_return;
    QPointer<DataTransferCard> self(this);
    DataTransferService* service = &m_service;
    // Not busy while the file dialog is open: nothing runs yet.
    auto picking = service->pickImportFile();
    const std::optional<QString> path = co_await picking;
    // The buttons stay enabled while the file is being picked, so another run may have started
    // meanwhile; m_busy is therefore tested a second time. Without a path the flow ends and the
    // card is left as it was.
    if (!self || !m_hooks.isOpen() || !path || m_busy)
        co_return;
    // Ownership is shared, so the coroutine's own pointer keeps the progress object alive for the
    // import even if the card is destroyed first.
    auto progress = std::make_shared<ImportProgress>();
    m_progress = progress;
    setBusy(true, label);
    QString failure;
    try {
        auto importing = products ? service->importProductsFromFile(*path, progress)
                                  : service->importCariAccountsFromFile(*path, progress);
        const DataImportResult result = co_await importing;
        if (self && m_hooks.isShown())
            showImportResult(result);
    } catch (const DataImportError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self || !m_hooks.isOpen())
        co_return;
    if (!failure.isNull())
        message(QStringLiteral("İçe aktarma hatası: ") + failure, core::colors::error);
    // Left in place, the old object would make the next export start the timer, show the cancel
    // button and display this import's counts.
    m_progress.reset();
    setBusy(false);
}

void DataTransferCard::showExportResult(const DataExportResult& result, bool products)
{
    // The notice with the file opener is kept for a saved file without warnings; every other
    // outcome becomes a plain message.
    if (result.filePath && result.warnings.isEmpty()) {
        const QString what = (products ? QStringLiteral("Ürün listesi") : QStringLiteral("Cari listesi"))
            + QStringLiteral(" (%1 kayıt)").arg(result.exportedCount);
        core::showExportSaved(this, what, *result.filePath, m_service.fileOpener());
        return;
    }
    // Warnings alone do not make a refusal: 12 exported records with one warning still get the
    // success colour, while zero records with a warning get the warning colour.
    const bool refused = !result.warnings.isEmpty() && result.exportedCount == 0;
    message(exportResultText(result), refused ? core::colors::warning : core::colors::success);
}

// A refusal is tested first, so it wins even when the result also carries warnings, and those then
// get no detail button.
void DataTransferCard::showImportResult(const DataImportResult& result)
{
    const QString text = importResultText(result);
    if (!result.refusal.isEmpty()) {
        message(text, core::colors::warning);
        return;
    }
    if (result.warnings.isEmpty()) {
        message(text, core::colors::success);
        return;
    }
    // message() makes this check itself, but the snack bar with an action is opened directly below
    // and needs its own.
    if (!m_hooks.isShown())
        return;
    // Copied because the button may be pressed after the flow has ended and the result it owned is
    // gone.
    const QStringList warnings = result.warnings;
    // The window may be destroyed before the button is pressed; the pointer is then null and the
    // dialog opens without a parent.
    QPointer<QWidget> owner(window());
    core::showColoredSnackBar(this, text, core::colors::warning, core::kSnackBarMs,
        { QStringLiteral("Detay"), [warnings, owner] {
             auto* dialog = new ImportWarningsDialog(warnings, owner);
             // open() returns at once and nobody keeps the pointer, so the dialog has to delete
             // itself when closed.
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             dialog->open();
         } });
}

} // namespace tarvo::catalog::ui
