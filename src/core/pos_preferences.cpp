/*
 * Loads the POS preferences from the settings store and publishes them through changed(). The
 * first load() reads the settings one after another into a local record and then swaps it in
 * whole; calls that arrive meanwhile wait on the shared m_loading future. Later changes come
 * through assign(), which shares the clamping rule with the stored-text reader.
 */
#include "core/pos_preferences.h"

#include "data/app_settings.h"

#include <QCoroFuture>
#include <QDir>
#include <QPointer>
#include <QPromise>

#include <algorithm>

namespace tarvo::core {

namespace {

int clampPercent(qint64 percent)
{
    return int(std::clamp<qint64>(percent, PosPreferences::kMinFontScalePercent, PosPreferences::kMaxFontScalePercent));
}

} // namespace

bool readBoolSettingValue(const std::optional<QString>& stored)
{
    if (!stored)
        return true;
    return *stored == QLatin1String("true") || *stored == QLatin1String("1");
}

int readFontScalePercentValue(const std::optional<QString>& stored)
{
    if (!stored)
        return 100;
    bool ok = false;
    // Base 10 on purpose: "012" is twelve, not an octal number.
    const qint64 percent = stored->trimmed().toLongLong(&ok, 10);
    return ok ? clampPercent(percent) : 100;
}

QString companyLogoFile(const QString& storedPath, const QString& dataFolder)
{
    if (storedPath.isEmpty() || dataFolder.isEmpty())
        return {};
    const QDir folder(QDir::cleanPath(QDir(dataFolder).absolutePath()));
    const QString resolved = QDir::cleanPath(folder.absoluteFilePath(storedPath));
    const QString relative = folder.relativeFilePath(resolved);
    // With the data folder /data, "logos/a.png" gives the relative path "logos/a.png" and passes,
    // while "../a.png" still starts with "../" after cleaning and is refused. The absolute case
    // covers a file on another Windows drive, which has no relative path.
    if (relative.isEmpty() || relative == QLatin1String(".") || relative == QLatin1String("..")
        || relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative))
        return {};
    return resolved;
}

PosPreferences::PosPreferences(data::DatabaseService& database, QObject* parent)
    : QObject(parent)
    , m_database(database)
{
}

double PosPreferences::textScaleFactor() const { return clampPercent(m_values.fontScalePercent) / 100.0; }

void PosPreferences::assign(PosPreferenceValues values)
{
    values.fontScalePercent = clampPercent(values.fontScalePercent);
    // Compared after clamping, so assigning 200 while 130 is held emits nothing.
    if (values == m_values)
        return;
    m_values = std::move(values);
    emit changed();
}

QCoro::Task<> PosPreferences::load()
{
    if (m_loaded)
        co_return;
    if (m_loading) {
        // Copied out first, because the load being waited for resets m_loading before it finishes
        // the promise.
        const QFuture<void> pending = *m_loading;
        co_await pending;
        co_return;
    }
    QPromise<void> done;
    done.start();
    m_loading = done.future();

    // The object may go away during any await, so from here the coroutine touches members through
    // this guard and the database through its own reference.
    QPointer<PosPreferences> self(this);
    data::DatabaseService& db = m_database;
    PosPreferenceValues read;
    auto readingAutoAdd = data::readAppSetting(db, QStringLiteral("pos_auto_add_product"));
    const auto autoAdd = co_await readingAutoAdd;
    read.autoAddProduct = readBoolSettingValue(autoAdd);
    if (self) {
        auto readingBeep = data::readAppSetting(db, QStringLiteral("pos_barcode_beep"));
        const auto beep = co_await readingBeep;
        read.barcodeBeep = readBoolSettingValue(beep);
    }
    if (self) {
        auto readingKeyboard = data::readAppSetting(db, QStringLiteral("pos_virtual_keyboard"));
        const auto keyboard = co_await readingKeyboard;
        read.virtualKeyboard = readBoolSettingValue(keyboard);
    }
    if (self) {
        auto readingScale = data::readAppSetting(db, QStringLiteral("pos_font_scale_percent"));
        const auto scale = co_await readingScale;
        read.fontScalePercent = readFontScalePercentValue(scale);
    }
    if (self) {
        auto readingLogo = data::readAppSetting(db, QStringLiteral("company_logo_path"));
        read.companyLogoPath = co_await readingLogo;
    }
    if (self) {
        self->m_values = read;
        self->m_loaded = true;
        self->m_loading.reset();
    }
    // Finished after the values and m_loaded are set, so a waiting call resumes to a complete
    // record. It stands outside the guard so that waiters are released even when the object is
    // gone.
    done.finish();
    if (self)
        emit self->changed();
}

QCoro::Task<> loadPosPreferences(PosPreferences& preferences) { return preferences.load(); }

} // namespace tarvo::core
