#pragma once

#include "cloud/business_events.h"
#include "sales/cart_line.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace tarvo::platform {
class Clock;
class PreferencesLoader;
} // namespace tarvo::platform

namespace tarvo::sales {
class SaleRecordService;
}

namespace tarvo::cloud {
class BusinessSyncSettings;
}

namespace tarvo::mobile {

// The preferences key of the order events that still have to reach the business feed.
inline constexpr const char* kMobileSaleOutboxKey = "mobile_sale_outbox";

inline const QString kMobileSaleNoRightMessage = QStringLiteral("Mobil satış yetkiniz yok.");

struct MobileSaleOutcome {
    enum class Kind { refused, failed, recorded };
    Kind kind = Kind::failed;
    qint64 orderId = -1;
    cloud::BusinessEventPushResult publish; // for a recorded sale
};

// Records the phone's sales and announces each to the main register as order_created. An event that
// could not be sent waits in the outbox of the preferences store and goes out again, with the same
// payload and event key ("order:<local order id>:<created_at>"), every retry interval while the device
// is paired; the feed answers a repeat of that key with the first event, so a sale never arrives twice.
class MobileSaleService : public QObject {
    Q_OBJECT
public:
    struct Sources {
        sales::SaleRecordService* sales = nullptr;
        cloud::BusinessEventPublisher* events = nullptr;
        platform::PreferencesLoader* preferences = nullptr;
        cloud::BusinessSyncSettings* pairing = nullptr;
        std::shared_ptr<const platform::Clock> clock;
        // Whether the signed-in session may ring up a sale on the phone now.
        std::function<QCoro::Task<bool>()> maySell;
        std::chrono::milliseconds retryInterval = std::chrono::seconds(30);
    };

    explicit MobileSaleService(Sources sources, QObject* parent = nullptr);
    ~MobileSaleService() override;

    // The sale of the lines, paid whole by cash or by card. Runs to its end whoever waits for it.
    QCoro::Task<MobileSaleOutcome> completeMobileSale(
        QList<sales::CartLine> lines, QString paymentType, double cardAmount, double cashAmount);
    // Sends what waits, oldest first; the number still waiting afterwards.
    QCoro::Task<int> resendOutbox();
    QCoro::Task<QStringList> outbox();
    // Starts the periodic resend (idempotent).
    void startOutbox();

private:
    QCoro::Task<bool> enqueue(QString payload);
    QCoro::Task<> dequeue(QString payload);
    QCoro::Task<cloud::BusinessEventPushResult> send(QString payload);

    Sources m_sources;
    QTimer* m_timer = nullptr;
    bool m_resending = false;
};

} // namespace tarvo::mobile
