/*
 * Moves products and current accounts between the database and spreadsheet files. An export checks
 * the right, settles a path, reads the rows on the reading connection and saves the file on a
 * worker thread. An import checks its rights and then has two stages: a planner turns the file's
 * rows into typed records without touching the database, and a writer applies them in one
 * transaction, each row in its own savepoint. Both stages share one ImportProgress, which takes
 * counts out and the stop request in. Their notes are tied to row numbers and merged at the end.
 */
#include "catalog/data_transfer_service.h"

#include "accounts/cari_records.h"
#include "accounts/cari_store.h"
#include "auth/right_keys.h"
#include "auth/staff_session.h"
#include "catalog/barcode.h"
#include "catalog/product_record.h"
#include "catalog/product_sql.h"
#include "catalog/stock_quantity.h"
#include "core/money_text.h"
#include "core/refusals.h"
#include "core/turkish_text.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/file_dialogs.h"
#include "platform/file_opener.h"
#include "platform/log.h"
#include "reports/xlsx_file.h"

#include <QCoroFuture>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrentRun>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvo::catalog {

namespace {

const QString& kProductModule = auth::kProductsModule;
const QString& kCariModule = auth::kCustomersModule;
const QString& kListRight = auth::kSeeListRight;

// Thrown inside the import job when the user asked to stop: the transaction rolls back.
struct TransferCancelled { };

// A warning tied to its row, so the checks before writing and the writes themselves merge in row order.
struct RowNote {
    // Position in the rows as read, counted from 1 with the header included: the row at index 1 is
    // row 2.
    int row = 0;
    QString text;
};

// Takes the list by value because it is sorted here. The sort must be stable: one account row can
// carry both a supplier balance note and a failed update note, and they have to stay in the order
// they were added.
QStringList notesInRowOrder(QList<RowNote> notes)
{
    std::stable_sort(notes.begin(), notes.end(), [](const RowNote& a, const RowNote& b) { return a.row < b.row; });
    QStringList texts;
    texts.reserve(notes.size());
    for (const RowNote& note : notes)
        texts.append(note.text);
    return texts;
}

QString rowPrefix(int row) { return QStringLiteral("Satır %1: ").arg(row); }

// Joins the parts instead of using placeholders, so a name holding "%1" is shown as it is. The
// tail is UTF-8 and brings its own leading blank.
QString quotedName(int row, const QString& name, const char* tail)
{
    return rowPrefix(row) + QLatin1Char('"') + name + QLatin1Char('"') + QString::fromUtf8(tail);
}

QString twoDecimals(double value)
{
    // Infinite and not-a-number values are written as zero as well. The bound is half of the last
    // decimal: -0.004 would otherwise be printed with a minus sign before zeros, while -0.006
    // gives "-0.01".
    if (!std::isfinite(value) || std::fabs(value) < 0.005)
        return QStringLiteral("0.00"); // never "-0.00"
    return QString::number(value, 'f', 2);
}

// Prices as stored: numbers, or texts written with a decimal comma; 0 when unreadable.
double exportedPrice(const QVariant& value)
{
    if (core::isIntegerVariant(value) || core::isFloatingVariant(value))
        return value.toDouble();
    // A null price goes out as 0, not as an empty cell.
    return value.isNull() ? 0 : core::readDecimalText(value.toString()).value_or(0);
}

// Stock in the product's unit as the import reads it back: whole as a whole number, a measured one
// with its decimals after a comma ("2,4"); a text holding a number read, 0 when unreadable.
QString exportedStock(const QVariant& value)
{
    return stockText(readStockValue(value));
}

// Rows may be shorter than the header; a missing column reads like an empty cell, so the planners
// need only one test for both.
QString cellAt(const QStringList& row, int column) { return column < row.size() ? row.at(column) : QString(); }

// Digit groups typed with blanks ("1 250,50", also the no-break spaces spreadsheets put there).
QString withoutBlanks(QString text)
{
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
}

// Why a cell could not be read, for the skipped row's warning.
struct Unreadable {
    int column = 0;
    QString text;
};

std::optional<double> readDecimalCell(const QString& cell)
{
    return core::readDecimalText(withoutBlanks(cell));
}

// The decimal read of a stock cell; its unit decides what of it is kept (importedStock).
std::optional<double> readStockCell(const QString& cell)
{
    const std::optional<double> value = readDecimalCell(cell);
    // The bound keeps the value far inside the range of qint64, which importedStock converts to
    // for products counted in pieces. A cell beyond it is treated like one that holds no number,
    // and the planner skips its row.
    if (!value || std::fabs(*value) > 1e15)
        return std::nullopt;
    return value;
}

// A product counted in pieces keeps the whole part ("12.7" and "12,5" are 12); a measured one keeps
// three decimals ("2,4" kg stays 2,4), so a file read back gives the stock it was written with.
QVariant importedStock(double cell, bool wholeUnits)
{
    // trunc cuts towards zero, so -3.7 becomes -3 and not -4.
    return wholeUnits ? QVariant(qint64(std::trunc(cell))) : stockValue(cell);
}

// A barcode a spreadsheet turned into a rounded number ("8,69E+12") has lost its digits.
bool isExponentBarcode(const QString& text)
{
    // The whole cell has to match, with digits on both sides of the letter, so codes such as "E12"
    // or "12E" stay usable barcodes.
    static const QRegularExpression exponent(QStringLiteral("^[+-]?\\d+([.,]\\d+)?[eE][+-]?\\d+$"));
    return exponent.match(text).hasMatch();
}

// Headers typed in capitals come with either "I": "MUSTERI" and "MÜŞTERİ" are both the word.
QStringList lowerWords(const QStringList& row)
{
    // The cells are joined with a blank so that words of neighbouring cells cannot run together.
    // Any character other than a letter or a digit ends a word: "Stok-Miktar" gives two words, and
    // a run of such characters gives no empty ones.
    const QString joined = core::foldForCompare(row.join(QLatin1Char(' ')));
    QStringList words;
    QString word;
    for (const QChar c : joined) {
        if (c.isLetterOrNumber()) {
            word.append(c);
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
    }
    // The last word has no separator after it, so it is added here.
    if (!word.isEmpty())
        words.append(word);
    return words;
}

// Compares whole words, not parts of them: "ad" is found in "Ad Soyad" but not in "Adres", which
// keeps a record that merely contains those letters from being taken for a header. The candidates
// have to be written in the folded form that lowerWords gives.
bool holdsWord(const QStringList& row, std::initializer_list<QString> candidates)
{
    const QStringList words = lowerWords(row);
    for (const QString& candidate : candidates) {
        if (words.contains(candidate))
            return true;
    }
    return false;
}

// Headers are words; a first row holding a number is more likely a record taken for a header.
bool looksLikeHeader(const QStringList& row)
{
    for (const QString& cell : row) {
        // An empty cell says nothing either way and is passed over, so a row of empty cells still
        // passes as a header.
        if (!cell.isEmpty() && readDecimalCell(cell))
            return false;
    }
    return true;
}

// Where the planner's loop begins, and what dropping the first row costs: a skip with its note
// when that row may have been a record.
struct HeaderOutcome {
    int firstDataIndex = 0;
    int skipped = 0;
    QList<RowNote> notes;
};

// A recognised header moves the first data row to index 1 in silence. If the row also holds a
// number, as "123; Barkod okuyucu; Genel; 250" does, it is dropped all the same, but it counts as
// skipped and is quoted in a note, so the user can see that a record may have been left out.
HeaderOutcome checkHeader(const core::SpreadsheetRows& rows, bool isHeader)
{
    HeaderOutcome outcome;
    if (rows.isEmpty() || !isHeader)
        return outcome;
    outcome.firstDataIndex = 1;
    if (!looksLikeHeader(rows.first())) {
        QStringList cells;
        for (const QString& cell : rows.first()) {
            if (!cell.isEmpty())
                cells.append(cell);
        }
        QString shown = cells.join(QLatin1Char(' '));
        // Keeps the quoted row within 80 characters: 77 of its own and three dots.
        if (shown.size() > 80)
            shown = shown.left(77) + QStringLiteral("...");
        outcome.skipped = 1;
        outcome.notes.append({ 1, rowPrefix(1) + QStringLiteral("başlık satırı sayılarak atlandı (%1).").arg(shown) });
    }
    return outcome;
}

// ---- products ----------------------------------------------------------------------------------

struct PlannedProduct {
    // Row number counted from 1, carried along for the notes of the write stage.
    int row = 0;
    QString barcode; // empty: none
    QString name;
    QString category; // empty: none given
    // No value stands for an empty cell: an update then leaves the stored value alone, while a new
    // product gets 0. An unreadable cell never gets this far, as its row is skipped.
    std::optional<double> buyPrice;
    std::optional<double> price;
    std::optional<double> stock; // as read; importedStock keeps what the product's unit takes
};

// What the planner hands to the writer. A file without any rows sets empty; a file with only a
// header leaves it false and has no planned rows. The error text is filled by readAndPlan, when
// reading or planning threw.
struct ProductPlan {
    QList<PlannedProduct> rows;
    QList<RowNote> notes;
    int skipped = 0;
    bool empty = false;
    QString error;
};

// Reads the cells by position, in the order of productTransferHeaders. The wording of the header
// only decides whether the first row is dropped; it does not tell which column is which.
ProductPlan planProductImport(const core::SpreadsheetRows& rows)
{
    ProductPlan plan;
    if (rows.isEmpty()) {
        plan.empty = true;
        return plan;
    }
    const HeaderOutcome header = checkHeader(rows, isProductHeaderRow(rows.first()));
    plan.skipped += header.skipped;
    plan.notes += header.notes;
    const QStringList& headers = productTransferHeaders();
    // A barcode names one product: a second row with it would overwrite what the first wrote.
    QHash<QString, int> barcodeRows;
    for (qsizetype i = header.firstDataIndex; i < rows.size(); ++i) {
        const QStringList& row = rows.at(i);
        const int n = int(i + 1);
        // A row with fewer than two cells has no place for a name. It is counted but gets no note,
        // unlike a row whose name cell is empty.
        if (row.size() < 2) {
            ++plan.skipped;
            continue;
        }
        PlannedProduct p;
        p.row = n;
        p.name = row.at(1);
        if (p.name.isEmpty()) {
            ++plan.skipped;
            plan.notes.append({ n, rowPrefix(n) + QStringLiteral("ürün adı boş, atlandı.") });
            continue;
        }
        // Holds the first cell that could not be read. The checks below stop looking once it is
        // set, so a row gets a single note however many bad cells it has.
        std::optional<Unreadable> unreadable;
        p.barcode = row.at(0);
        if (isExponentBarcode(p.barcode))
            unreadable = Unreadable { 0, p.barcode };
        p.category = cellAt(row, 2);
        // The two price columns; an empty cell stays without a value instead of becoming 0.
        for (const int column : { 3, 4 }) {
            const QString cell = cellAt(row, column);
            if (cell.isEmpty() || unreadable)
                continue;
            const std::optional<double> value = readDecimalCell(cell);
            if (!value)
                unreadable = Unreadable { column, cell };
            else
                (column == 3 ? p.buyPrice : p.price) = *value;
        }
        const QString stockCell = cellAt(row, 5);
        if (!stockCell.isEmpty() && !unreadable) {
            p.stock = readStockCell(stockCell);
            if (!p.stock)
                unreadable = Unreadable { 5, stockCell };
        }
        if (unreadable) {
            ++plan.skipped;
            plan.notes.append({ n, rowPrefix(n) + QStringLiteral("\"%1\" okunamadı (%2), atlandı.")
                                       .arg(headers.at(unreadable->column), unreadable->text) });
            continue;
        }
        // Reached only by rows that passed the checks above, so a barcode in a skipped row does
        // not block a later good one. With the same barcode in rows 4 and 9, row 4 is planned and
        // row 9 gets a note that names row 4. The key is the form storedBarcode gives, so two
        // spellings that are stored alike count as one.
        if (!p.barcode.isEmpty()) {
            const QString key = storedBarcode(p.barcode).toString();
            if (const auto first = barcodeRows.constFind(key); first != barcodeRows.cend()) {
                ++plan.skipped;
                plan.notes.append({ n, rowPrefix(n) + QStringLiteral("barkod %1 dosyada %2. satırda da var, atlandı.").arg(p.barcode).arg(*first) });
                continue;
            }
            barcodeRows.insert(key, n);
        }
        plan.rows.append(std::move(p));
    }
    return plan;
}

// The two counts cover rows that went through; a refused row leaves only a note.
struct WriteOutcome {
    int added = 0;
    int updated = 0;
    QList<RowNote> notes;
};

// Runs one row's write in its own savepoint (the store functions open one). A refusal of the
// database (a constraint or a trigger) undoes the row alone; any other failure ends the import.
template <typename F>
bool writeRow(F write)
{
    try {
        write();
        return true;
    } catch (const data::SqlError& e) {
        // A full disk or a broken file would hit the following rows too, so only constraint
        // refusals are confined to their row. The primary code is compared because SQLite has a
        // separate extended code for each kind of constraint, such as SQLITE_CONSTRAINT_UNIQUE.
        if (e.primaryCode() != SQLITE_CONSTRAINT)
            throw;
        platform::logFailure(QStringLiteral("İçe aktarılan satır reddedildi: "), e);
        return false;
    }
}

void stepProgress(ImportProgress& progress, qint64 done)
{
    // Stored before the callback runs, so a callback that reads the counter sees the number it was
    // called with.
    progress.done.store(done);
    if (progress.afterRow)
        progress.afterRow(done);
}

// Writes the planned rows in file order. Each row is first matched to a product: by barcode when
// it has one, otherwise by name among the products without a barcode. A match is updated, anything
// else is inserted. Refused rows count as done too, so the progress reaches its total.
WriteOutcome writeProductImport(data::Sql& sql, const QDateTime& now, const QList<PlannedProduct>& rows, ImportProgress& progress)
{
    return sql.transaction([&] {
        WriteOutcome outcome;
        // Products without a barcode by their trimmed name, so a file read back updates them.
        QHash<QString, QList<qint64>> withoutBarcode;
        {
            // The block ends this statement before the first write. Names are collected once, up
            // front, so the loop need not search the table by name for each row.
            data::Statement s = sql.prepare(
                QStringLiteral("SELECT id, name FROM products WHERE barcode IS NULL OR TRIM(barcode) = ''"));
            while (s.step())
                withoutBarcode[s.columnText(1).trimmed()].append(s.columnInt64(0));
        }
        qint64 done = 0;
        for (const PlannedProduct& p : rows) {
            // Asked before each row, so a stop request waits for one row's write at most.
            if (progress.cancelRequested())
                throw TransferCancelled {};
            std::optional<qint64> target;
            bool targetWholeUnits = true;
            if (!p.barcode.isEmpty()) {
                if (const std::optional<ProductRecord> found = lookupProductByBarcode(sql, p.barcode)) {
                    target = found->id;
                    targetWholeUnits = isWholeUnit(found->unitType);
                }
            } else {
                // A name shared by two or more products is ambiguous and gives no target, so the
                // row is added as a new product. Only a single holder of the name is updated.
                const QList<qint64> sameName = withoutBarcode.value(p.name);
                if (sameName.size() == 1) {
                    target = sameName.first();
                    targetWholeUnits = isWholeUnit(
                        sql.scalar(QStringLiteral("SELECT unit_type FROM products WHERE id = ?"), { *target }).toString());
                }
            }
            if (target) {
                // An update keeps what the file does not carry: VAT, unit, critical stock, flags.
                QVariantMap values { { QStringLiteral("name"), p.name } };
                if (!p.category.isEmpty())
                    values.insert(QStringLiteral("category"), p.category);
                if (p.buyPrice)
                    values.insert(QStringLiteral("buy_price"), *p.buyPrice);
                if (p.price)
                    values.insert(QStringLiteral("price"), *p.price);
                if (p.stock)
                    values.insert(QStringLiteral("stock"), importedStock(*p.stock, targetWholeUnits));
                int changed = 0;
                const bool written = writeRow([&] { changed = updateProductRow(sql, now, *target, values); });
                // An update that ran but changed no row counts as failed too and gets the note.
                if (written && changed > 0)
                    ++outcome.updated;
                else
                    outcome.notes.append({ p.row, quotedName(p.row, p.name, " güncellenemedi.") });
            } else {
                // A new product needs a value for everything the file leaves out. An empty barcode
                // is stored as null. The stock is cut to whole units because the unit set here is
                // "Adet": 2.4 in the file is stored as 2.
                const QVariantMap values {
                    { QStringLiteral("barcode"), p.barcode.isEmpty() ? QVariant() : QVariant(p.barcode) },
                    { QStringLiteral("name"), p.name },
                    { QStringLiteral("category"), p.category.isEmpty() ? QStringLiteral("Genel") : p.category },
                    { QStringLiteral("buy_price"), p.buyPrice.value_or(0) },
                    { QStringLiteral("price"), p.price.value_or(0) },
                    { QStringLiteral("stock"), importedStock(p.stock.value_or(0), true) },
                    { QStringLiteral("is_stock_tracked"), 1 },
                    { QStringLiteral("vat_rate"), kDefaultVatRate },
                    { QStringLiteral("critical_stock"), 10 },
                    { QStringLiteral("unit_type"), QStringLiteral("Adet") },
                    { QStringLiteral("is_raw_material"), 0 },
                };
                qint64 id = -1;
                if (writeRow([&] { id = insertProductRow(sql, now, values); })) {
                    ++outcome.added;
                    // Lets a later row with the same name and no barcode find this product: with
                    // no "Poşet" in the table, the first such row inserts it and a second one
                    // updates it instead of adding a twin.
                    if (p.barcode.isEmpty())
                        withoutBarcode[p.name].append(id);
                } else {
                    outcome.notes.append({ p.row, quotedName(p.row, p.name, " eklenemedi.") });
                }
            }
            stepProgress(progress, ++done);
        }
        // A request that came during the last row is still honoured here, before the transaction
        // ends.
        if (progress.cancelRequested())
            throw TransferCancelled {};
        return outcome;
    });
}

// ---- current accounts --------------------------------------------------------------------------

struct PlannedAccount {
    int row = 0;
    QString name;
    // No value when the cell is empty; an update then keeps the stored number.
    std::optional<QString> phone;
    QString type;
    double balance = 0;
};

// Has the same members as ProductPlan because readAndPlan and readAndWriteImport use both types
// through one template.
struct AccountPlan {
    QList<PlannedAccount> rows;
    QList<RowNote> notes;
    int skipped = 0;
    bool empty = false;
    QString error;
};

// Reads by position in the order of cariTransferHeaders. Only the name is required, and a row
// without one is counted without a note. Repeated rows are not looked for here: the writer's
// matcher meets them one after the other, so a second row for the same account updates what the
// first one wrote.
AccountPlan planAccountImport(const core::SpreadsheetRows& rows)
{
    AccountPlan plan;
    if (rows.isEmpty()) {
        plan.empty = true;
        return plan;
    }
    const HeaderOutcome header = checkHeader(rows, isCariHeaderRow(rows.first()));
    plan.skipped += header.skipped;
    plan.notes += header.notes;
    for (qsizetype i = header.firstDataIndex; i < rows.size(); ++i) {
        const QStringList& row = rows.at(i);
        const int n = int(i + 1);
        PlannedAccount a;
        a.row = n;
        a.name = cellAt(row, 0);
        if (a.name.isEmpty()) {
            ++plan.skipped;
            continue;
        }
        const QString phone = cellAt(row, 1);
        if (!phone.isEmpty())
            a.phone = phone;
        // A missing or unknown type gives a customer, so this cell never makes a row unreadable.
        a.type = detectAccountType(cellAt(row, 2));
        const QString balance = cellAt(row, 3);
        if (!balance.isEmpty()) {
            const std::optional<double> value = readDecimalCell(balance);
            if (!value) {
                ++plan.skipped;
                plan.notes.append({ n, rowPrefix(n) + QStringLiteral("\"%1\" okunamadı (%2), atlandı.")
                                           .arg(cariTransferHeaders().at(3), balance) });
                continue;
            }
            a.balance = *value;
        }
        plan.rows.append(std::move(a));
    }
    return plan;
}

// Makes differently written numbers comparable: "0 (212) 55-66" and "02125566" give the same key.
// A country prefix stays in the digits, so a number with it and one without it are different keys.
// A text without digits gives an empty key, which the matcher neither stores nor looks up.
QString phoneDigits(const QString& phone)
{
    QString digits;
    for (const QChar c : phone) {
        if (c.isDigit())
            digits.append(c);
    }
    return digits;
}

// The key for finding a name. It is not interchangeable with nocaseKey, which is for ordering and
// has to agree with SQLite.
QString nameKey(const QString& name) { return core::turkishLower(name.trimmed()); }

// SQLite's NOCASE: ASCII letters only.
QString nocaseKey(const QString& name)
{
    // Adding 32 turns an ASCII capital into its small letter, 65 for "A" into 97 for "a". Letters
    // such as "Ç" and "İ" stay as they are, as they do under NOCASE.
    QString key = name;
    for (QChar& c : key) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    }
    return key;
}

// The accounts of one type, findable by name and by phone digits, in the list's order (name without
// regard to ASCII case, then id). Kept up to date as the import writes, so a later row finds what an
// earlier one added or renamed.
class AccountMatcher {
public:
    struct Entry {
        qint64 id = 0;
        QString name;
        std::optional<QString> phone;
        double balance = 0;
    };

