/*
 * Writes the point-of-sale settings as coroutines that wait for the rights check and the database
 * without blocking the caller's thread. After a successful save, the value is put into a fresh
 * copy of the current preference values and assigned back whole. The three logo operations meet in
 * storeLogoPath, which saves the path but asks for no right, so its callers must have asked first.
 * Picking a logo also copies the picture on a worker thread, and the path is saved only after that
 * copy has succeeded.
 */
#include "settings/pos_experience.h"

#include "core/pos_preferences.h"
#include "data/app_settings.h"
#include "platform/file_dialogs.h"
#include "platform/log.h"
#include "settings/settings_rights.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace tarvo::settings {

namespace {

// Gives the name a flag is stored under. Renaming one would cut the flag off from the value
// already saved under the old name.
QString posFlagKey(PosFlag flag)
{
    // The switch has no default, so a compiler that warns about unhandled enum values can point
    // out a flag added later. virtualKeyboard leaves by break, which lets the last return close
    // every path.
    switch (flag) {
    case PosFlag::autoAddProduct:
        return QStringLiteral("pos_auto_add_product");
    case PosFlag::barcodeBeep:
        return QStringLiteral("pos_barcode_beep");
    case PosFlag::virtualKeyboard:
        break;
    }
    return QStringLiteral("pos_virtual_keyboard");
}

// Copies through a temporary file in the target's folder that then takes the target's name, so an old
// logo is replaced whole and a failed copy leaves it as it was.
bool copyLogoReplacing(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        platform::logFailure(QStringLiteral("Logo dosyası okunamadı: "), in.errorString());
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        platform::logFailure(QStringLiteral("Logo dosyası yazılamadı: "), out.errorString());
        return false;
    }
    // Copying in pieces of 64 KiB keeps memory use flat whatever the picture's size: a file of
    // 153600 bytes goes through as 65536, 65536 and 22528.
    constexpr qint64 kChunk = 64 * 1024;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        // An empty read before the end of the file means the source failed, and a short write
        // means the target did. Either one ends the copy.
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            // The source's error is logged if it has one, otherwise the target's, because one
            // branch serves both failures.
            platform::logFailure(QStringLiteral("Logo dosyası kopyalanamadı: "),
                in.error() != QFileDevice::NoError ? in.errorString() : out.errorString());
            out.cancelWriting();
            return false;
        }
    }
    // Up to here the data sits in the temporary file. Only commit gives it the target's name, and
    // it also reports write errors that surfaced late.
    if (!out.commit()) {
        platform::logFailure(QStringLiteral("Logo dosyası kaydedilemedi: "), out.errorString());
        return false;
    }
    return true;
}

} // namespace

// Only the last suffix counts and its case is dropped: "shop.front.JPEG" becomes
// "company_logo.jpeg", while "scan.bmp" or a name without a suffix becomes "company_logo.png".
QString companyLogoFileName(const QString& pickedFile)
{
    const QString extension = QFileInfo(pickedFile).suffix().toLower();
    static const QStringList allowed { QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
        QStringLiteral("webp") };
    return QStringLiteral("company_logo.") + (allowed.contains(extension) ? extension : QStringLiteral("png"));
}

PosExperience::PosExperience(
    core::PosPreferences& preferences, SettingsRights& rights, platform::FileDialogs& dialogs, QString dataFolder)
    : m_preferences(&preferences)
    , m_rights(rights)
    , m_dialogs(dialogs)
    , m_dataFolder(std::move(dataFolder))
{
}

QCoro::Task<SettingsWrite> PosExperience::setPosFlag(PosFlag flag, bool value)
{
    // This copy lives in the coroutine frame and turns null when the preferences are destroyed. It
    // is tested again after each wait, and after the first one the method no longer reads its own
    // members.
    QPointer<core::PosPreferences> preferences = m_preferences;
    if (!preferences)
        co_return SettingsWrite::failed;
    auto checking = m_rights.mayChangeSettings();
    if (!co_await checking)
        co_return SettingsWrite::refused;
    if (!preferences)
        co_return SettingsWrite::failed;
    QFuture<bool> saving = data::saveAppSetting(
        preferences->database(), posFlagKey(flag), value ? QStringLiteral("true") : QStringLiteral("false"));
    const bool stored = co_await saving;
    if (!stored || !preferences)
        co_return SettingsWrite::failed;
    // Read after the save, not before it, so a preference that changed during the wait is not
    // overwritten with an older value by assign.
    core::PosPreferenceValues values = preferences->values();
    switch (flag) {
    case PosFlag::autoAddProduct:
        values.autoAddProduct = value;
        break;
    case PosFlag::barcodeBeep:
        values.barcodeBeep = value;
        break;
    case PosFlag::virtualKeyboard:
        values.virtualKeyboard = value;
        break;
    }
    preferences->assign(values);
    co_return SettingsWrite::saved;
}

