#include "auth/first_run_seeds.h"

#include "auth/initial_admin_password.h"
#include "auth/password_hash.h"
#include "auth/permission_catalogue.h"
#include "catalog/category_inference.h"
#include "core/date_time_text.h"
#include "core/ordered_json.h"
#include "core/record_reader.h"
#include "data/app_settings.h"
#include "devices/hardware_settings_store.h"

namespace tarvo::auth {

namespace {

bool tableHasRow(data::Sql& sql, const char* table)
{
    // The table name comes from this file only.
    return sql.queryOne(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(QLatin1String(table))).has_value();
}

QString administratorProfile()
{
    const QString empty;
    return core::OrderedJson::object({
                                         { QStringLiteral("phone"), empty },
                                         { QStringLiteral("tc_kimlik"), empty },
                                         { QStringLiteral("iban"), empty },
                                         { QStringLiteral("address"), empty },
                                         { QStringLiteral("blood_type"), empty },
                                         { QStringLiteral("salary"), empty },
                                         { QStringLiteral("position"), QStringLiteral("Yönetici") },
                                     })
        .toCompactJsonText();
}

} // namespace

void seedFirstAdministrator(data::Sql& sql, const std::function<QString()>& initialAdminPassword, const QDateTime& now)
{
    const std::optional<QVariantMap> row = sql.queryOne(QStringLiteral("SELECT COUNT(*) AS count FROM users"));
    if (row && core::readInt(*row, QStringLiteral("count"), 0) >= 1)
        return;
    if (!initialAdminPassword)
        throw InitialPasswordError(QStringLiteral("İlk yönetici şifresi verilmedi"));
    sql.execute(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, role, "
                               "permissions, personal_info, is_active, created_at) VALUES (?, ?, ?, 1, ?, ?, ?, 1, ?)"),
        { QStringLiteral("Sistem Yöneticisi"), QStringLiteral("admin"), hashPassword(initialAdminPassword()),
            QStringLiteral("ADMIN"), fullAccessPermissions().toCompactJsonText(), administratorProfile(),
            core::isoLocalText(now) });
}

void seedHardwareSettingsRow(data::Sql& sql)
{
    sql.exec(data::schemaStatement(QStringLiteral("hardware_settings")));
    if (tableHasRow(sql, "hardware_settings"))
        return;
    devices::insertHardwareSettingsRow(sql, devices::HardwareSettings());
}

void seedSystemCategories(data::Sql& sql)
{
    if (tableHasRow(sql, "product_categories"))
        return;
    for (const catalog::CategoryRecord& category : catalog::defaultCategories()) {
        sql.execute(QStringLiteral("INSERT INTO product_categories (slug, name, subtitle, sort_order, is_active, "
                                   "is_system) VALUES (?, ?, ?, ?, 1, 1)"),
            { category.slug, category.name, category.subtitle ? QVariant(*category.subtitle) : QVariant(),
                category.sortOrder });
    }
}

void seedMainBranch(data::Sql& sql, const QDateTime& now)
{
    if (tableHasRow(sql, "business_branches"))
        return;
    const QVariantMap company
        = sql.queryOne(QStringLiteral("SELECT * FROM company_info ORDER BY id LIMIT 1")).value_or(QVariantMap());
    // The company name is stored as entered, blanks included; only a name of blanks falls back.
    QString name = core::readText(company, QStringLiteral("my_company_name"));
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Ana Hesap");
    const QString time = core::isoLocalText(now);
    const qint64 id = sql.insert(QStringLiteral("INSERT INTO business_branches (name, manager_email, authorized_person, "
                                                "phone, is_main, sort_order, created_at, updated_at) "
                                                "VALUES (?, '', '', ?, 1, 0, ?, ?)"),
        { name, core::readText(company, QStringLiteral("phone"), QString(QLatin1String(""))), time, time });
    data::writeAppSetting(sql, QStringLiteral("active_branch_id"), QString::number(id));
}

void installFirstRunSeeds(data::SchemaHooks& hooks, std::function<QString()> initialAdminPassword,
    std::shared_ptr<const platform::Clock> clock)
{
    hooks.seedFirstAdministrator = [initialAdminPassword, clock](data::Sql& sql) {
        seedFirstAdministrator(sql, initialAdminPassword, clock->now());
    };
    hooks.seedHardwareSettingsRow = [](data::Sql& sql) { seedHardwareSettingsRow(sql); };
    hooks.seedSystemCategories = [](data::Sql& sql) { seedSystemCategories(sql); };
    hooks.seedMainBranch = [clock](data::Sql& sql) { seedMainBranch(sql, clock->now()); };
}

} // namespace tarvo::auth
