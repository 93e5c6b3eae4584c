/*
 * Turns incoming cart messages into the state a display screen reads. An accepted message replaces
 * the payload, the ad settings are derived from it, and changed() tells listeners to read again. A
 * success message also starts a one-shot timer that brings the payload back to idle. Payload
 * values are untyped, so the accessors check types and fall back to idle, an empty list or 0.
 */
#include "devices/customer_display_state.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <stdexcept>

namespace tarvo::devices {

CustomerDisplayState::CustomerDisplayState(std::chrono::milliseconds successReset, QObject* parent)
    : QObject(parent)
    , m_payload { { QStringLiteral("state"), QStringLiteral("idle") } }
{
    // Makes the member timer findable as a child by name. It is not deleted twice: as a member it
    // is destroyed before the QObject base, and its destructor removes it from the parent's
    // children.
    m_successReset.setParent(this);
    m_successReset.setObjectName(QLatin1String(kSuccessResetTimerName));
    m_successReset.setSingleShot(true);
    m_successReset.setInterval(successReset);
    connect(&m_successReset, &QTimer::timeout, this, &CustomerDisplayState::resetToIdle);
}

std::optional<QString> CustomerDisplayState::handleDisplayUpdate(const QString& method, const QString& argument)
{
    if (method != QLatin1String(kUpdateCartMethod))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(argument.toUtf8(), &error);
    // Parsing comes before the m_shown test, so malformed text throws even while the screen is
    // hidden.
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error(("Geçersiz JSON: " + error.errorString()).toStdString());
    if (!document.isObject() || !m_shown)
        return std::nullopt;

    m_payload = document.object().toVariantMap();
    const QVariant ads = m_payload.value(QStringLiteral("adsEnabled"));
    // Only a JSON true counts; 1 or "true" leaves ads off.
    m_adsEnabled = ads.typeId() == QMetaType::Bool && ads.toBool();
    // Cleared on each accepted message, so paths from an earlier one cannot linger when ads are
    // off or the list is missing.
    m_adMedia.clear();
    const QVariant media = m_payload.value(QStringLiteral("adMediaPaths"));
    if (m_adsEnabled && media.typeId() == QMetaType::QVariantList) {
        for (const QVariant& path : media.toList()) {
            const QString text = path.toString();
            // Trimming is only for the blank test; the path is stored as received.
            if (!text.trimmed().isEmpty())
                m_adMedia.append(text);
        }
    }
    const QString state = m_payload.value(QStringLiteral("state")).toString();
    // start() on a running timer begins the interval again, so a repeated success gets its full
    // time. A payment cancels the pending return to idle.
    if (state == QLatin1String("success"))
        m_successReset.start();
    else if (state == QLatin1String("payment"))
        m_successReset.stop();
    emit changed();
    return QStringLiteral("ok");
}

void CustomerDisplayState::resetToIdle()
{
    if (!m_shown)
        return;
    // Only these two keys change; totals and ad settings from the last message stay.
    m_payload.insert(QStringLiteral("state"), QStringLiteral("idle"));
    m_payload.insert(QStringLiteral("items"), QVariantList());
    emit changed();
}

QString CustomerDisplayState::state() const
{
    const QVariant value = m_payload.value(QStringLiteral("state"));
    return value.isValid() && !value.isNull() ? value.toString() : QStringLiteral("idle");
}

QVariantList CustomerDisplayState::items() const
{
    const QVariant value = m_payload.value(QStringLiteral("items"));
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

double CustomerDisplayState::amount(const QString& key) const
{
    return displayAmountValue(m_payload.value(key));
}

QString CustomerDisplayState::viewName() const
{
    const QString current = state();
    if (current == QLatin1String("success") || current == QLatin1String("payment"))
        return current;
    // An active cart without items falls through to the idle view.
    if (current == QLatin1String("active") && !items().isEmpty())
        return current;
    return QStringLiteral("idle");
}

double displayAmountValue(const QVariant& value)
{
    // JSON numbers arrive as Double or LongLong. A bool matches neither this test nor the text one
    // and yields 0.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int
        || value.typeId() == QMetaType::LongLong)
        return value.toDouble();
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        return ok ? parsed : 0;
    }
    return 0;
}

QString displayMoneyText(double amount)
{
    // The 'f' format adds no thousands separator, so 1234.5 becomes "1234.50 ₺".
    return QString::number(amount, 'f', 2) + QStringLiteral(" ₺");
}

bool isVideoMediaPath(const QString& path)
{
    // Lower-casing first lets "Promo.MP4" match.
    const QString lower = path.toLower();
    for (const char* extension : { ".mp4", ".mov", ".avi", ".mkv", ".webm" }) {
        if (lower.endsWith(QLatin1String(extension)))
            return true;
    }
    return false;
}

} // namespace tarvo::devices
