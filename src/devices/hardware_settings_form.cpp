/*
 * Backs the hardware page with an editable copy of the stored settings and runs the slow work
 * behind it as QCoro coroutines. Loading fills that copy, edits change it and signal the change,
 * and saving checks its texts, builds a fresh settings value and hands it to the hardware manager.
 * Saving, testing, printing and picking media first ask allowed(); after an await they look at a
 * QPointer before touching the form, because the page may have closed meanwhile. Advert files are
 * copied on a worker thread, and their paths join the list only when no copy of the pick failed.
 */
#include "devices/hardware_settings_form.h"

#include "core/refusals.h"
#include "devices/hardware_manager.h"
#include "devices/receipt_printer_service.h"
#include "devices/terminal/terminal_protocol.h"
#include "platform/clock.h"
#include "platform/file_dialogs.h"
#include "platform/log.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent>

namespace tarvo::devices {

namespace {

constexpr int kAdMediaNameProbes = 1000; // free milliseconds tried before giving up on a name

// No row, a missing key and a null column all give nullopt, while an empty text stays an empty
// string.
std::optional<QString> hwFormCompanyText(const std::optional<QVariantMap>& row, const char* key)
{
    if (!row)
        return std::nullopt;
    const QVariant value = row->value(QLatin1String(key));
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    return value.toString();
}

// The copy of one file, stamped with the clock's milliseconds; videos can be large, so it runs off the
// UI thread.
QCoro::Task<AdMediaImport> importAdMedia(QString folder, std::shared_ptr<const platform::Clock> clock, QString path)
{
    // The stamp is read before the job is queued, so the worker never uses the clock. The lambda
    // holds its own copies of folder and path and does not depend on the form staying alive.
    const qint64 now = clock ? clock->nowMsecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
    QFuture<AdMediaImport> copying = QtConcurrent::run([folder, path, now] { return copyAdMediaFile(folder, path, now); });
    co_return co_await copying;
}

} // namespace

// The later of the two separators wins, so mixed paths work: in "C:\ads/a.png" the cut is at 6 and
// "a.png" remains. Without a separator both searches give -1 and the text is returned whole.
QString adMediaFileName(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}

// Works on UTF-16 units, so a character outside the basic plane becomes two underscores. With 1700
// and "x/Yaz İndirimi.mp4" the result is "1700_Yaz__ndirimi.mp4", the space and the İ giving one
// each.
QString adMediaStoredName(qint64 msecsSinceEpoch, const QString& sourcePath)
{
    QString name = adMediaFileName(sourcePath);
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        const bool kept = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_'
            || u == '.' || u == '-';
        if (!kept)
            c = QLatin1Char('_');
    }
    return QString::number(msecsSinceEpoch) + QLatin1Char('_') + name;
}

AdMediaImport copyAdMediaFile(const QString& dataFolder, const QString& sourcePath, qint64 msecsSinceEpoch)
{
    const QFileInfo source(sourcePath);
    if (!source.exists() || !source.isFile())
        return {};
    const QString folder = QDir(dataFolder).filePath(QStringLiteral("ad_media"));
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return { std::nullopt, QStringLiteral("Medya klasörü oluşturulamadı (") + QDir::toNativeSeparators(folder) + ")." };
    QString lastError;
    // Each taken name moves the stamp on by one: if 1700_a.png exists, 1701_a.png is tried next.
    // This also separates files of the same name from different folders that are copied within one
    // millisecond.
    for (int probe = 0; probe < kAdMediaNameProbes; ++probe) {
        const QString target = QDir(folder).filePath(adMediaStoredName(msecsSinceEpoch + probe, sourcePath));
        if (QFileInfo::exists(target))
            continue;
        QFile file(sourcePath);
        // QFile::copy does not overwrite an existing target, so losing a race for the name costs
        // one probe and no data.
        if (file.copy(target))
            return { target, {} };
        // Another copy may have taken the name meanwhile; anything else is a real failure.
        if (QFileInfo::exists(target))
            continue;
        lastError = file.errorString();
        break;
    }
    // Still empty when every probe found its name taken, so that case gets a reason of its own.
    if (lastError.isEmpty())
        lastError = QStringLiteral("boş dosya adı bulunamadı");
    return { std::nullopt, source.fileName() + QStringLiteral(" kopyalanamadı (") + lastError + ")." };
}

