#include "register/register_schema.h"

#include "register/shift_store.h"

namespace tarvo::cashregister {

namespace {

const QString kTotalsTable = QStringLiteral("accounting_journal_totals");

// The journal's running totals, one row per branch, side and type. An amount that is a whole number
// of kuruş (what the program writes) is added as integer kuruş, so a total never drifts however
// many rows come and go; any other amount (a row from outside with more decimals) is added as it is.
// The branch key tells NULL from every stored value, which a unique key on branch_id would not.
const QString kCreateTotals = QStringLiteral(
    "CREATE TABLE accounting_journal_totals ("
    "branch_key TEXT NOT NULL, branch_id INTEGER, payment_method TEXT NOT NULL, type TEXT NOT NULL, "
    "row_count INTEGER NOT NULL, kurus INTEGER NOT NULL, rest REAL NOT NULL, "
    "PRIMARY KEY (branch_key, payment_method, type)) WITHOUT ROWID;");

QString wholeKurus(const QString& amount)
{
    return QStringLiteral("(abs(%1) < 1e12 AND abs(%1 * 100 - round(%1 * 100)) < 1e-6)").arg(amount);
}

QString kurusOf(const QString& amount)
{
    return QStringLiteral("(CASE WHEN %1 THEN CAST(round(%2 * 100) AS INTEGER) ELSE 0 END)").arg(wholeKurus(amount), amount);
}

QString restOf(const QString& amount)
{
    return QStringLiteral("(CASE WHEN %1 THEN 0.0 ELSE %2 END)").arg(wholeKurus(amount), amount);
}

// Adds one row's amount (sign 1) or takes it away (sign -1).
QString totalsStep(const QString& row, const char* sign)
{
    const QString amount = row + QStringLiteral(".amount");
    return QStringLiteral("INSERT INTO accounting_journal_totals (branch_key, branch_id, payment_method, type, row_count, "
                          "kurus, rest) VALUES (quote(%1.branch_id), %1.branch_id, %1.payment_method, %1.type, %2 1, "
                          "%2 %3, %2 %4) ON CONFLICT (branch_key, payment_method, type) DO UPDATE SET "
                          "row_count = row_count + excluded.row_count, kurus = kurus + excluded.kurus, "
                          "rest = rest + excluded.rest;")
        .arg(row, QString::fromLatin1(sign), kurusOf(amount), restOf(amount));
}

const char* const kTriggerNames[] = { "accounting_journal_totals_insert", "accounting_journal_totals_delete",
    "accounting_journal_totals_update" };

bool totalsInPlace(data::Sql& sql)
{
    const qint64 objects = sql.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE "
                                                     "(type = 'table' AND name = ?) OR (type = 'trigger' AND "
                                                     "tbl_name = 'accounting_transactions' AND name IN (?, ?, ?))"),
                                  { kTotalsTable, QString::fromLatin1(kTriggerNames[0]), QString::fromLatin1(kTriggerNames[1]),
                                      QString::fromLatin1(kTriggerNames[2]) })
                                 .toLongLong();
    return objects == 4;
}

bool totalsCountTheJournal(data::Sql& sql)
{
    return sql.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM accounting_transactions) = "
                                     "(SELECT COALESCE(SUM(row_count), 0) FROM accounting_journal_totals)"))
               .toLongLong()
        == 1;
}

// Built afresh, with its triggers, in one transaction: no row can be written between the sums and
// the first trigger.
void prepareJournalTotals(data::Sql& sql)
{
    sql.transaction([&] {
        if (totalsInPlace(sql) && totalsCountTheJournal(sql))
            return;
        QString script;
        for (const char* name : kTriggerNames)
            script += QStringLiteral("DROP TRIGGER IF EXISTS %1;").arg(QString::fromLatin1(name));
        script += QStringLiteral("DROP TABLE IF EXISTS accounting_journal_totals;") + kCreateTotals;
        script += QStringLiteral("INSERT INTO accounting_journal_totals (branch_key, branch_id, payment_method, type, "
                                 "row_count, kurus, rest) SELECT quote(branch_id), branch_id, payment_method, type, "
                                 "COUNT(*), SUM(%1), TOTAL(%2) FROM accounting_transactions "
                                 "GROUP BY quote(branch_id), payment_method, type;")
                      .arg(kurusOf(QStringLiteral("amount")), restOf(QStringLiteral("amount")));
        script += QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON accounting_transactions BEGIN %2 END;")
                      .arg(QString::fromLatin1(kTriggerNames[0]), totalsStep(QStringLiteral("NEW"), ""));
        script += QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON accounting_transactions BEGIN %2 END;")
                      .arg(QString::fromLatin1(kTriggerNames[1]), totalsStep(QStringLiteral("OLD"), "-"));
        script += QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF amount, payment_method, type, branch_id "
                                 "ON accounting_transactions BEGIN %2 %3 END;")
                      .arg(QString::fromLatin1(kTriggerNames[2]), totalsStep(QStringLiteral("OLD"), "-"),
                          totalsStep(QStringLiteral("NEW"), ""));
        sql.exec(script);
    });
}

} // namespace

void prepareRegisterSchema(data::Sql& sql)
{
    sql.exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_accounting_transactions_created_at ON accounting_transactions(created_at);"
        // The income or expense list of a range reads one type's rows, newest first, without
        // passing over the other type's.
        "CREATE INDEX IF NOT EXISTS idx_accounting_transactions_type_created_at "
        "ON accounting_transactions(type, created_at);"
        "CREATE INDEX IF NOT EXISTS idx_daily_registers_created_at ON daily_registers(created_at);"
        "CREATE INDEX IF NOT EXISTS idx_supplier_transactions_created_at ON supplier_transactions(created_at);"
        "CREATE INDEX IF NOT EXISTS idx_shifts_status ON shifts(status);"
        // The sale record's own index; created here too so the activity check never scans all orders.
        "CREATE INDEX IF NOT EXISTS idx_orders_created_at_id ON orders(created_at, id);"));
    prepareShiftDrawerColumns(sql);
    prepareJournalTotals(sql);
}

std::optional<JournalNet> journalNetFromTotals(data::Sql& sql, const reports::BranchScope& scope)
{
    if (!totalsInPlace(sql) || !totalsCountTheJournal(sql))
        return std::nullopt;
    const auto side = [](const char* method, const char* column) {
        return QStringLiteral("CASE payment_method WHEN '%1' THEN CASE type WHEN 'GELIR' THEN %2 WHEN 'GIDER' THEN -%2 END END")
            .arg(QString::fromLatin1(method), QString::fromLatin1(column));
    };
    const std::optional<QVariantMap> row = sql.queryOne(
        QStringLiteral("SELECT COALESCE(SUM(%1), 0) AS cash_kurus, TOTAL(%2) AS cash_rest, COALESCE(SUM(%3), 0) AS bank_kurus, "
                       "TOTAL(%4) AS bank_rest FROM accounting_journal_totals WHERE 1=1%5")
            .arg(side("KASA", "kurus"), side("KASA", "rest"), side("BANKA", "kurus"), side("BANKA", "rest"),
                reports::branchScopeClausePlain(scope)),
        reports::branchScopeParams(scope));
    if (!row)
        return JournalNet {};
    return JournalNet { double(row->value(QStringLiteral("cash_kurus")).toLongLong()) / 100.0
            + row->value(QStringLiteral("cash_rest")).toDouble(),
        double(row->value(QStringLiteral("bank_kurus")).toLongLong()) / 100.0 + row->value(QStringLiteral("bank_rest")).toDouble() };
}

} // namespace tarvo::cashregister