    // Files the account under its name and, when the phone has digits, under those too. Accounts
    // sharing a key sit in one set, so duplicates are kept and find chooses among them. An id
    // already held has to go through replace, or its old keys would still lead to it.
    void add(const Entry& entry)
    {
        m_entries.insert(entry.id, entry);
        m_byName[nameKey(entry.name)].insert(entry.id);
        const QString digits = phoneDigits(entry.phone.value_or(QString()));
        if (!digits.isEmpty())
            m_byPhone[digits].insert(entry.id);
    }

    // The old keys are worked out from the held entry, so they have to be removed before add
    // overwrites it. An id not held yet is simply added.
    void replace(const Entry& entry)
    {
        if (const auto it = m_entries.constFind(entry.id); it != m_entries.cend()) {
            m_byName[nameKey(it->name)].remove(entry.id);
            const QString digits = phoneDigits(it->phone.value_or(QString()));
            if (!digits.isEmpty())
                m_byPhone[digits].remove(entry.id);
        }
        add(entry);
    }

    // Considers each account that shares the name or the phone digits and gives the one that comes
    // first in list order; a phone match weighs as much as a name match. For a row named "Market
    // B" with the phone of "Market A", both accounts are candidates and "Market A" is chosen. A
    // QSet has no fixed order, so comesFirst is what makes the answer the same on each run.
    std::optional<Entry> find(const QString& name, const std::optional<QString>& phone) const
    {
        std::optional<qint64> best;
        auto consider = [&](const QSet<qint64>& ids) {
            for (const qint64 id : ids) {
                if (!best || comesFirst(id, *best))
                    best = id;
            }
        };
        consider(m_byName.value(nameKey(name)));
        const QString digits = phoneDigits(phone.value_or(QString()));
        if (!digits.isEmpty())
            consider(m_byPhone.value(digits));
        if (!best)
            return std::nullopt;
        return m_entries.value(*best);
    }

private:
    // A strict order without ties: equal names fall back to the smaller id.
    bool comesFirst(qint64 a, qint64 b) const
    {
        const int order = nocaseKey(m_entries.value(a).name).compare(nocaseKey(m_entries.value(b).name));
        return order != 0 ? order < 0 : a < b;
    }

