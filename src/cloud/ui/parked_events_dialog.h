#pragma once

#include "cloud/business_feed.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QTableWidget;

namespace tarvo::sales {
class SaleRecordService;
struct SaleStockReview;
} // namespace tarvo::sales

namespace tarvo::core {
class KitButton;
}

namespace tarvo::cloud {
class BusinessSyncListener;
class DataFlowStatus;
} // namespace tarvo::cloud

namespace tarvo::cloud::ui {

// What one decision on the list came to: whether it went through and the line that says so.
struct DecisionOutcome {
    bool done = false;
    QString message;
};

// What the main register's list of set-aside events and short-stock sales works with; everything
// must outlive the dialog.
struct ParkedEventsServices {
    BusinessEventFeed* feed = nullptr;
    BusinessSyncListener* listener = nullptr;
    sales::SaleRecordService* sales = nullptr;
    // Asked anew before every decision: only a manager may apply, leave out or close these.
    std::function<QCoro::Task<bool>()> mayDecide;
    // The user log rows of the decisions.
    std::function<void(const QString& what, bool applied)> logRetried;
    std::function<void(const QString& what, const QString& reason)> logDismissed;
    std::function<void(qint64 orderId, const QString& notes)> logReviewed;
    // Tells when sales arrived, so that the counts of what waits follow; none: they follow parking only.
    DataFlowStatus* dataFlow = nullptr;
};

// One line that says what an event was, for people: "Telefon satışı — 2 kalem, ₺150,00 (Nakit)".
QString describeFeedEvent(const BusinessFeedEvent& event);

// "Bekletilen Olaylar": the events from other devices that this register could not apply, each with
// its reason, to be tried again or left out, and the sales paid elsewhere that took more stock than
// there was, to be looked at.
class ParkedEventsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ParkedEventsDialog(ParkedEventsServices services, QWidget* parent = nullptr);

    QCoro::Task<> reload();
    QCoro::Task<> retrySelected();
    QCoro::Task<> dismissSelected();
    QCoro::Task<> markSelectedReviewed();

    QTableWidget* eventsTable() const { return m_events; }
    QTableWidget* reviewsTable() const { return m_reviews; }
    QLabel* messageLabel() const { return m_message; }
    core::KitButton* retryButton() const { return m_retry; }
    core::KitButton* dismissButton() const { return m_dismiss; }
    core::KitButton* reviewedButton() const { return m_reviewed; }

private:
    std::optional<ParkedFeedEvent> selectedEvent() const;
    std::optional<qint64> selectedReview() const;
    void showMessage(const QString& text, bool failure);
    void updateButtons();
    QCoro::Task<bool> allowed();
    // Asks the right, then runs the decision with the buttons held and shows what it came to.
    QCoro::Task<> decide(std::function<QCoro::Task<DecisionOutcome>()> work);

    ParkedEventsServices m_services;
    QList<ParkedFeedEvent> m_parked;
    QList<qint64> m_reviewIds;
    QList<QString> m_reviewNotes;
    QTableWidget* m_events;
    QTableWidget* m_reviews;
    QLabel* m_message;
    core::KitButton* m_retry;
    core::KitButton* m_dismiss;
    core::KitButton* m_reviewed;
    bool m_busy = false;
};

// The settings row that tells how many events wait and how many sales wait for a stock review, and
// opens the list.
class ParkedEventsCard : public QWidget {
    Q_OBJECT
public:
    // A settings row always says how things stand; a banner shows only while something waits.
    enum class Look { settingsRow, banner };
    explicit ParkedEventsCard(ParkedEventsServices services, QWidget* parent = nullptr, Look look = Look::settingsRow);

    QCoro::Task<> refresh();
    QLabel* summaryLabel() const { return m_summary; }
    core::KitButton* openButton() const { return m_open; }
    // Opens the list over the card's window; the counts follow when it closes.
    ParkedEventsDialog* openList();

private:
    ParkedEventsServices m_services;
    Look m_look;
    QLabel* m_summary;
    core::KitButton* m_open;
};

// The dashboard's banner of what waits from other devices: a strip that takes no room while nothing
// waits, following parked events and arriving sales.
QWidget* makeParkedEventsBanner(ParkedEventsServices services, QWidget* parent = nullptr);

} // namespace tarvo::cloud::ui
