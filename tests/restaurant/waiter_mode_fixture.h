/*
 * Gives tests of the waiter's screens a working restaurant: three stored tables, services over the
 * fixture's database and clock, and simple switches where a right, a picker or the review page
 * would answer. A test prepares its data with assign and submittedOn, builds a screen from
 * waiterServices, then reads labels and snack bars back as text. The callbacks handed out capture
 * the fixture itself, so a flag changed after a screen was built still counts, and the fixture
 * must outlive their use.
 */
#pragma once

#include "restaurant_fixture.h"

#include "core/money_text.h"
#include "platform/haptics.h"
#include "restaurant/order_review_actions.h"
#include "restaurant/qr_menu_settings.h"
#include "restaurant/table_assignment_service.h"
#include "restaurant/waiter_calls.h"
#include "restaurant/ui/waiter_screens.h"
#include "core/ui/snack_bar.h"

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>

namespace tarvo::test {

// Counts pulses in place of vibrating, so a test can assert how often the user would have felt
// one.
class CountingHaptics final : public platform::Haptics {
public:
    void pulse() override { ++pulses; }
    int pulses = 0;
};

// The restaurant fixture with the waiter's services: stored tables and assignments, the waiter calls,
// the review's decisions with their log rows kept, and a top-level phone window for the screens.
class WaiterModeFixture : public RestaurantFixture {
protected:
    void SetUp() override
    {
        RestaurantFixture::SetUp();
        // The rising sort_order values let tests address a table by its index: tables().at(2) is
        // b3.
        setTables(QStringLiteral(R"([{"id":"b1","name":"Bahçe 1","sort_order":0},{"id":"b2","name":"Bahçe 2","sort_order":1},)"
                                 R"({"id":"b3","name":"Bahçe 3","sort_order":2}])"));
        window.resize(390, 844);
    }
    void TearDown() override
    {
        // Open dialogs are rejected first and the queues drained afterwards, so that work set off
        // by their closing runs while the fixture's members still exist.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
                dialog->reject();
        drainEvents();
        drainDatabase(*db);
    }