    // The entries themselves; the two maps below hold only ids, so an account's data is kept in
    // one place.
    QHash<qint64, Entry> m_entries;
    QHash<QString, QSet<qint64>> m_byName;
    QHash<QString, QSet<qint64>> m_byPhone;
};

// Follows the pattern of the product writer, but matches only within the row's account type, so a
// customer and a supplier of the same name remain two accounts. The matchers are filled from the
// whole table before the first write.
WriteOutcome writeAccountImport(data::Sql& sql, const QDateTime& now, const QList<PlannedAccount>& rows, ImportProgress& progress)
{
    return sql.transaction([&] {
        WriteOutcome outcome;
        QHash<QString, AccountMatcher> matchers;
        {
            data::Statement s = sql.prepare(QStringLiteral("SELECT id, name, phone, type, balance FROM cari_accounts"));
            while (s.step()) {
                // An account without a type counts as a customer. The update below writes the type
                // along with the name, so such an account gets it stored once a row matches it.
                const QString type = s.isNull(3) ? accounts::kCustomerType : s.columnText(3);
                matchers[type].add({ s.columnInt64(0), s.columnText(1),
                    s.isNull(2) ? std::nullopt : std::optional<QString>(s.columnText(2)), accounts::readMoney(s.value(4)) });
            }
        }
        qint64 done = 0;
        for (const PlannedAccount& a : rows) {
            if (progress.cancelRequested())
                throw TransferCancelled {};
            // Creates an empty matcher for a type that has no accounts yet. The reference holds
            // for this row because nothing is added to the outer map until the next one; a QHash
            // may move its values when it grows.
            AccountMatcher& matcher = matchers[a.type];
            if (const std::optional<AccountMatcher::Entry> existing = matcher.find(a.name, a.phone)) {
                // A supplier's mirror holds minus the supplier's own balance; only supplier bookings move it.
                const bool mirror = existing->id > accounts::kSupplierCariIdOffset;
                // The export rounds to two decimals, so a balance read back can differ slightly
                // without having been edited: 12.344 goes out as 12.34, and the difference of
                // 0.004 stays below the bound. The mirror's name, type and phone are still
                // updated.
                if (mirror && std::fabs(a.balance - existing->balance) > 0.009)
                    outcome.notes.append({ a.row, rowPrefix(a.row) + QStringLiteral("tedarikçi bakiyesi içe aktarmayla değişmez.") });
                QStringList sets { QStringLiteral("name = ?"), QStringLiteral("type = ?") };
                QVariantList args { a.name, a.type };
                if (a.phone) {
                    sets.append(QStringLiteral("phone = ?"));
                    args.append(*a.phone);
                }
                if (!mirror) {
                    sets.append(QStringLiteral("balance = ?"));
                    args.append(a.balance);
                }
                args.append(existing->id);
                const QString update = QStringLiteral("UPDATE cari_accounts SET %1 WHERE id = ?").arg(sets.join(QStringLiteral(", ")));
                // The inner transaction gives this plain statement the savepoint that writeRow
                // counts on.
                if (writeRow([&] { sql.transaction([&] { sql.execute(update, args); }); })) {
                    ++outcome.updated;
                    AccountMatcher::Entry changed = *existing;
                    changed.name = a.name;
                    if (a.phone)
                        changed.phone = a.phone;
                    if (!mirror)
                        changed.balance = a.balance;
                    // Done only after the write went through, so the matcher keeps in step with
                    // the table. From now on the account is found under its new name and not under
                    // the old one.
                    matcher.replace(changed);
                } else {
                    outcome.notes.append({ a.row, quotedName(a.row, a.name, " güncellenemedi.") });
                }
            } else {
                qint64 id = -1;
                // The insert gets an empty text for a missing phone, while the matcher keeps the
                // missing value; neither gives digits to match.
                const QString phone = a.phone.value_or(QString());
                if (writeRow([&] { id = accounts::insertCariAccountRow(sql, a.name, phone, a.type, a.balance, now); })) {
                    ++outcome.added;
                    matcher.add({ id, a.name, a.phone, a.balance });
                } else {
                    outcome.notes.append({ a.row, quotedName(a.row, a.name, " eklenemedi.") });
                }
            }
            stepProgress(progress, ++done);
        }
        if (progress.cancelRequested())
            throw TransferCancelled {};
        return outcome;
    });
}

// Runs on the worker thread and lets no std::exception out: the failure travels as the plan's
// error text, and readAndWriteImport turns it into a DataImportError on the awaiting side. The
// read callback shares ownership of the progress object, so that stays alive for as long as the
// reading needs it.
template <typename Plan>
Plan readAndPlan(const QString& path, const core::SpreadsheetLimits& limits, std::shared_ptr<ImportProgress> progress,
    Plan (*plan)(const core::SpreadsheetRows&))
{
    try {
        return plan(readImportRows(path, limits, [progress](int percent) { progress->readPercent.store(percent); }));
    } catch (const core::SpreadsheetReadError& e) {
        Plan failed;
        failed.error = e.message();
        return failed;
    } catch (const std::exception& e) {
        Plan failed;
        failed.error = QString::fromUtf8(e.what());
        return failed;
    }
}

// A refusal is an ordinary result with its text, not an exception. It serves missing rights, a
// catalog that may not be edited here and a stop by the user.
DataImportResult refused(const QString& text)
{
    DataImportResult result;
    result.refusal = text;
    return result;
}

// An empty file is no error: the result has all counts at 0 and one warning.
DataImportResult emptyFileResult()
{
    DataImportResult result;
    result.warnings = { transfer_texts::kEmptyFile };
    return result;
}

// The shared road of both imports once the rights are checked: the file is read and planned on a
// worker thread, then every planned row is written as one job on the database worker.
template <typename Plan, typename Row>
QCoro::Task<DataImportResult> readAndWriteImport(DataTransferServices services, QString path,
    std::shared_ptr<ImportProgress> progress, Plan (*planner)(const core::SpreadsheetRows&),
    WriteOutcome (*writer)(data::Sql&, const QDateTime&, const QList<Row>&, ImportProgress&), QString failurePrefix)
{
    // The parameters are taken by value because the coroutine goes on after it was suspended, when
    // variables of the caller might be gone. The lambda copies what it needs for the same reason.
    const core::SpreadsheetLimits limits = services.limits;
    auto reading = QtConcurrent::run([path, limits, progress, planner] { return readAndPlan(path, limits, progress, planner); });
    Plan plan = co_await reading;
    // A finished QFuture keeps its result, here the whole row list, for as long as it lives.
    // Dropping it, and clearing the plan's rows later, leaves the database job as the owner, so
    // the rows are really freed there.
    reading = {};
    // A file that cannot be read is thrown, an empty one gives a warning and a stop request gives
    // a refusal. The total is set after these checks, since the number of rows to write is known
    // only from the plan.
    if (!plan.error.isEmpty())
        throw DataImportError(plan.error);
    if (plan.empty)
        co_return emptyFileResult();
    if (progress->cancelRequested())
        co_return refused(transfer_texts::kImportCancelled);
    progress->total.store(plan.rows.size());

    WriteOutcome outcome;
    // When no row is left to write, no job is queued, and the result still carries the skips and
    // their notes.
    if (!plan.rows.isEmpty()) {
        auto writing = services.database->run(
            [rows = plan.rows, progress, clock = services.clock, notifier = services.notifier, writer](data::Sql& sql) mutable {
                // The clock is read once, so all rows of one import get the same time.
                WriteOutcome written = writer(sql, clock->now(), rows, *progress);
                rows = {}; // tens of thousands of rows are freed here, not on the UI thread
                // Comes after the writer's transaction has returned and only when a row was added
                // or updated. If the writer throws, this line is not reached, so an import that
                // was rolled back sends no notice.
                if (written.added + written.updated > 0 && notifier)
                    notifier->notifyDataChanged();
                return written;
            });
        plan.rows = {}; // the job holds the only copy now
        try {
            // TransferCancelled has no std::exception base, so it needs a handler of its own and
            // ends as a refusal. Other failures are logged and thrown on as a DataImportError.
            // When the writer throws either kind, its transaction undoes all rows.
            outcome = co_await writing;
        } catch (const TransferCancelled&) {
            co_return refused(transfer_texts::kImportCancelled);
        } catch (const std::exception& e) {
            platform::logFailure(failurePrefix, e);
            throw DataImportError(QStringLiteral("Kayıtlar yazılamadı, hiçbir değişiklik yapılmadı (%1).").arg(QString::fromUtf8(e.what())));
        }
    }
    DataImportResult result;
    result.newCount = outcome.added;
    result.updatedCount = outcome.updated;
    // Counts the rows the planner left out. Rows the database refused are not among them; they
    // show up through their notes.
    result.skippedCount = plan.skipped;
    result.warnings = notesInRowOrder(plan.notes + outcome.notes);
    co_return result;
}

} // namespace

