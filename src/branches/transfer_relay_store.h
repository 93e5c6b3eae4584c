#pragma once

#include "data/sql.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

// The SQL of the stock-transfer relay, run inside the caller's job: what the head office still has to
// send to a branch register, and what a branch register has already booked. Every function throws on
// a database error.
namespace tarvo::branches {

void prepareTransferRelaySchema(data::Sql& sql);

enum class TransferSide { out, in };

// A completed transfer as its sides are relayed.
struct RelayedTransferSides {
    qint64 transferId = 0;
    qint64 fromBranchId = 0;
    qint64 toBranchId = 0;
    qint64 productId = 0;
    double quantity = 0; // in the product's unit, to the thousandth
    QString completedAt;
};

// The device code of the register that serves the branch, upper-cased; empty when the branch is
// served here (no code, or this register's own).
QString relayTargetOf(data::Sql& sql, qint64 branchId, const QString& ownDeviceCode);

// Queues one side for its register, inside the transaction that completed the transfer.
void queueRelayedTransfer(
    data::Sql& sql, const RelayedTransferSides& sides, TransferSide side, const QString& targetDeviceId, const QDateTime& now);

struct OutgoingTransfer {
    QString key;
    QString targetDeviceId;
    QJsonObject transfer;
};

// Oldest first.
QList<OutgoingTransfer> unsentTransfers(data::Sql& sql, int limit);
// Completed transfers with a side the cloud has not taken yet.
QSet<qint64> transfersWaitingToBeSent(data::Sql& sql);
void markTransferSent(data::Sql& sql, const QString& key, const QDateTime& now);
void noteTransferSendFailure(data::Sql& sql, const QString& key, const QString& error);

enum class ReceivedTransferOutcome {
    applied,
    alreadyApplied,
    noProduct, // nothing here matches the product: it waits in the cloud until one does
    unreadable,
};

// Books a transfer relayed to this register, once per key: the product's stock (the active branch's
// in the per-branch mode) changes by the quantity and the journal gets its row, in one transaction.
// The product is the one of the same id when its name or barcode agrees, else the one of the same
// barcode, else of the same name.
ReceivedTransferOutcome applyReceivedTransfer(
    data::Sql& sql, const QString& key, const QString& senderDeviceId, const QJsonObject& transfer, const QDateTime& now);

} // namespace tarvo::branches
