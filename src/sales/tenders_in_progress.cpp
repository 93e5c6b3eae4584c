/*
 * Keeps a table row for money taken while its sale is not yet stored, and turns rows that stay
 * behind into accounting entries to review. An attempt gets its reference from newSaleReference,
 * its tenders are inserted under it, and they leave the table by a plain delete or through
 * bookReviewEntriesRows. At start-up bookLeftoverTenderRows reads what remains, books and deletes
 * the readable rows, and returns totals that leftoverTendersNotice turns into text. The schema has
 * to be prepared before a function here touches the table.
 */
#include "sales/tenders_in_progress.h"

#include "core/money_text.h"
#include "core/record_reader.h"
#include "platform/log.h"
#include "register/accounting_store.h"
#include "register/journal_time.h"
#include "sales/card_sale.h"
#include "sales/multi_tender.h"

#include <QMap>
#include <QRandomGenerator>
#include <QStringList>

#include <cmath>

namespace tarvo::sales {

namespace {

QVariant optionalText(const std::optional<QString>& text) { return text ? QVariant(*text) : QVariant(); }

// Opens no transaction: both callers run it inside theirs, so the accounting entry and the removal
// of the tender it stands for succeed or fail together.
void insertReviewRow(
    data::Sql& sql, const ReviewEntry& entry, const QDateTime& now, std::optional<qint64> branchId)
{
    cashregister::insertAccountingEntryRow(sql,
        cashregister::accountingEntryToMap(entry.title, QStringLiteral("GELIR"), QStringLiteral("Satış"), entry.amount,
            entry.paymentMethod, cashregister::journalTimeText(now), branchId));
}

// Pairs the tender with its row id, which TenderInProgress lacks and the later delete needs.
struct LeftoverRow {
    qint64 id = 0;
    TenderInProgress tender;
};

// A row as a tender, or none when a field it needs cannot be trusted.
std::optional<LeftoverRow> readLeftoverRow(const QVariantMap& row)
{
    LeftoverRow leftover;
    leftover.id = core::readInt(row, QStringLiteral("id"));
    TenderInProgress& tender = leftover.tender;
    tender.saleReference = core::readText(row, QStringLiteral("sale_reference"));
    tender.flow = core::readText(row, QStringLiteral("flow"));
    tender.kind = core::readText(row, QStringLiteral("kind"));
    const std::optional<double> amount = core::tryParseDoubleLoose(row.value(QStringLiteral("amount")));
    // The NULL test stands apart from the loose parse, so a missing amount is refused whatever the
    // parse returns. NaN has to be caught by isfinite, since NaN <= 0.009 is false. The limit lies
    // just under one kuruş: 0.01 passes, 0.005 does not.
    if (row.value(QStringLiteral("amount")).isNull() || !amount || !std::isfinite(*amount) || *amount <= 0.009)
        return std::nullopt;
    tender.amount = core::roundToKurus(*amount);
    if (tender.kind != kTenderCash && tender.kind != kTenderCard)
        return std::nullopt;
    if (tender.flow != kTenderFlowCardSale && tender.flow != kTenderFlowSplit)
        return std::nullopt;
    // A card_sale row stands for a card approval, so cash under that flow counts as damaged; split
    // accepts both kinds.
    if (tender.flow == kTenderFlowCardSale && tender.kind != kTenderCard)
        return std::nullopt;
    // NULL and empty text both come back as none, so the value_or fallback used when booking also
    // covers an empty stored reference.
    const auto text = [&](const char* key) -> std::optional<QString> {
        const QVariant value = row.value(QLatin1String(key));
        if (value.isNull() || value.toString().isEmpty())
            return std::nullopt;
        return value.toString();
    };
    tender.authCode = text("auth_code");
    tender.rrn = text("rrn");
    tender.reference = text("reference");
    return leftover;
}

} // namespace

QString newSaleReference(const QString& prefix, const QDateTime& now)
{
    // The mask keeps 48 random bits, at most ten characters in base 36, so two attempts in the
    // same millisecond are very unlikely to share a reference.
    return prefix + QString::number(now.toMSecsSinceEpoch()) + QLatin1Char('-')
        + QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFFFull, 36);
}

void prepareTendersInProgressSchema(data::Sql& sql)
{
    // An existing table is left as it is, so a column added here does not reach a database that
    // already has the table. AUTOINCREMENT ids rise, which lets ORDER BY id stand for insertion
    // order.
    sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS tenders_in_progress ("
                            "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                            "sale_reference TEXT NOT NULL, "
                            "flow TEXT NOT NULL, "
                            "kind TEXT NOT NULL, "
                            "amount REAL NOT NULL, "
                            "auth_code TEXT, "
                            "rrn TEXT, "
                            "reference TEXT, "
                            "created_at TEXT NOT NULL, "
                            "user_id INTEGER);"
                            "CREATE INDEX IF NOT EXISTS idx_tenders_in_progress_sale "
                            "ON tenders_in_progress(sale_reference);"));
}