QCoro::Task<SettingsWrite> PosExperience::setFontScalePercent(int percent)
{
    QPointer<core::PosPreferences> preferences = m_preferences;
    if (!preferences)
        co_return SettingsWrite::failed;
    // Both the stored text and the value in memory use the clamped number, so they agree: with the
    // limits of 85 and 130, a request for 200 stores "130" and assigns 130.
    const int clamped
        = std::clamp(percent, core::PosPreferences::kMinFontScalePercent, core::PosPreferences::kMaxFontScalePercent);
    auto checking = m_rights.mayChangeSettings();
    if (!co_await checking)
        co_return SettingsWrite::refused;
    if (!preferences)
        co_return SettingsWrite::failed;
    QFuture<bool> saving = data::saveAppSetting(
        preferences->database(), QStringLiteral("pos_font_scale_percent"), QString::number(clamped));
    const bool stored = co_await saving;
    if (!stored || !preferences)
        co_return SettingsWrite::failed;
    core::PosPreferenceValues values = preferences->values();
    values.fontScalePercent = clamped;
    preferences->assign(values);
    co_return SettingsWrite::saved;
}

QCoro::Task<SettingsWrite> PosExperience::setCompanyLogoPath(std::optional<QString> path)
{
    auto checking = m_rights.mayChangeSettings();
    if (!co_await checking)
        co_return SettingsWrite::refused;
    auto storing = storeLogoPath(std::move(path));
    co_return co_await storing;
}

// Saves the path, then updates the preferences. Callers ask for the right themselves, which keeps
// one operation from asking twice.
QCoro::Task<SettingsWrite> PosExperience::storeLogoPath(std::optional<QString> path)
{
    QPointer<core::PosPreferences> preferences = m_preferences;
    if (!preferences)
        co_return SettingsWrite::failed;
    // Holds a value only for a path with something other than white space in it, so a path of
    // blanks counts as no logo. The preferences receive this optional itself, while the database
    // needs a text in its place.
    std::optional<QString> held;
    if (path && !path->trimmed().isEmpty())
        held = path->trimmed();
    QFuture<bool> saving
        = data::saveAppSetting(preferences->database(), QStringLiteral("company_logo_path"), held.value_or(QStringLiteral("")));
    const bool stored = co_await saving;
    if (!stored || !preferences)
        co_return SettingsWrite::failed;
    core::PosPreferenceValues values = preferences->values();
    values.companyLogoPath = held;
    preferences->assign(values);
    co_return SettingsWrite::saved;
}

QCoro::Task<LogoChoice> PosExperience::selectCompanyLogo()
{
    // Asked before the dialog opens, so a user without the right is not made to pick a picture
    // first.
    auto checking = m_rights.mayChangeSettings();
    if (!co_await checking)
        co_return LogoChoice { SettingsWrite::refused, std::nullopt };

    platform::OpenFilesRequest request;
    request.title = QStringLiteral("Logo seç");
    request.extensions = { QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp") };
    auto asking = m_dialogs.openFiles(request);
    const QStringList picked = co_await asking;
    // A cancelled dialog, an empty name and something that is not a regular file all end here with
    // the default LogoChoice, whose outcome is unchanged.
    if (picked.isEmpty() || picked.first().isEmpty() || !QFileInfo(picked.first()).isFile())
        co_return LogoChoice {};

    const QString source = picked.first();
    const QString folder = m_dataFolder;
    const QString target = QDir(folder).filePath(companyLogoFileName(source));
    // The copy runs on a worker thread to keep the window responsive. The lambda captures its
    // strings by value, so the worker touches no member of this object.
    QFuture<bool> copying = QtConcurrent::run([source, folder, target] {
        // mkpath also succeeds when the folder already exists, so only a real failure to create it
        // stops the copy.
        if (!QDir().mkpath(folder)) {
            platform::logFailure(QStringLiteral("Veri klasörü oluşturulamadı: "), folder);
            return false;
        }
        return copyLogoReplacing(source, target);
    });
    const bool copied = co_await copying;
    if (!copied)
        co_return LogoChoice { SettingsWrite::failed, std::nullopt };
    // The preferences learn the path only now, when a complete file stands behind it. A result
    // other than saved is passed on without a path.
    auto storing = storeLogoPath(target);
    const SettingsWrite stored = co_await storing;
    if (stored != SettingsWrite::saved)
        co_return LogoChoice { stored, std::nullopt };
    co_return LogoChoice { SettingsWrite::saved, target };
}

QCoro::Task<SettingsWrite> PosExperience::removeCompanyLogo()
{
    auto checking = m_rights.mayChangeSettings();
    if (!co_await checking)
        co_return SettingsWrite::refused;
    if (m_preferences && m_preferences->companyLogoPath()) {
        // Only a file inside the data folder is ever deleted: the stored path may come from a backup.
        const QString file = core::companyLogoFile(*m_preferences->companyLogoPath(), m_dataFolder);
        // A file that cannot be deleted is logged but does not stop the removal: the path is
        // cleared below all the same.
        if (!file.isEmpty() && QFileInfo(file).isFile() && !QFile::remove(file))
            platform::logFailure(QStringLiteral("Logo dosyası silinemedi: "), file);
    }
    auto storing = storeLogoPath(std::nullopt);
    co_return co_await storing;
}

} // namespace tarvo::settings
