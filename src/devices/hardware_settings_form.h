#pragma once

#include "devices/hardware_settings.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo::platform {
class Clock;
class FileDialogs;
} // namespace tarvo::platform

namespace tarvo::devices {

class HardwareManager;

// How a message of the settings page is coloured: green, orange, red.
enum class FormNoticeKind { success, warning, failure };

// What the hardware form works with. Pointers must outlive the form.
struct HardwareFormServices {
    HardwareManager* hardware = nullptr;
    std::function<QFuture<HardwareSettings>()> loadSettings; // the stored row, defaults when unreadable
    std::function<QFuture<std::optional<QVariantMap>>()> readCompanyInfo;
    platform::FileDialogs* fileDialogs = nullptr;
    QString dataFolder; // <Documents>/TARVO_Data; advert media are copied into its "ad_media"
    std::shared_ptr<const platform::Clock> clock;
    // Whether the signed-in user may change the page's settings now; asked before every save, test and
    // pick. Without it nothing is allowed.
    std::function<QCoro::Task<bool>()> checkRight;
};

// The editable copy of the hardware settings that the printer, terminal and advert cards show.
struct HardwareFormValues {
    bool printerEnabled = true;
    int paperWidthMm = 80;
    std::optional<QString> printerName; // none: the system default
    QStringList printerNames; // the real printers of the system
    bool okcEnabled = true;
    PaymentTerminalBrand brand = PaymentTerminalBrand::generic;
    bool simulationMode = true;
    QString hostText;
    QString portText;
    QString terminalIdText;
    QString timeoutText;
    std::optional<QString> testResult; // the last terminal test
    QStringList adMediaPaths;
    bool adsEnabled = false;
};

// The outcome of copying one advert file: the stored path, nothing (the source is missing), or the
// reason the copy failed.
struct AdMediaImport {
    std::optional<QString> path;
    QString error;
};

// The stored name of an advert file: the milliseconds, "_" and the source's file name with every
// character other than an ASCII letter, a digit, "_", "." and "-" replaced by "_".
QString adMediaStoredName(qint64 msecsSinceEpoch, const QString& sourcePath);
// The last segment of a path, split at "/" or "\".
QString adMediaFileName(const QString& path);
// Copies the file into <dataFolder>/ad_media under its stored name, taking the next free millisecond
// when a file of that name is already there (never overwrites). Blocking: run it off the UI thread.
AdMediaImport copyAdMediaFile(const QString& dataFolder, const QString& sourcePath, qint64 msecsSinceEpoch);
// Test results that report an approval are shown in green.
bool isApprovalText(const QString& text);
// Port and time limit texts: digits only, read as decimal.
std::optional<int> parseFormNumber(const QString& text);

// The hardware form of the settings page: loads the stored settings and the system's printers, checks
// and applies the edits, tries the terminal and the printer with the applied settings, and copies
// advert media. Updates after an await reach it only while it exists; the page owns it.
class HardwareSettingsForm : public QObject {
    Q_OBJECT
public:
    explicit HardwareSettingsForm(HardwareFormServices services, QObject* parent = nullptr);

    const HardwareFormValues& values() const { return m_values; }
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    bool pickingMedia() const { return m_pickingMedia; }
    const HardwareFormServices& services() const { return m_services; }

    // Edits of the cards; each notifies.
    void edit(const std::function<void(HardwareFormValues&)>& change);
    // Puts the brand's default port into the port text.
    void useBrandDefaultPort();
    void removeAdMedia(const QString& path);

    QCoro::Task<> loadHardwareScreen();
    QCoro::Task<> saveHardwareSettingsFromForm();
    QCoro::Task<> testPaymentTerminal();
    QCoro::Task<> printTestReceipt();
    QCoro::Task<> addAdvertMedia();
    QCoro::Task<AdMediaImport> importAdMediaFile(QString path);

signals:
    void changed();
    void notice(const QString& text, tarvo::devices::FormNoticeKind kind);

private:
    QCoro::Task<bool> allowed();

    HardwareFormServices m_services;
    HardwareFormValues m_values;
    bool m_loading = true;
    bool m_saving = false;
    bool m_pickingMedia = false;
    quint64 m_loadGeneration = 0;
};

} // namespace tarvo::devices
