#pragma once

#include "settings/settings_write.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace tarvo::core {
class PosPreferences;
}

namespace tarvo::platform {
class FileDialogs;
}

namespace tarvo::settings {

class SettingsRights;

enum class PosFlag { autoAddProduct, barcodeBeep, virtualKeyboard };

// What choosing a logo ended in; path is the stored file once saved.
struct LogoChoice {
    SettingsWrite outcome = SettingsWrite::unchanged; // unchanged: nothing (usable) was picked
    std::optional<QString> path;
};

// The name the copied logo gets in the data folder: "company_logo" with the picked file's extension
// in lower case when it is png, jpg, jpeg or webp, else ".png".
QString companyLogoFileName(const QString& pickedFile);

// The settings page's writes of the POS preferences. Each checks the settings right, stores its value
// and only then hands it to the preferences, so a refused or failed write leaves them as stored.
// The logo is copied into the data folder through a temporary file that replaces the old one whole.
// Use it from the UI thread; the preferences, rights and dialogs must outlive it.
class PosExperience {
public:
    PosExperience(core::PosPreferences& preferences, SettingsRights& rights, platform::FileDialogs& dialogs,
        QString dataFolder);

    // Stores "true" or "false".
    QCoro::Task<SettingsWrite> setPosFlag(PosFlag flag, bool value);
    // Clamped to 85..130 and stored as a decimal text.
    QCoro::Task<SettingsWrite> setFontScalePercent(int percent);
    // Trimmed; an empty or missing path means no logo and stores "".
    QCoro::Task<SettingsWrite> setCompanyLogoPath(std::optional<QString> path);
    // Asks for one picture, copies it to <data folder>/company_logo.<ext> and stores that path. A failed
    // copy or write keeps the stored path.
    QCoro::Task<LogoChoice> selectCompanyLogo();
    // Deletes the logo file (only inside the data folder; a missing file is fine) and clears the path.
    QCoro::Task<SettingsWrite> removeCompanyLogo();

private:
    QCoro::Task<SettingsWrite> storeLogoPath(std::optional<QString> path);

    QPointer<core::PosPreferences> m_preferences;
    SettingsRights& m_rights;
    platform::FileDialogs& m_dialogs;
    QString m_dataFolder;
};

} // namespace tarvo::settings