// ---- stateless helpers -------------------------------------------------------------------------

DataImportError::DataImportError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

// This column order is shared by three places: the headers, the product SELECT in runExport and
// the fixed positions in planProductImport. They have to change together, or an exported file is
// read back into the wrong fields.
const QStringList& productTransferHeaders()
{
    static const QStringList headers { QStringLiteral("Barkod"), QStringLiteral("Ürün Adı"), QStringLiteral("Kategori"),
        QStringLiteral("Alış Fiyatı"), QStringLiteral("Satış Fiyatı"), QStringLiteral("Stok Miktarı") };
    return headers;
}

// The same tie holds for accounts: runExport fills the columns in this order and planAccountImport
// reads them at positions 0 to 3.
const QStringList& cariTransferHeaders()
{
    static const QStringList headers { QStringLiteral("Müşteri Adı"), QStringLiteral("Telefon"), QStringLiteral("Tür"),
        QStringLiteral("Güncel Bakiye") };
    return headers;
}

// Year, month and day in that order and without separators let files of one kind sort by day.
QString exportFileName(const QString& kind, const QDate& date)
{
    return QStringLiteral("tarvo_") + kind + QLatin1Char('_') + date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".xlsx");
}

// Gives a path that ends in .xlsx whatever was typed: "liste.csv" and "liste" both become
// "liste.xlsx", and "liste.XLSX" stays as it is. Blank text would become a bare ".xlsx", so both
// callers rule it out first.
QString normalizeExportPath(const QString& text)
{
    QString path = text.trimmed();
    if (path.toLower().endsWith(QLatin1String(".csv")))
        path.chop(4);
    if (!path.toLower().endsWith(QLatin1String(".xlsx")))
        path += QLatin1String(".xlsx");
    return path;
}