    // The waiter serves the table, as the register's assignments and the order counts both see it.
    void assign(const QString& tableId, qint64 waiterId)
    {
        // The stored setting is rebuilt from the whole in-memory map, so earlier assignments
        // survive a later call: b1 and then b2 for waiter 7 leaves {"b1":7,"b2":7}.
        waiterTables.waiterOfTable.insert(tableId, waiterId);
        QJsonObject map;
        for (auto it = waiterTables.waiterOfTable.cbegin(); it != waiterTables.waiterOfTable.cend(); ++it)
            map.insert(it.key(), it.value());
        exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('table_waiter_assignments', ?)"),
            { QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact)) });
    }
    // A submitted order of the table with the given name, assigned to nobody in particular.
    qint64 submittedOn(const QString& tableId, const QVariant& tableName, QList<restaurant::TableOrderLine> lines,
        const QString& eventId = {})
    {
        clock->advanceSecs(1); // listed oldest first
        const qint64 id = submitted(std::move(lines), tableId, std::nullopt, eventId);
        // The helper above takes the table's id but no name, so the name is written onto the
        // stored row afterwards.
        exec(QStringLiteral("UPDATE table_orders SET table_name = ? WHERE id = ?"), { tableName, id });
        return id;
    }
    QString setting(const QString& key)
    {
        return scalar(QStringLiteral("SELECT value FROM app_settings WHERE key = ?"), { key }).toString();
    }

    restaurant::ui::WaiterScreenServices waiterServices()
    {
        restaurant::ui::WaiterScreenServices s;
        s.restaurant.tableOrders = &orders;
        s.restaurant.assignments = &assignments;
        s.restaurant.qrMenu = &qrMenu;
        s.restaurant.database = db.get();
        s.restaurant.activeCategoryNames = [] { return QStringList { QStringLiteral("Ana Yemek") }; };
        // A product without an entry in optionGroups yields an empty list, so tests that need no
        // options can leave the hash alone.
        s.restaurant.modifierGroupRows = [this](qint64 productId) -> QCoro::Task<QList<QVariantMap>> {
            co_return optionGroups.value(productId);
        };
        // Each call consumes the next prepared answer; once the list is empty the picker answers
        // nullopt instead of a list of modifiers.
        s.restaurant.showModifierPicker = [this](QWidget*, QList<QVariantMap>, QString, double)
            -> QCoro::Task<std::optional<QList<sales::CartLineModifier>>> {
            std::optional<QList<sales::CartLineModifier>> answer;
            if (!pickedOptions.isEmpty())
                answer = pickedOptions.takeFirst();
            co_return answer;
        };
        s.restaurant.openOrderReview = [this](QWidget*, QVariantMap user, QVariantMap order) { return fakeReview(user, order); };
        s.waiterCalls = &calls;
        s.canApprove = [this](const QVariantMap&) { return mayApprove; };
        s.canAddTableOrders = [this](const QVariantMap&) { return mayAdd; };
        s.haptics = &haptics;
        // Steps by one on each read (1001, 1002, ...), so two reads never give the same time, even
        // within one real microsecond.
        s.nowMicros = [this] { return ++micros; };
        return s;
    }

    // The review as a user who approves the order as it stands (or goes back).
    QCoro::Task<bool> fakeReview(QVariantMap user, QVariantMap order)
    {
        const qint64 id = core::parseIntLoose(order.value(QStringLiteral("id")));
        // Recorded before the decision, so a review that goes back is counted as opened too.
        reviewedOrders.append(id);
        if (!reviewApproves)
            co_return false;
        // The lines come from the stored rows of the order, which makes this an approval without
        // edits.
        auto approving = reviewActions.approveFromReview(
            user.value(QStringLiteral("id")).toLongLong(), order, restaurant::tableOrderLinesFromMaps(itemsOf(id)), {});
        co_await approving;
        co_return true;
    }

    // Visibility is judged relative to the window, so the result does not depend on the window
    // itself being shown. Texts keep the order in which findChildren meets the labels.
    static QStringList labelTexts(const QWidget* root, const QString& name)
    {
        QStringList found;
        for (QLabel* label : root->findChildren<QLabel*>(name))
            if (label->isVisibleTo(root->window()))
                found.append(label->text());
        return found;
    }
    // Empty both when the page has no snack bar host and when its host shows no bar.
    static QString barText(QWidget* page)
    {
        core::SnackBarHost* host = core::SnackBarHost::existingFor(page);
        return host && host->visibleBar() ? host->visibleBar()->text() : QString();
    }

    // Tables must be assigned to id 7 to belong to this user.
    QVariantMap waiter { { QStringLiteral("id"), 7 }, { QStringLiteral("role"), QStringLiteral("USER") } };
    bool mayApprove = true;
    bool mayAdd = true;
    bool reviewApproves = true;
    QList<qint64> reviewedOrders;
    QHash<qint64, QList<QVariantMap>> optionGroups;
    QList<QList<sales::CartLineModifier>> pickedOptions;
    qint64 micros = 1000;
    CountingHaptics haptics;
    QList<auth::AuditEntry> logged;
    QWidget window;

    // The services below take db and clock while the fixture is being constructed, so the base
    // class must have both ready before SetUp runs.
    restaurant::TableAssignmentService assignments { restaurant::TableAssignmentService::Services {
        .database = db.get(), .clock = clock, .publish = {}, .pairedAsPrimary = {} } };
    restaurant::QrMenuSettings qrMenu { restaurant::QrMenuSettings::Services {
        .database = db.get(), .clock = clock, .publish = {}, .pairedAsPrimary = {}, .notifyDataChanged = {} } };
    restaurant::WaiterCallNotifier calls { *db, *clock };
    restaurant::TableOrderReviewActions reviewActions { restaurant::TableOrderReviewActions::Services {
        .orders = &orders,
        .publish = events.poster(),
        .clock = clock,
        .writeLog = [this](auth::AuditEntry entry) {
            // The entry is kept in memory as well as written, so a test can inspect it without
            // querying the log.
            logged.append(entry);
            return auth::writeAuditLog(*db, *clock, entry.action, entry.description, std::nullopt);
        },
    } };
};

} // namespace tarvo::test