qint64 insertTenderInProgressRow(data::Sql& sql, const TenderInProgress& tender, const QDateTime& now)
{
    // Values bind by position and must stay in step with the column list. Kind and flow are not
    // checked here; a row with an unknown one is refused when leftovers are read.
    return sql.insert(QStringLiteral("INSERT INTO tenders_in_progress (sale_reference, flow, kind, amount, auth_code, "
                                     "rrn, reference, created_at, user_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        { tender.saleReference, tender.flow, tender.kind, core::roundToKurus(tender.amount),
            optionalText(tender.authCode), optionalText(tender.rrn), optionalText(tender.reference),
            cashregister::journalTimeText(now), tender.userId ? QVariant(*tender.userId) : QVariant() });
}

int deleteTenderInProgressRow(data::Sql& sql, qint64 id)
{
    return sql.execute(QStringLiteral("DELETE FROM tenders_in_progress WHERE id = ?"), { id });
}

int deleteTendersOfSale(data::Sql& sql, const QString& saleReference)
{
    return sql.execute(QStringLiteral("DELETE FROM tenders_in_progress WHERE sale_reference = ?"), { saleReference });
}

void bookReviewEntriesRows(data::Sql& sql, const QString& saleReference, const QList<ReviewEntry>& entries,
    const QDateTime& now, std::optional<qint64> branchId)
{
    sql.transaction([&] {
        for (const ReviewEntry& entry : entries)
            if (entry.amount > 0.009)
                insertReviewRow(sql, entry, now, branchId);
        // With an empty reference the entries are still booked and no tender is removed.
        if (!saleReference.isEmpty())
            deleteTendersOfSale(sql, saleReference);
    });
}

LeftoverTenders bookLeftoverTenderRows(data::Sql& sql, const QDateTime& now, std::optional<qint64> branchId)
{
    return sql.transaction([&] {
        LeftoverTenders found;
        // Split parts are summed per payment attempt, in the order they were taken.
        QMap<QString, QPair<double, double>> splitSums; // sale reference -> (cash, card)
        // Deleting by collected id, not by sale reference, keeps a damaged row even when readable
        // rows of the same attempt are booked.
        QList<qint64> bookedIds;
        for (const QVariantMap& row : sql.query(QStringLiteral("SELECT * FROM tenders_in_progress ORDER BY id"))) {
            const std::optional<LeftoverRow> leftover = readLeftoverRow(row);
            if (!leftover) {
                ++found.damaged;
                platform::logFailure(QStringLiteral("Yarım kalan ödeme kaydı okunamadı, inceleme için bırakıldı: "),
                    QStringLiteral("#%1 (%2, %3, %4)")
                        .arg(core::readInt(row, QStringLiteral("id")))
                        .arg(core::readText(row, QStringLiteral("flow")), core::readText(row, QStringLiteral("kind")),
                            row.value(QStringLiteral("amount")).toString()));
                continue;
            }
            const TenderInProgress& tender = leftover->tender;
            if (tender.flow == kTenderFlowCardSale) {
                const CardApproval approval { tender.reference.value_or(tender.saleReference), tender.authCode,
                    tender.amount, tender.rrn };
                insertReviewRow(sql, { unrecordedCardTitle(approval), tender.amount, QStringLiteral("BANKA") }, now,
                    branchId);
            } else {
                // A new reference starts at (0, 0). Rows of cash 30, cash 20 and card 50 under one
                // reference end as (50, 50), booked below as one BANKA and one KASA entry, while
                // booked counts 3.
                QPair<double, double>& sums = splitSums[tender.saleReference];
                (tender.kind == kTenderCash ? sums.first : sums.second) += tender.amount;
            }
            (tender.kind == kTenderCash ? found.cash : found.card) += tender.amount;
            ++found.booked;
            bookedIds.append(leftover->id);
        }
        for (auto it = splitSums.cbegin(); it != splitSums.cend(); ++it) {
            // Adding doubles can leave a tiny remainder, so the sums are rounded before they are
            // tested and booked.
            const double card = core::roundToKurus(it->second);
            const double cash = core::roundToKurus(it->first);
            if (card > 0.009)
                insertReviewRow(sql, { kCancelledSplitCardTitle, card, QStringLiteral("BANKA") }, now, branchId);
            if (cash > 0.009)
                insertReviewRow(sql, { kCancelledSplitCashTitle, cash, QStringLiteral("KASA") }, now, branchId);
        }
        for (const qint64 id : bookedIds)
            deleteTenderInProgressRow(sql, id);
        found.cash = core::roundToKurus(found.cash);
        found.card = core::roundToKurus(found.card);
        return found;
    });
}

QString leftoverTendersNotice(const LeftoverTenders& leftovers)
{
    // Sums up to 0.009 are left out: cash 50 and card 0 give the Nakit part alone, and with
    // neither the brackets go too. The sentence itself appears regardless, so the caller has to
    // check any() first.
    QStringList sums;
    if (leftovers.cash > 0.009)
        sums.append(QStringLiteral("Nakit: ") + core::formatLiraPlain(leftovers.cash));
    if (leftovers.card > 0.009)
        sums.append(QStringLiteral("Kredi Kartı: ") + core::formatLiraPlain(leftovers.card));
    QString text = QStringLiteral("Önceki oturumda tamamlanmayan ödemeler muhasebeye \"İnceleme Gerekiyor\" notuyla eklendi.");
    if (!sums.isEmpty())
        text += QStringLiteral(" (") + sums.join(QStringLiteral(", ")) + QLatin1Char(')');
    return text;
}

} // namespace tarvo::sales