// Looks for parts of words, so "Tedarikçi" and "Toptancı" both mean a supplier. The letter "s"
// counts only as the whole cell, or any word with an s in it would match. Everything else, an
// empty cell included, is a customer.
QString detectAccountType(const QString& text)
{
    const QString lower = core::foldForCompare(text);
    if (lower.contains(QLatin1String("supplier")) || lower.contains(QLatin1String("tedarik"))
        || lower.contains(QLatin1String("toptan")) || lower == QLatin1String("s"))
        return accounts::kSupplierType;
    return accounts::kCustomerType;
}

// For lines that arrive as one cell. The semicolon is tried first because such a line may use the
// comma for decimals: "Süt;12,50" gives "Süt" and "12,50". Rows with several cells, and a cell
// without a separator, pass through unchanged.
QStringList splitDelimitedLine(const QStringList& row)
{
    if (row.size() != 1 || row.first().isEmpty())
        return row;
    const QString& text = row.first();
    QChar separator;
    if (text.contains(QLatin1Char(';')))
        separator = QLatin1Char(';');
    else if (text.contains(QLatin1Char(',')))
        separator = QLatin1Char(',');
    else
        return row;
    QStringList parts = text.split(separator);
    for (QString& part : parts)
        part = part.trimmed();
    return parts;
}

