#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace tarvo::devices {

inline constexpr char kUpdateCartMethod[] = "update_cart";

// What the customer display shows: the last cart message it took, replaced whole by each new one,
// and the return to idle after a success. Holds no widget.
class CustomerDisplayState final : public QObject {
    Q_OBJECT
public:
    explicit CustomerDisplayState(std::chrono::milliseconds successReset = std::chrono::seconds(3), QObject* parent = nullptr);

    // The window's method handler: "ok" when the message was taken, nullopt when it was ignored
    // (another method, not an object, the screen not shown); throws for a text that is not JSON.
    std::optional<QString> handleDisplayUpdate(const QString& method, const QString& argument);
    void setShown(bool shown) { m_shown = shown; }

    const QVariantMap& payload() const { return m_payload; }
    bool adsEnabled() const { return m_adsEnabled; }
    const QStringList& adMedia() const { return m_adMedia; }
    bool showAds() const { return m_adsEnabled && !m_adMedia.isEmpty(); }
    bool successResetPending() const { return m_successReset.isActive(); }
    // The return to idle is a child timer of this name, so tests can end its time without waiting.
    static constexpr char kSuccessResetTimerName[] = "successReset";

    QString state() const; // "idle" when missing
    QVariantList items() const; // empty unless a list
    double amount(const QString& key) const;
    // "success", "payment", "active" (with items) or "idle" for anything else.
    QString viewName() const;

signals:
    void changed();

private:
    void resetToIdle();

    QVariantMap m_payload;
    bool m_adsEnabled = false;
    QStringList m_adMedia;
    bool m_shown = true;
    QTimer m_successReset;
};

// A number, or a numeric text, else 0.
double displayAmountValue(const QVariant& value);
// Two decimals with a point and the lira sign: "250.00 ₺".
QString displayMoneyText(double amount);
// Video files are shown as a placeholder, never played.
bool isVideoMediaPath(const QString& path);

} // namespace tarvo::devices
