#pragma once

#include "core/operation_mode.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <stdexcept>

namespace tarvo::auth {

// The user record is the signed-in user's `users` row as a map keyed by column name, as the sign-in
// read it. Its `permissions` is the permission map {module: {right key: bool}}, as stored JSON text or
// as a map built in memory. A right is granted only by the JSON boolean true; the role "ADMIN"
// (exactly that text) grants every right. No check here fails: malformed data grants nothing.

class JsonFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One JSON value as text: objects become QVariantMap, arrays QVariantList, integers qint64, other
// numbers double, null a null QVariant. Anything but exactly one value (blanks around it allowed)
// throws JsonFormatError.
QVariant decodeJson(const QString& text);

// A stored JSON field as a string-keyed map: a map as it is, a text decoded when it holds an object,
// anything else (null, empty or broken text, a list, a number) an empty map. Never throws.
QVariantMap decodeJsonMap(const QVariant& value);
QVariantMap readUserPermissions(const QVariantMap& record); // decodeJsonMap(record["permissions"])

bool isAdmin(const QVariantMap& record); // role is exactly "ADMIN"

// The plain test of one right, without regard to who is signed in.
bool userHasPermission(const QVariantMap& record, const QString& module, const QString& key);

// The staff profile's position contains "garson" (trimmed, Turkish lower case).
bool isWaiterByPosition(const QVariantMap& record);

// One user's rights decoded once, for screens that test many rights in one redraw. It answers for the
// record it was built from, signed in or not. A default-built set grants nothing.
class PermissionSet {
public:
    PermissionSet() = default;
    bool isAdmin() const { return m_admin; }
    const QVariantMap& permissions() const { return m_permissions; } // empty for administrators

private:
    friend PermissionSet buildPermissionSet(const QVariantMap& record);
    bool m_admin = false;
    QVariantMap m_permissions;
};

PermissionSet buildPermissionSet(const QVariantMap& record);
bool permissionSetAllows(const PermissionSet& set, const QString& module, const QString& key);

// Whether a record is the signed-in user's as it was at sign-in (same id, role text and permissions
// digest). The staff session provides it; an empty function means nobody is signed in.
using StaffSessionCheck = std::function<bool(const QVariantMap& record)>;

// The checks bound to the staff session and the business operation mode, both read at each call.
class PermissionChecks {
public:
    // modeSource must outlive this object.
    PermissionChecks(StaffSessionCheck isStaffSessionValidFor, const core::OperationModeSource& modeSource);

    // Both fail for every record, administrators included, unless it is the signed-in user's.
    bool hasPermission(const QVariantMap& record, const QString& module, const QString& key) const;
    bool hasAnyModulePermission(const QVariantMap& record, const QString& module) const;

    bool canApproveRestaurantOrders(const QVariantMap& record) const; // restaurant mode; no session needed
    bool canUseWaiterModule(const QVariantMap& record) const; // restaurant mode
    bool canSeeOwnerDashboard(const QVariantMap& record) const; // any mode
    bool isWaiterOnlyUser(const QVariantMap& record) const;

private:
    bool isRestaurantMode() const;
    bool isSignedInRecord(const QVariantMap& record) const;

    StaffSessionCheck m_isStaffSessionValidFor;
    const core::OperationModeSource* m_modeSource;
};

} // namespace tarvo::auth