bool isProductHeaderRow(const QStringList& row)
{
    return holdsWord(row, { QStringLiteral("barkod"), QStringLiteral("ürün") });
}

bool isCariHeaderRow(const QStringList& row)
{
    return holdsWord(row, { QStringLiteral("müşteri"), QStringLiteral("musteri"), QStringLiteral("cari"), QStringLiteral("ad") });
}

// Lines are split here, before a planner sees them, so the header check and the column positions
// work the same for one-cell lines and for real columns.
core::SpreadsheetRows readImportRows(const QString& path, const core::SpreadsheetLimits& limits, const core::ReadProgressCallback& onProgress)
{
    core::SpreadsheetRows rows = core::readSpreadsheetFile(path, limits, onProgress);
    for (QStringList& row : rows)
        row = splitDelimitedLine(row);
    return rows;
}

std::optional<accounts::CariAccount> findCariAccountForImport(
    const QList<accounts::CariAccount>& accountsOfType, const QString& name, const std::optional<QString>& phone)
{
    // The same matcher the import uses, so both give the same answer for a row. The type is not
    // compared here: the list has to hold accounts of one type already. The second map is needed
    // because the matcher keeps only part of each account.
    AccountMatcher matcher;
    QHash<qint64, accounts::CariAccount> byId;
    for (const accounts::CariAccount& account : accountsOfType) {
        matcher.add({ account.id, account.name, account.phone, account.balance });
        byId.insert(account.id, account);
    }
    const std::optional<AccountMatcher::Entry> found = matcher.find(name, phone);
    if (!found)
        return std::nullopt;
    return byId.value(found->id);
}

