/*
 * Sets up a phone installation for the mobile tests and shows its home in a window of phone size.
 * A test creates a Phone, writes the users and settings it needs through the database, signs a
 * user in and then builds the home over the phone's context. The pages use that context, so the
 * Phone has to outlive the window that holds them. Database work goes through run(), and the
 * asynchronous calls are waited for with await(), so each step is finished when its method
 * returns.
 */
#pragma once

#include "app/app_context.h"
#include "app/ui/phone_screens.h"
#include "auth/password_hash.h"
#include "auth/staff_session.h"
#include "cloud/business_sync_settings.h"
#include "cloud/feed_device.h"
#include "core/business_profile_source.h"
#include "data/app_settings.h"
#include "mobile/ui/mobile_home_screen.h"
#include "mobile/ui/mobile_navigator.h"
#include "support/await.h"
#include "support/waits.h"

#include <QJsonDocument>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tarvo::test {

// An address nothing answers on: the cloud counts as configured, every request fails at once.
inline const QString kDeadCloud = QStringLiteral("https://127.0.0.1:9");

// One phone installation: its context over a temporary data folder and a cloud address.
class Phone : public FeedDevice {
public:
    explicit Phone(QString baseUrl = kDeadCloud, QString anonKey = QStringLiteral("anon"),
        QString machineId = QStringLiteral("machine-phone"))
        : FeedDevice(std::move(baseUrl), std::move(anonKey), std::move(machineId))
    {
    }

    void setMode(const QString& mode)
    {
        // The setting is written first and the profile loaded after it; the other way round the
        // context would still hold the old mode.
        run([mode](data::Sql& sql) { data::writeAppSetting(sql, QStringLiteral("business_operation_mode"), mode); });
        await(context->businessProfile().loadBusinessProfile());
    }

    // A users row; the record as the sign-in would read it.
    QVariantMap addUser(const QString& username, const QString& role, const QVariantMap& permissions = {},
        const QString& fullName = QString(), const QString& password = QStringLiteral("Gizli-2026!"), const QVariantMap& extra = {})
    {
        const QString hash = auth::hashPassword(password);
        const QString rights = QString::fromUtf8(QJsonDocument::fromVariant(permissions).toJson(QJsonDocument::Compact));
        return run([=](data::Sql& sql) {
            // The account is active and needs no password change, so it can be used at once. The
            // username stands in for a full name only if that is null; an empty one passed on
            // purpose is stored as it is.
            const qint64 id = sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, role, "
                                                        "permissions, is_active, created_at) VALUES (?, ?, ?, 0, ?, ?, 1, "
                                                        "'2026-01-01T09:00:00.000')"),
                { fullName.isNull() ? username : fullName, username, hash, role, rights });
            // Runs after the insert, so extra can override a column set above. Its keys become
            // part of the SQL text and must be column names; the values are bound.
            for (auto it = extra.cbegin(); it != extra.cend(); ++it)
                sql.execute(QStringLiteral("UPDATE users SET ") + it.key() + QStringLiteral(" = ? WHERE id = ?"), { it.value(), id });
            // Read back from the table, so the map includes the changes from extra and any column
            // defaults.
            return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value_or(QVariantMap {});
        });
    }
    void signIn(const QVariantMap& user) { await(context->staffSession().startStaffSession(user)); }
    void reloadPairing() { await(cloud::loadBusinessSyncSettings(context->preferences(), context->businessSyncSettings())); }
};

// Rights maps as the permissions column holds them.
inline QVariantMap rights(std::initializer_list<std::pair<const char*, const char*>> granted)
{
    QVariantMap map;
    for (const auto& [module, key] : granted) {
        // value() returns a copy of the module's map, so it is changed and put back. Two pairs for
        // one module therefore add up instead of the second replacing the first.
        QVariantMap keys = map.value(QString::fromLatin1(module)).toMap();
        keys.insert(QString::fromLatin1(key), true);
        map.insert(QString::fromLatin1(module), keys);
    }
    return map;
}

// A phone-sized window holding a page.
inline std::unique_ptr<QWidget> phoneWindow(QWidget* page, QSize size = { 360, 720 })
{
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    // Without margins the page gets the full window width, so a 360 wide window gives it 360.
    layout->setContentsMargins(0, 0, 0, 0);
    // The window owns the page from here on and deletes it when the returned pointer goes.
    page->setParent(window.get());
    layout->addWidget(page);
    window->resize(size);
    window->show();
    return window;
}

// The phone home of a signed-in user as the layout shows it, in a phone-sized window.
struct ShownHome {
    std::unique_ptr<QWidget> window;
    // Both pointers belong to the tree under window and are valid only while it lives.
    mobile::ui::MobileNavigator* navigator = nullptr;
    mobile::ui::MobileHomeScreen* home = nullptr;
};

// Does not start a session itself: the caller signs the user in first. If the page made is not a
// navigator, both pointers stay null.
inline ShownHome openPhoneHome(Phone& phone, const QVariantMap& user, QSize size = { 360, 720 })
{
    ShownHome shown;
    auto* page = app::makePhoneHome(*phone.context, user, nullptr);
    shown.window = phoneWindow(page, size);
    shown.navigator = qobject_cast<mobile::ui::MobileNavigator*>(page);
    shown.home = shown.navigator ? qobject_cast<mobile::ui::MobileHomeScreen*>(shown.navigator->top()) : nullptr;
    return shown;
}

} // namespace tarvo::test