bool isApprovalText(const QString& text) { return text.contains(QStringLiteral("onay")); }

// The limit of 9 characters keeps the value at or below 999999999, so toInt cannot overflow an
// int. Signs, inner spaces and digits of other scripts are refused: " 9100 " gives 9100, while
// "-5" and "9 100" give nullopt. Range checks are left to the caller.
std::optional<int> parseFormNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 9)
        return std::nullopt;
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return trimmed.toInt(nullptr, 10);
}

HardwareSettingsForm::HardwareSettingsForm(HardwareFormServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

void HardwareSettingsForm::edit(const std::function<void(HardwareFormValues&)>& change)
{
    change(m_values);
    emit changed();
}

void HardwareSettingsForm::useBrandDefaultPort()
{
    m_values.portText = QString::number(brandDefaultPort(m_values.brand));
    emit changed();
}

// Drops every entry equal to the path and stays silent when there was none.
void HardwareSettingsForm::removeAdMedia(const QString& path)
{
    if (m_values.adMediaPaths.removeAll(path) > 0)
        emit changed();
}

// Without a checkRight callback the answer is no. Callers ask again for each action instead of
// keeping an earlier answer, since the right can change while the page is open.
QCoro::Task<bool> HardwareSettingsForm::allowed()
{
    if (!m_services.checkRight)
        co_return false;
    auto checking = m_services.checkRight();
    co_return co_await checking;
}

// Overlapping loads are settled by the generation: if a second call raises the counter from 1 to 2
// while the first awaits, the first resumes holding 1 and returns, and m_loading stays true until
// the second is done. The values are replaced as a whole, so a reload discards unsaved edits.
QCoro::Task<> HardwareSettingsForm::loadHardwareScreen()
{
    QPointer<HardwareSettingsForm> self(this);
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    emit changed();
    HardwareSettings settings;
    if (m_services.loadSettings) {
        auto loading = m_services.loadSettings();
        settings = co_await loading;
        if (!self)
            co_return;
    }
    QStringList printerNames;
    // A failure while listing printers must not cost the page its settings, so it ends here and
    // the load goes on.
    try {
        if (m_services.hardware) {
            for (const platform::SystemPrinter& printer :
                ReceiptPrinterService::filterRealPrinters(m_services.hardware->printer().listSystemPrinters()))
                printerNames.append(printer.name);
        }
    } catch (...) {
        printerNames.clear(); // the list stays empty; the page says nothing about it
    }
    if (generation != m_loadGeneration)
        co_return; // a newer load runs
    HardwareFormValues values;
    values.printerEnabled = settings.printerEnabled;
    values.paperWidthMm = settings.paperWidthMm;
    values.printerName = settings.printerName;
    values.printerNames = printerNames;
    values.okcEnabled = settings.okcEnabled;
    values.brand = settings.terminalBrand;
    values.simulationMode = settings.simulationMode;
    values.hostText = settings.posHost;
    values.portText = QString::number(settings.posPort);
    values.terminalIdText = settings.terminalId;
    values.timeoutText = QString::number(settings.timeoutSeconds);
    values.testResult = m_values.testResult; // lives as long as the page
    values.adMediaPaths = settings.adMediaPaths;
    values.adsEnabled = settings.adsEnabled;
    m_values = std::move(values);
    m_loading = false;
    emit changed();
}

// The checks stop at the first failure with one notice, before m_saving is set, so a refused save
// has no flag to undo. A call during loading is ignored, because the form does not hold the stored
// values yet and would overwrite them.
QCoro::Task<> HardwareSettingsForm::saveHardwareSettingsFromForm()
{
    if (m_saving || m_loading)
        co_return;
    const std::optional<int> port = parseFormNumber(m_values.portText);
    if (!port || *port < 1 || *port > 65535) {
        emit notice(QStringLiteral("Geçerli bir POS port numarası girin."), FormNoticeKind::warning);
        co_return;
    }
    const std::optional<int> timeout = parseFormNumber(m_values.timeoutText);
    if (!timeout || *timeout < 5 || *timeout > 300) {
        emit notice(QStringLiteral("Zaman aşımı 5-300 saniye arasında olmalı."), FormNoticeKind::warning);
        co_return;
    }
    const QString terminalId = m_values.terminalIdText.trimmed();
    // The id travels inside every request line unescaped; the store refuses such an id as well.
    if (!terminal::isSendableTerminalField(terminalId)) {
        emit notice(QStringLiteral("Terminal ID içinde |, ; veya kontrol karakteri olamaz."), FormNoticeKind::warning);
        co_return;
    }
    QPointer<HardwareSettingsForm> self(this);
    m_saving = true;
    emit changed();

    // The whole value is built before the first await, so edits made while the right is checked or
    // the settings are applied do not slip into this save.
    HardwareSettings settings;
    settings.paperWidthMm = m_values.paperWidthMm == 58 ? 58 : 80;
    settings.printerName = m_values.printerName;
    settings.posHost = m_values.hostText.trimmed();
    settings.posPort = *port;
    settings.terminalId = terminalId;
    settings.simulationMode = m_values.simulationMode;
    settings.timeoutSeconds = *timeout;
    settings.terminalBrand = m_values.brand;
    settings.adMediaPaths = m_values.adMediaPaths;
    settings.adsEnabled = m_values.adsEnabled;
    settings.printerEnabled = m_values.printerEnabled;
    settings.okcEnabled = m_values.okcEnabled;

    auto checking = allowed();
    const bool mayChange = co_await checking;
    if (!self)
        co_return;
    // A refusal clears m_saving as well, otherwise the guard at the top would turn away every
    // later save.
    if (!mayChange) {
        m_saving = false;
        emit changed();
        emit notice(core::kNoRightText, FormNoticeKind::failure);
        co_return;
    }
    bool saved = false;
    if (m_services.hardware) {
        auto applying = m_services.hardware->applyHardwareSettings(settings);
        saved = co_await applying;
    }
    if (!self)
        co_return;
    m_saving = false;
    emit changed();
    if (saved)
        emit notice(QStringLiteral("Donanım ayarları kaydedildi."), FormNoticeKind::success);
    else
        emit notice(QStringLiteral("Donanım ayarları kaydedilemedi."), FormNoticeKind::failure);
}

// A missing hardware manager gets the same notice as a missing right.
QCoro::Task<> HardwareSettingsForm::testPaymentTerminal()
{
    if (!m_values.okcEnabled) {
        emit notice(QStringLiteral("ÖKC entegrasyonu kapalı."), FormNoticeKind::warning);
        co_return;
    }
    QPointer<HardwareSettingsForm> self(this);
    auto checking = allowed();
    const bool mayTest = co_await checking;
    if (!self)
        co_return;
    if (!mayTest || !m_services.hardware) {
        emit notice(core::kNoRightText, FormNoticeKind::failure);
        co_return;
    }
    m_values.testResult = QStringLiteral("POS testi bekleniyor...");
    emit changed();
    // The applied settings (brand, address, simulation, time limit) are used, never the unsaved edits.
    auto paying = m_services.hardware->terminal().paymentTerminalSale(QStringLiteral("TEST"), 1);
    const terminal::PaymentResult result = co_await paying;
    if (!self)
        co_return;
    m_values.testResult = result.message;
    emit changed();
    emit notice(result.message, result.success ? FormNoticeKind::success : FormNoticeKind::failure);
}

QCoro::Task<> HardwareSettingsForm::printTestReceipt()
{
    if (!m_values.printerEnabled) {
        emit notice(QStringLiteral("Termal yazıcı devre dışı."), FormNoticeKind::warning);
        co_return;
    }
    QPointer<HardwareSettingsForm> self(this);
    auto checking = allowed();
    const bool mayPrint = co_await checking;
    if (!self)
        co_return;
    if (!mayPrint || !m_services.hardware) {
        emit notice(core::kNoRightText, FormNoticeKind::failure);
        co_return;
    }
    // Stays empty without a reader or a row; the receipt is then given the fallback name and no
    // address, phone or tax number.
    std::optional<QVariantMap> company;
    if (m_services.readCompanyInfo) {
        auto reading = m_services.readCompanyInfo();
        company = co_await reading;
        if (!self)
            co_return;
    }
    const std::optional<QString> name = hwFormCompanyText(company, "my_company_name");
    bool printed = false;
    try {
        // A name of only spaces counts as missing and becomes "Tarvo"; another name is passed on
        // untrimmed.
        auto printing = m_services.hardware->printer().printSampleReceipt(hwFormCompanyText(company, "address"),
            name && !name->trimmed().isEmpty() ? *name : QStringLiteral("Tarvo"), hwFormCompanyText(company, "phone"),
            hwFormCompanyText(company, "tax_no"));
        printed = co_await printing;
    } catch (...) {
        // The exception leaves printed at false, so the user sees the same warning as for a
        // refused print and the cause goes to the log.
        platform::logCurrentException(QStringLiteral("Test fişi yazdırılamadı: "));
    }
    if (!self)
        co_return;
    if (printed)
        emit notice(QStringLiteral("Test fişi yazıcıya gönderildi."), FormNoticeKind::success);
    else
        emit notice(QStringLiteral("Test fişi yazdırılamadı."), FormNoticeKind::warning);
}

// Copies one file without touching the form's list. Folder and clock are handed over by value, so
// the copy does not need the form afterwards.
QCoro::Task<AdMediaImport> HardwareSettingsForm::importAdMediaFile(QString path)
{
    auto importing = importAdMedia(m_services.dataFolder, m_services.clock, path);
    co_return co_await importing;
}

// Treats a pick as all or nothing: paths wait in `collected` until the last file is through, and
// an error or a closed page deletes the copies made so far. m_pickingMedia is set before the first
// await, so a second call returns at once while a dialog or a copy is open.
QCoro::Task<> HardwareSettingsForm::addAdvertMedia()
{
    if (m_pickingMedia)
        co_return;
    QPointer<HardwareSettingsForm> self(this);
    m_pickingMedia = true;
    emit changed();
    // Clears the flag and reports the error, if there is one; once the form is gone it does
    // nothing. The reference to the local QPointer is valid because both live in the same
    // coroutine frame.
    const auto finish = [&self](const std::optional<QString>& error) {
        if (!self)
            return;
        self->m_pickingMedia = false;
        emit self->changed();
        if (error)
            emit self->notice(*error, FormNoticeKind::failure);
    };

    auto checking = allowed();
    const bool mayPick = co_await checking;
    if (!self)
        co_return;
    if (!mayPick || !m_services.fileDialogs) {
        finish(core::kNoRightText);
        co_return;
    }
    QStringList chosen;
    try {
        auto picking = m_services.fileDialogs->openFiles({ QStringLiteral("Reklam Medyası Seç (Resim/Video)"),
            { QStringLiteral("mp4"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png") }, true });
        chosen = co_await picking;
    } catch (...) {
        finish(QStringLiteral("Medya seçilemedi: ") + platform::currentExceptionText());
        co_return;
    }
    if (!self)
        co_return;

    const QString folder = m_services.dataFolder;
    const std::shared_ptr<const platform::Clock> clock = m_services.clock;
    QStringList collected;
    for (const QString& path : chosen) {
        // The form may have gone during the previous copy; leaving the loop leads to the cleanup
        // below.
        if (!self)
            break;
        if (path.isEmpty())
            continue;
        auto importing = importAdMedia(folder, clock, path);
        const AdMediaImport imported = co_await importing;
        if (!imported.error.isEmpty()) {
            // Nothing of this pick is listed, so its copies would only lie about unused.
            for (const QString& copy : collected)
                QFile::remove(copy);
            finish(QStringLiteral("Medya seçilemedi: ") + imported.error);
            co_return;
        }
        if (!imported.path)
            continue; // the file went away meanwhile
        if (!self) {
            // This copy is not in `collected` yet, so the cleanup after the loop would miss it.
            QFile::remove(*imported.path);
            break;
        }
        if (collected.contains(*imported.path) || m_values.adMediaPaths.contains(*imported.path))
            continue;
        collected.append(*imported.path);
    }
    if (!self) {
        // The page closed during the pick: nothing is listed, so nothing is kept.
        for (const QString& copy : collected)
            QFile::remove(copy);
        co_return;
    }
    // Only the form's list grows here; a save carries it into the stored settings.
    if (!collected.isEmpty())
        m_values.adMediaPaths.append(collected);
    finish(std::nullopt);
}

} // namespace tarvo::devices