// The first warning takes the place of the text only when nothing was exported. Exporting an empty
// list gives no warning and reads as 0 records.
QString exportResultText(const DataExportResult& result)
{
    if (!result.warnings.isEmpty() && result.exportedCount == 0)
        return result.warnings.first();
    QString text = QStringLiteral("Başarıyla %1 kayıt dışa aktarıldı.").arg(result.exportedCount);
    if (result.filePath)
        text += QLatin1Char('\n') + *result.filePath;
    return text;
}

// A refusal replaces the whole text. Otherwise 3 new and 2 updated rows give "Başarıyla 5 kayıt
// işlendi (3 yeni, 2 güncelleme)."; with new rows alone the brackets are left out. Skipped rows
// add a sentence of their own, even when nothing was processed.
QString importResultText(const DataImportResult& result)
{
    if (!result.refusal.isEmpty())
        return result.refusal;
    const int total = result.newCount + result.updatedCount;
    QString text;
    if (total < 1) {
        text = QStringLiteral("İşlenecek kayıt bulunamadı.");
    } else {
        text = QStringLiteral("Başarıyla %1 kayıt işlendi").arg(total);
        if (result.newCount >= 1 && result.updatedCount >= 1)
            text += QStringLiteral(" (%1 yeni, %2 güncelleme)").arg(result.newCount).arg(result.updatedCount);
        else if (result.newCount == 0 && result.updatedCount >= 1)
            text += QStringLiteral(" (%1 güncelleme)").arg(result.updatedCount);
        text += QLatin1Char('.');
    }
    if (result.skippedCount > 0)
        text += QStringLiteral(" %1 satır atlandı.").arg(result.skippedCount);
    return text;
}

// ---- the service -------------------------------------------------------------------------------

DataTransferService::DataTransferService(DataTransferServices services)
    : m_services(std::move(services))
{
}

// All the keys have to be held; the first one missing ends the check. Without a session nothing is
// granted.
QCoro::Task<bool> DataTransferService::holdsRights(QString module, QStringList keys)
{
    if (!m_services.session)
        co_return false;
    for (const QString& key : keys) {
        auto checking = m_services.session->checkSessionRight(module, key);
        if (!co_await checking)
            co_return false;
    }
    co_return true;
}

// A missing dialog service and a blank answer both give no path, which runExport reports as a
// cancelled save.
QCoro::Task<std::optional<QString>> DataTransferService::chooseExportPath(QString title, QString proposedName)
{
    if (!m_services.dialogs)
        co_return std::nullopt;
    auto asking = m_services.dialogs->saveFile({ title, proposedName, QStringLiteral("xlsx") });
    const QString answer = co_await asking;
    if (answer.trimmed().isEmpty())
        co_return std::nullopt;
    co_return normalizeExportPath(answer);
}

