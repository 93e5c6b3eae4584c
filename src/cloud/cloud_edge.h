#pragma once

#include "cloud/cloud_client.h"
#include "core/ordered_json.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>

namespace tarvo::data {
class SecureStore;
}

namespace tarvo::cloud {

class DeviceCodeSource;

// The header that proves which installation sends a request: a random secret made once per
// installation and kept in the secure store. The device code alone is short enough to guess.
inline constexpr const char* kDeviceKeyHeader = "X-Tarvo-Device-Key";
inline constexpr const char* kDeviceKeySecureName = "cloud_device_key";

// The call by which a new installation has the cloud take its device code under its key; the reply
// says "device_code_taken" when another installation holds the code.
inline const QString kDeviceClaim = QStringLiteral("device-claim");

inline constexpr const char* kUnreadableReplyMessage = "Sunucu yanıtı okunamadı.";
inline constexpr const char* kConnectionErrorPrefix = "Bağlantı hatası: ";

// What one edge call came to. On success `reply` is the reply object; on failure `message` says why.
struct EdgeCallResult {
    bool ok = false;
    QString message;
    int status = 0;
    QJsonObject reply;
};

// The texts of one edge call.
struct EdgeCallTexts {
    QString notConfigured; // no request is made
    QString failed; // a refusal without a message of its own
};

// The rule every edge reply follows: a body that is no JSON at all is a connection error, JSON that is
// not an object is unreadable, success needs a status below 400 and "success" the JSON value true,
// anything else fails with the reply's "message" or the call's own text.
EdgeCallResult readEdgeReply(const CloudReply& reply, const QString& failedText);

// The JSON text of a value as the reply's message shows it ("42" for 42, the text itself for a text).
QString jsonValueText(const QJsonValue& value);

// The cloud calls of this installation: the request base, the headers and the one-off edge POST.
// Everything it is given must outlive it.
class CloudEdge {
public:
    CloudEdge(CloudClient& client, DeviceCodeSource& deviceCode, data::SecureStore& secrets);

    CloudClient& client() { return m_client; }

    // {"device_id": the device code}; every call copies it and adds its own keys. Until the cloud has
    // taken the code under this installation's key, the first call of a run claims it, drawing
    // another code while another installation holds it.
    QCoro::Task<core::OrderedJson> cloudRequestBase();
    // The device code, claimed as above.
    QCoro::Task<QString> claimedDeviceCode();
    // The installation's device key, made and stored on first use.
    QCoro::Task<QString> deviceKey();
    // The default headers and the device key.
    QCoro::Task<HttpHeaders> edgeHeaders();

    // POSTs the body to the edge function through a one-off connection and reads the reply by the edge
    // rule. Never throws: whatever goes wrong on the way comes back as "Bağlantı hatası: " + its text.
    QCoro::Task<EdgeCallResult> postEdgeFunction(QString name, core::OrderedJson body,
        std::chrono::milliseconds timeout, EdgeCallTexts texts, qint64 maxReplyBytes = 0);

private:
    CloudClient& m_client;
    DeviceCodeSource& m_deviceCode;
    data::SecureStore& m_secrets;
    static constexpr std::chrono::minutes kClaimRetryAfter { 10 };
    std::optional<QString> m_deviceKey;
    bool m_claiming = false;
    std::optional<std::chrono::steady_clock::time_point> m_claimAgainAt;
};

} // namespace tarvo::cloud
