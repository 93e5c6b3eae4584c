/*
 * Decides whether a user record grants a right, from its role and its decoded permission map. The
 * free functions judge the record alone, and userHasPermission decodes the map anew for each
 * non-administrator call, while buildPermissionSet decodes it once for permissionSetAllows.
 * PermissionChecks builds on the same functions and adds the staff session and the operation mode,
 * though not every check asks for both. Broken or missing permission data becomes an empty map on
 * the way, so it ends as a refusal and not as an error.
 */
#include "auth/permissions.h"

#include "auth/right_keys.h"
#include "core/turkish_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantHash>

#include <algorithm>

namespace tarvo::auth {

namespace {

const QString kPermissionsKey = QStringLiteral("permissions");

bool isJsonTrue(const QVariant& value)
{
    // QVariant::toBool also converts numbers and text, so without the type test a stored 1 or
    // "true" would grant the right.
    return value.metaType().id() == QMetaType::Bool && value.toBool();
}

// Only a decoded JSON object counts as a module; {"satis": true} grants nothing.
bool moduleGrants(const QVariantMap& permissions, const QString& module, const QString& key)
{
    const QVariant rights = permissions.value(module);
    if (rights.metaType().id() != QMetaType::QVariantMap)
        return false;
    return isJsonTrue(rights.toMap().value(key));
}

} // namespace

QVariant decodeJson(const QString& text)
{
    // QJsonDocument takes only an object or an array at the top; wrapping the text in a list lets it
    // read any single value, and the one-element test refuses "", "1,2" and the like.
    QJsonParseError error;
    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &error);
    // Text such as "1,2" parses without error as two elements, and errorString would then report
    // no error, so a wrong count gets a message of its own.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        throw JsonFormatError(
            QStringLiteral("Geçersiz JSON: %1").arg(error.error != QJsonParseError::NoError
                    ? error.errorString()
                    : QStringLiteral("tek bir değer bekleniyordu"))
                .toStdString());
    return document.array().at(0).toVariant();
}

QVariantMap decodeJsonMap(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QVariantMap:
        return value.toMap();
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
    case QMetaType::QJsonObject:
        return value.toJsonObject().toVariantMap();
    case QMetaType::QString: {
        const QString text = value.toString();
        // Spares an empty field the throw and catch that decodeJson would go through for it.
        if (text.isEmpty())
            return {};
        try {
            const QVariant decoded = decodeJson(text);
            if (decoded.metaType().id() == QMetaType::QVariantMap)
                return decoded.toMap();
        } catch (const JsonFormatError&) {
        }
        // Reached by broken text and by valid JSON that is not an object, such as "null" or "[1]".
        return {};
    }
    // A missing field ends here, and so does a QByteArray even when it holds valid JSON.
    default:
        return {};
    }
}

QVariantMap readUserPermissions(const QVariantMap& record)
{
    return decodeJsonMap(record.value(kPermissionsKey));
}

bool isAdmin(const QVariantMap& record)
{
    const auto role = record.constFind(QStringLiteral("role"));
    return role != record.constEnd() && !role->isNull() && role->toString() == QLatin1String("ADMIN");
}

bool userHasPermission(const QVariantMap& record, const QString& module, const QString& key)
{
    // Administrators pass before any JSON is decoded, so a damaged permissions field does not lock
    // them out.
    if (isAdmin(record))
        return true;
    return moduleGrants(readUserPermissions(record), module, key);
}

bool isWaiterByPosition(const QVariantMap& record)
{
    const QVariantMap profile = decodeJsonMap(record.value(QStringLiteral("personal_info")));
    const auto position = profile.constFind(QStringLiteral("position"));
    if (position == profile.constEnd() || position->isNull())
        return false;
    // A substring test, so "Baş Garson" counts as well as "GARSON".
    return core::turkishLower(position->toString().trimmed()).contains(QLatin1String("garson"));
}

PermissionSet buildPermissionSet(const QVariantMap& record)
{
    PermissionSet set;
    set.m_admin = isAdmin(record);
    // The map stays empty for an administrator because permissionSetAllows asks the role first;
    // code that reads permissions() directly has to do the same. Later changes to the record do
    // not reach the set.
    if (!set.m_admin)
        set.m_permissions = readUserPermissions(record);
    return set;
}

bool permissionSetAllows(const PermissionSet& set, const QString& module, const QString& key)
{
    return set.isAdmin() || moduleGrants(set.permissions(), module, key);
}

PermissionChecks::PermissionChecks(
    StaffSessionCheck isStaffSessionValidFor, const core::OperationModeSource& modeSource)
    : m_isStaffSessionValidFor(std::move(isStaffSessionValidFor))
    , m_modeSource(&modeSource)
{
}

bool PermissionChecks::isRestaurantMode() const
{
    return m_modeSource->operationMode() == core::BusinessOperationMode::restaurant;
}

bool PermissionChecks::isSignedInRecord(const QVariantMap& record) const
{
    // Calling an empty std::function throws std::bad_function_call, so it is tested first and
    // counts as no session.
    return m_isStaffSessionValidFor && m_isStaffSessionValidFor(record);
}

bool PermissionChecks::hasPermission(const QVariantMap& record, const QString& module, const QString& key) const
{
    // The session test has to come first, since userHasPermission passes any administrator's
    // record.
    if (!isSignedInRecord(record))
        return false;
    return userHasPermission(record, module, key);
}

bool PermissionChecks::hasAnyModulePermission(const QVariantMap& record, const QString& module) const
{
    if (!isSignedInRecord(record))
        return false;
    if (isAdmin(record))
        return true;
    const QVariant rights = readUserPermissions(record).value(module);
    if (rights.metaType().id() != QMetaType::QVariantMap)
        return false;
    // The named copy keeps both iterators on one map; two separate toMap() calls would give
    // iterators into different temporaries.
    const QVariantMap map = rights.toMap();
    return std::any_of(map.cbegin(), map.cend(), isJsonTrue);
}

bool PermissionChecks::canApproveRestaurantOrders(const QVariantMap& record) const
{
    if (!isRestaurantMode())
        return false;
    // Calls userHasPermission and not hasPermission, so the record need not be the signed-in
    // user's. Either right is enough.
    return userHasPermission(record, kRestaurantModule, kApproveOrdersRight)
        || userHasPermission(record, kRestaurantModule, kWaiterModuleRight);
}

bool PermissionChecks::canUseWaiterModule(const QVariantMap& record) const
{
    if (!isRestaurantMode())
        return false;
    // isAdmin stands outside hasPermission, so an administrator's record passes without a session
    // match, while any other record needs one.
    return isAdmin(record) || hasPermission(record, kRestaurantModule, kWaiterModuleRight);
}

bool PermissionChecks::canSeeOwnerDashboard(const QVariantMap& record) const
{
    return isAdmin(record) || hasPermission(record, kMobileModule, kOwnerDashboardRight)
        || hasPermission(record, kReportsModule, kDashboardRight);
}

bool PermissionChecks::isWaiterOnlyUser(const QVariantMap& record) const
{
    // Owner dashboard access outweighs waiter rights: a user holding both is not waiter-only.
    if (isAdmin(record) || canSeeOwnerDashboard(record))
        return false;
    if (canUseWaiterModule(record))
        return true;
    // Also reached outside restaurant mode, where canUseWaiterModule is false for everyone. The
    // two order rights still need the session, but the position in the profile is enough by
    // itself.
    return hasPermission(record, kRestaurantModule, kApproveOrdersRight)
        || hasPermission(record, kRestaurantModule, kAddTableOrderRight)
        || isWaiterByPosition(record);
}

} // namespace tarvo::auth