QCoro::Task<std::optional<QString>> DataTransferService::pickImportFile()
{
    if (!m_services.dialogs)
        co_return std::nullopt;
    platform::OpenFilesRequest request;
    request.title = QStringLiteral("Excel dosyası seçin");
    request.extensions = { QStringLiteral("xlsx"), QStringLiteral("csv") };
    request.multiple = false;
    auto asking = m_services.dialogs->openFiles(request);
    const QStringList chosen = co_await asking;
    // An empty list and an empty first entry both mean that no file was chosen.
    if (chosen.isEmpty() || chosen.first().isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

// Hands on the task of runExport without awaiting it; the flag chooses between products and
// accounts.
QCoro::Task<DataExportResult> DataTransferService::exportProductsToExcel(std::optional<QString> targetPath)
{
    return runExport(true, std::move(targetPath));
}

QCoro::Task<DataExportResult> DataTransferService::exportCariAccountsToExcel(std::optional<QString> targetPath)
{
    return runExport(false, std::move(targetPath));
}

// The shared road of both exports. A missing right, a cancelled save and a failed read or save
// each come back as a warning with the count left at 0; the count and the path are set only once
// the file has been saved.
QCoro::Task<DataExportResult> DataTransferService::runExport(bool products, std::optional<QString> targetPath)
{
    const QString failurePrefix = products ? QStringLiteral("Ürün dışa aktarma hatası: ") : QStringLiteral("Cari dışa aktarma hatası: ");
    DataExportResult result;
    auto checking = holdsRights(products ? kProductModule : kCariModule, { kListRight });
    if (!co_await checking) {
        result.warnings = { core::kNoRightText };
        co_return result;
    }
    std::optional<QString> path;
    // A path given by the caller is used without a dialog, and a blank one counts as a cancelled
    // save. Only when none is given is the user asked.
    if (targetPath) {
        path = targetPath->trimmed().isEmpty() ? std::nullopt : std::optional<QString>(normalizeExportPath(*targetPath));
    } else {
        const QDate today = m_services.clock->now().date();
        auto choosing = chooseExportPath(products ? QStringLiteral("Ürün listesini kaydet") : QStringLiteral("Cari listesini kaydet"),
            exportFileName(products ? QStringLiteral("urunler") : QStringLiteral("cariler"), today));
        path = co_await choosing;
    }
    if (!path) {
        result.warnings = { transfer_texts::kSaveCancelled };
        co_return result;
    }

    try {
        // The rows are read on the reading connection and turned into texts there.
        auto loading = m_services.database->read([products, clock = m_services.clock](data::Sql& sql) {
            // Only finished values leave the job; the statement and the connection stay on its
            // side.
            QList<QVariantList> rows;
            if (products) {
                data::Statement s = sql.prepare(
                    QStringLiteral("SELECT barcode, name, category, buy_price, price, stock FROM products"));
                while (s.step())
                    rows.append(QVariantList { s.columnText(0), s.columnText(1), s.columnText(2),
                        twoDecimals(exportedPrice(s.value(3))), twoDecimals(exportedPrice(s.value(4))),
                        exportedStock(s.value(5)) });
            } else {
                const QDateTime now = clock->now();
                for (const QVariantMap& row :
                    sql.query(QStringLiteral("SELECT * FROM cari_accounts ORDER BY name COLLATE NOCASE ASC"))) {
                    const accounts::CariAccount account = accounts::CariAccount::fromMap(row, now);
                    rows.append(QVariantList { account.name, account.phone.value_or(QString()), account.type, twoDecimals(account.balance) });
                }
            }
            return rows;
        });
        const QList<QVariantList> rows = co_await loading;
        const QStringList headers = products ? productTransferHeaders() : cariTransferHeaders();
        const QString sheet = products ? QStringLiteral("Ürünler") : QStringLiteral("Cariler");
        const QString target = *path;
        // The pair holds the saved path or the error text. Returning the error as text keeps it
        // from crossing the future as an exception, so a failed save is handled by the test below
        // and not by the outer catch.
        auto writing = QtConcurrent::run([headers, target, rows, sheet]() -> std::pair<QString, QString> {
            try {
                return { reports::saveXlsxFile(headers, target, rows, sheet), QString() };
            } catch (const reports::XlsxSaveError& e) {
                return { QString(), e.message() };
            } catch (const std::exception& e) {
                return { QString(), QString::fromUtf8(e.what()) };
            }
        });
        const std::pair<QString, QString> written = co_await writing;
        if (!written.second.isEmpty()) {
            result.warnings = { failurePrefix + written.second };
            co_return result;
        }
        // Opening is optional: without an opener the file is still saved and reported.
        if (m_services.opener)
            m_services.opener->openFile(written.first);
        result.exportedCount = rows.size();
        result.filePath = written.first;
    } catch (const std::exception& e) {
        platform::logFailure(failurePrefix, e);
        result.warnings = { failurePrefix + QString::fromUtf8(e.what()) };
    }
    co_return result;
}

// Both rights are required up front, because whether a row adds or edits a product is known only
// while it is being written.
QCoro::Task<DataImportResult> DataTransferService::importProductsFromFile(QString path, std::shared_ptr<ImportProgress> progress)
{
    // A caller that does not follow the progress may pass none; the later steps use the object
    // without testing it.
    if (!progress)
        progress = std::make_shared<ImportProgress>();
    auto checking = holdsRights(kProductModule, { product_rights::kAdd, product_rights::kEdit });
    if (!co_await checking)
        co_return refused(core::kNoRightText);
    // Asked after the rights, so a user who lacks them gets that refusal and not the one about the
    // catalog.
    auto locking = readCatalogEditRight(m_services.catalogEdit);
    if (!co_await locking)
        co_return refused(transfer_texts::kCentralCatalog);

    auto importing = readAndWriteImport(m_services, std::move(path), std::move(progress), &planProductImport,
        &writeProductImport, QStringLiteral("Ürünler içe aktarılırken hata oluştu: "));
    co_return co_await importing;
}

// Takes the same steps as the product import, with the customer rights and without the catalog
// check, which only products need. Adding and editing are again both required, since one file can
// lead to either.
QCoro::Task<DataImportResult> DataTransferService::importCariAccountsFromFile(QString path, std::shared_ptr<ImportProgress> progress)
{
    if (!progress)
        progress = std::make_shared<ImportProgress>();
    auto checking = holdsRights(kCariModule, { auth::kAddCustomerRight, auth::kEditCustomerRight });
    if (!co_await checking)
        co_return refused(core::kNoRightText);

    auto importing = readAndWriteImport(m_services, std::move(path), std::move(progress), &planAccountImport,
        &writeAccountImport, QStringLiteral("Cariler içe aktarılırken hata oluştu: "));
    co_return co_await importing;
}

} // namespace tarvo::catalog
