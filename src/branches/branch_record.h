#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::branches {

// One row of business_branches.
struct BranchRecord {
    qint64 id = 0;
    QString name;
    QString managerEmail;
    QString authorizedPerson;
    QString phone;
    bool isMain = false;
    std::optional<QString> primaryDeviceId; // the device code of the register that serves the branch
    qint64 sortOrder = 0;
    QString createdAt;
    QString updatedAt;

    static BranchRecord fromMap(const QVariantMap& row);
    // The row's column keys; "is_main" as a boolean.
    QVariantMap toMap() const;

    // The editable fields; a field left empty keeps the old value, so a device code cannot be
    // cleared this way.
    struct Changes {
        std::optional<QString> name;
        std::optional<QString> managerEmail;
        std::optional<QString> authorizedPerson;
        std::optional<QString> phone;
        std::optional<QString> primaryDeviceId;
    };
    BranchRecord withChanges(const Changes& changes) const;

    // A stored device code that is not blank.
    bool isLinked() const { return primaryDeviceId && !primaryDeviceId->trimmed().isEmpty(); }
};

// One register of the business's branch network as the cloud reports it.
struct BranchNetworkRow {
    QString name;
    QString primaryDeviceId;
    std::optional<QDateTime> lastBackupAt; // local time
    bool hasBackup = false;
    bool online = false; // a backup less than 26 hours old (a time ahead of now counts as recent)
    double todayRevenue = 0;
    std::optional<QString> id;
    std::optional<QString> businessId;
    std::optional<QString> companyName;
    std::optional<qint64> localId;
};

inline constexpr qint64 kOnlineBackupSeconds = 93'600;

BranchNetworkRow readBranchNetworkRow(const QJsonObject& object, const QDateTime& now);

struct BranchNetworkResult {
    bool ok = false;
    std::optional<QString> organizationId;
    QList<BranchNetworkRow> rows;
    std::optional<QString> message;
};

// Reads a reply of branch-network-sync ("fetch" and "sync" alike). Never throws.
BranchNetworkResult parseBranchNetworkReply(const QByteArray& body, int status, const QDateTime& now);

// The username of a branch manager: the part before the first "@", trimmed and lower-cased, with
// everything but a-z, 0-9 and "_" removed; "sube_yonetici" when nothing is left.
QString usernameFromEmail(const QString& email);

inline constexpr char kTemporaryPasswordAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
// Ten characters drawn uniformly from the alphabet above with the system's secure random source.
QString generateTemporaryPassword();

// The franchise settings as stored texts read them.
QString normalizeCatalogMode(const std::optional<QString>& stored); // "local", "central_hq", "central_branch"
QString normalizeStockMode(const std::optional<QString>& stored); // "shared", "branch"
qint64 parseProductSyncVersion(const std::optional<QString>& stored); // 0 when missing or not an integer

inline constexpr char kCatalogModeSetting[] = "franchise_catalog_mode";
inline constexpr char kStockModeSetting[] = "franchise_stock_mode";
inline constexpr char kProductSyncVersionSetting[] = "product_sync_version";
inline constexpr char kActiveBranchSetting[] = "active_branch_id";

// The text shown after "Mod: " on the central catalogue card.
QString catalogModeLabel(const QString& mode);

// A stock transfer row's quantity in its product's unit (getStockTransfers gives the unit): "5 adet"
// for pieces or a product without a unit, "1,5 Kg" for a measured one.
QString transferQuantityText(const QVariantMap& transfer);

} // namespace tarvo::branches
