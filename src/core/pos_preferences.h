#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QString>

#include <optional>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::core {

// The values of the POS experience preferences, with their defaults.
struct PosPreferenceValues {
    bool autoAddProduct = true; // pos_auto_add_product
    bool barcodeBeep = true; // pos_barcode_beep
    bool virtualKeyboard = true; // pos_virtual_keyboard
    int fontScalePercent = 100; // pos_font_scale_percent, 85..130
    std::optional<QString> companyLogoPath; // company_logo_path as stored; "" means no logo

    bool operator==(const PosPreferenceValues&) const = default;
};

// The process-wide record of the POS experience preferences. Views that show one of them listen to
// changed() while they are shown. Loaded once at start-up; afterwards only the settings page's setters
// change it, through assign(). Use it from the UI thread.
class PosPreferences : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinFontScalePercent = 85;
    static constexpr int kMaxFontScalePercent = 130;

    explicit PosPreferences(data::DatabaseService& database, QObject* parent = nullptr);

    data::DatabaseService& database() const { return m_database; }
    bool loaded() const { return m_loaded; }
    const PosPreferenceValues& values() const { return m_values; }
    bool autoAddProduct() const { return m_values.autoAddProduct; }
    bool barcodeBeep() const { return m_values.barcodeBeep; }
    bool virtualKeyboard() const { return m_values.virtualKeyboard; }
    int fontScalePercent() const { return m_values.fontScalePercent; }
    const std::optional<QString>& companyLogoPath() const { return m_values.companyLogoPath; }
    // The linear text scale of every screen: 0.85 to 1.30.
    double textScaleFactor() const;

    // Takes new values (the percent clamped to 85..130) and notifies when anything changed. The
    // settings page stores each value itself before it calls this.
    void assign(PosPreferenceValues values);

signals:
    void changed();

private:
    friend QCoro::Task<> loadPosPreferences(PosPreferences& preferences);
    QCoro::Task<> load();

    data::DatabaseService& m_database;
    PosPreferenceValues m_values;
    bool m_loaded = false;
    std::optional<QFuture<void>> m_loading; // shared by calls that arrive while the first load runs
};

// Reads the five settings once and notifies; later calls read nothing. A failing read leaves that
// preference at its default.
QCoro::Task<> loadPosPreferences(PosPreferences& preferences);

// The reading rules of the stored texts: a missing boolean is true, and only "true" and "1" are true;
// the percent is a decimal integer (100 when missing or not an integer) clamped to 85..130.
bool readBoolSettingValue(const std::optional<QString>& stored);
int readFontScalePercentValue(const std::optional<QString>& stored);

// The file a stored logo path names, absolute or relative to the data folder; empty when the path is
// empty or leads outside the data folder. The stored path travels in backups, so every reader of the
// logo goes through this.
QString companyLogoFile(const QString& storedPath, const QString& dataFolder);

} // namespace tarvo::core
