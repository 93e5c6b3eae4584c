/*
 * Turns an account and its movements into an A4 PDF statement and passes it to the print dialog.
 * Movements are sorted and given a running balance, gathered into one self-contained statement
 * value, then laid out as header band, account box, movement table and closing block. Each piece
 * gives the page flow two closures, one measuring its height and one painting it; both derive
 * their geometry from the same helper, so the space reserved matches what is drawn. The coroutines
 * load the fonts first, read the company name, render on a worker thread and only then hand over
 * the bytes.
 */
#include "accounts/cari_statement.h"

#include "core/date_time_text.h"
#include "data/database_service.h"
#include "devices/pdf_document.h"
#include "platform/clock.h"
#include "platform/print_hand_off.h"
#include "reports/pdf_money.h"

#include <QCoroFuture>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QtConcurrent>

#include <algorithm>
#include <array>

namespace tarvo::accounts {

namespace {

// These colours are constants that are only read after start-up, so the worker thread that paints
// the pages can use them without locking.
const QColor kHeaderBlue(0x0D, 0x47, 0xA1);
const QColor kTableBlue(0x15, 0x65, 0xC0);
const QColor kPaleBlue(0xE3, 0xF2, 0xFD);
const QColor kCompanyInk(0xBB, 0xDE, 0xFB);
const QColor kBoxFill(0xF5, 0xF9, 0xFD);
const QColor kRule(0xB0, 0xBE, 0xC5);
const QColor kMutedInk(0x60, 0x7D, 0x8B);
const QColor kStripe(0xF8, 0xFA, 0xFC);

// A face of the document at a size, optionally spaced out.
QFont statementFont(double size, bool bold, double letterSpacing = 0)
{
    QFont font = devices::pdfFont(size, bold);
    // The spacing is an absolute amount added after each letter, not a percentage of its width.
    // Zero leaves the spacing of the face untouched.
    if (letterSpacing > 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

// Metrics are taken against the device that will be drawn on, because the same font measures
// differently at another resolution. Measuring without the device would make heights disagree with
// the painted text.
double lineHeight(const QFont& font, const QPaintDevice* device) { return QFontMetricsF(font, device).height(); }

// The extra unit is slack: text drawn in a rectangle of exactly its own width could wrap its last
// letter onto a second line through rounding.
double advance(const QFont& font, const QString& text, const QPaintDevice* device)
{
    return QFontMetricsF(font, device).horizontalAdvance(text) + 1;
}

// The height of a text wrapped at word boundaries (and inside long words) in the width.
double wrappedHeight(const QFont& font, const QString& text, double width, const QPaintDevice* device)
{
    const double line = lineHeight(font, device);
    // An empty text still takes one line, so a blank company name or an empty table cell keeps its
    // normal height.
    if (text.isEmpty())
        return line;
    // The width is held to at least 1 so a column squeezed to nothing still gives a valid
    // rectangle, and the height of 1e6 leaves the wrapped text free to grow. The flags must match
    // the wrapping used in drawText.
    const QRectF bounds = QFontMetricsF(font, device)
                              .boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6),
                                  int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere), text);
    // The bounds can come out lower than a full line, so one line height is the floor and
    // neighbouring texts keep an even rhythm.
    return std::max(line, bounds.height());
}

// Sets font and pen on the painter and leaves them set; every text here goes through this helper,
// so no caller depends on what was set before.
void drawText(QPainter& painter, const QRectF& rect, const QFont& font, const QColor& color, Qt::Alignment alignment,
    const QString& text)
{
    painter.setFont(font);
    painter.setPen(color);
    // Wraps with the same flag wrappedHeight measures with. Breaking lines by another rule here
    // could need more lines than were reserved and run into the next block.
    painter.drawText(rect, int(alignment | Qt::TextWrapAnywhere), text);
}

// Without a border the shape fills the whole rectangle; with one, fill and outline together stay
// inside the same rectangle, so callers can measure both kinds alike.
void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
    const std::optional<QColor>& border = std::nullopt, double borderWidth = 0)
{
    // The brush and pen set below would otherwise stay on the painter and affect later shapes, so
    // the state is restored at the end.
    painter.save();
    painter.setBrush(fill);
    if (border) {
        painter.setPen(QPen(*border, borderWidth));
        // A pen is centred on its path, so half its width would fall outside the block. Insetting
        // by that half keeps it in: a border of 1.2 moves the path in by 0.6 on each side.
        const double half = borderWidth / 2;
        painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius, radius);
    } else {
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(rect, radius, radius);
    }
    painter.restore();
}

// Rules are filled rectangles centred on y rather than stroked lines, so their thickness does not
// depend on the painter's pen. At y = 100 with thickness 0.6 the band runs from 99.7 to 100.3.
void hLine(QPainter& painter, double x1, double x2, double y, double thickness)
{
    painter.fillRect(QRectF(x1, y - thickness / 2, x2 - x1, thickness), kRule);
}

void vLine(QPainter& painter, double x, double y1, double y2, double thickness)
{
    painter.fillRect(QRectF(x - thickness / 2, y1, thickness, y2 - y1), kRule);
}

// Title and date share the first line and the company name sits below it across the full width.
// Texts and fonts are prepared once here and copied into the closures, which therefore stay valid
// after this function returns and after the statement itself is gone.
void addHeader(devices::PdfPageFlow& flow, const CariStatement& statement)
{
    const QFont titleFont = statementFont(20, true, 0.6);
    const QFont dateFont = statementFont(10, false);
    const QFont companyFont = statementFont(11, false);
    const QString title = QStringLiteral("CARİ HESAP EKSTRESİ");
    const QString date = QStringLiteral("Rapor Tarihi: ") + formatDottedDateTime(core::isoLocalText(statement.reportTime));
    const QString company = statement.companyName;
    struct Parts {
        double inner, dateWidth, titleWidth, firstLine, companyHeight;
    };
    auto parts = [=](double width, const QPaintDevice* device) {
        Parts p {};
        // The 36 is the side padding of 18 on the left and right. With a width of 500 the inner
        // width is 464, and a date 120 wide leaves 464 - 120 - 8 = 336 for the title.
        p.inner = width - 36;
        p.dateWidth = advance(dateFont, date, device);
        // The date keeps its natural width and the title takes the rest, wrapping when it has to.
        // The floor of 40 keeps the title column usable when the date takes nearly all the room.
        p.titleWidth = std::max(40.0, p.inner - p.dateWidth - 8);
        p.firstLine = std::max(wrappedHeight(titleFont, title, p.titleWidth, device), lineHeight(dateFont, device));
        p.companyHeight = wrappedHeight(companyFont, company, p.inner, device);
        return p;
    };
    flow.block(
        [=](double width, const QPaintDevice* device) {
            const Parts p = parts(width, device);
            // Top padding, first line, a gap of 6, company name, bottom padding. The painter below
            // places its texts with these same numbers, so a change in one place needs the same
            // change in the other.
            return 16 + p.firstLine + 6 + p.companyHeight + 16;
        },
        [=](QPainter& painter, const QRectF& rect) {
            const Parts p = parts(rect.width(), painter.device());
            fillRounded(painter, rect, 6, kHeaderBlue);
            const double left = rect.left() + 18;
            const double top = rect.top() + 16;
            drawText(painter, QRectF(left, top, p.titleWidth, p.firstLine), titleFont, Qt::white, Qt::AlignLeft | Qt::AlignVCenter, title);
            drawText(painter, QRectF(rect.right() - 18 - p.dateWidth, top, p.dateWidth, p.firstLine), dateFont, kPaleBlue,
                Qt::AlignRight | Qt::AlignVCenter, date);
            drawText(painter, QRectF(left, top + p.firstLine + 6, p.inner, p.companyHeight), companyFont, kCompanyInk,
                Qt::AlignLeft | Qt::AlignTop, company);
        });
}

// Two columns in a bordered box: account kind, name and phone on the left, document number on the
// right. Both start at the same top edge and the taller one sets the height of the box.
void addAccountBlock(devices::PdfPageFlow& flow, const CariStatement& statement)
{
    const QFont smallFont = statementFont(9, false);
    const QFont nameFont = statementFont(14, true);
    const QFont phoneFont = statementFont(10, false);
    const QFont numberFont = statementFont(11, true);
    const QString kind = statement.account.isCustomer() ? QStringLiteral("Müşteri") : QStringLiteral("Tedarikçi / Firma");
    const QString name = statement.account.name;
    // A missing phone and one made of blanks are treated alike: the text stays empty and both
    // closures leave the phone line out.
    const QString phone = statement.account.phone.value_or(QString()).trimmed();
    const QString phoneText = phone.isEmpty() ? QString() : QStringLiteral("Telefon: ") + phone;
    const QString numberLabel = QStringLiteral("Belge No");
    const QString number = statement.documentNumber;
    constexpr double border = 0.8;
    constexpr double padding = 14;
    struct Parts {
        double leftWidth, rightWidth, nameHeight, leftHeight, rightHeight;
    };
    auto parts = [=](double width, const QPaintDevice* device) {
        Parts p {};
        const double inner = width - 2 * (padding + border);
        // The number column is as wide as its widest text but at most half the inner width. With
        // an inner width of 500, a number 120 wide leaves 500 - 16 - 120 = 364 for the name; one
        // that wants 300 is cut to 250 and wraps, leaving 234.
        p.rightWidth = std::min(inner / 2, std::max(advance(smallFont, numberLabel, device), advance(numberFont, number, device)));
        p.leftWidth = std::max(40.0, inner - 16 - p.rightWidth);
        p.nameHeight = wrappedHeight(nameFont, name, p.leftWidth, device);
        p.leftHeight = lineHeight(smallFont, device) + 4 + p.nameHeight;
        // The height grows only when there is a phone, under the same condition the painter
        // checks. Dropping one of the two checks would leave an empty strip or draw outside the
        // box.
        if (!phoneText.isEmpty())
            p.leftHeight += 6 + wrappedHeight(phoneFont, phoneText, p.leftWidth, device);
        p.rightHeight = lineHeight(smallFont, device) + 4 + wrappedHeight(numberFont, number, p.rightWidth, device);
        return p;
    };
    flow.block(
        [=](double width, const QPaintDevice* device) {
            const Parts p = parts(width, device);
            return 2 * (padding + border) + std::max(p.leftHeight, p.rightHeight);
        },
        [=](QPainter& painter, const QRectF& rect) {
            const Parts p = parts(rect.width(), painter.device());
            fillRounded(painter, rect, 6, kBoxFill, kRule, border);
            const double left = rect.left() + border + padding;
            double y = rect.top() + border + padding;
            const double small = lineHeight(smallFont, painter.device());
            drawText(painter, QRectF(left, y, p.leftWidth, small), smallFont, kMutedInk, Qt::AlignLeft | Qt::AlignTop, kind);
            y += small + 4;
            drawText(painter, QRectF(left, y, p.leftWidth, p.nameHeight), nameFont, Qt::black, Qt::AlignLeft | Qt::AlignTop, name);
            y += p.nameHeight;
            // The height of 1e4 is just ample room for a top-aligned text. The space it really
            // needs was already counted in leftHeight, so it does not reach past the box.
            if (!phoneText.isEmpty())
                drawText(painter, QRectF(left, y + 6, p.leftWidth, 1e4), phoneFont, Qt::black, Qt::AlignLeft | Qt::AlignTop, phoneText);
            const double right = rect.right() - border - padding - p.rightWidth;
            const double top = rect.top() + border + padding;
            drawText(painter, QRectF(right, top, p.rightWidth, small), smallFont, kMutedInk, Qt::AlignRight | Qt::AlignTop, numberLabel);
            drawText(painter, QRectF(right, top + small + 4, p.rightWidth, 1e4), numberFont, kTableBlue, Qt::AlignRight | Qt::AlignTop,
                number);
        });
}

// Only the proportions matter, since columnWidths divides by their sum, which is 8 here. A width
// of 480 gives columns of 108, 156, 72, 72 and 72. The order is that of the cells: date, kind,
// debt, credit, balance.
constexpr std::array<double, 5> kColumnRatios { 1.8, 2.6, 1.2, 1.2, 1.2 };
constexpr double kCellSide = 8;
constexpr double kCellTopBottom = 7;
constexpr double kOuterRule = 0.6;
constexpr double kInnerRule = 0.4;

struct TableCell {
    QString text;
    bool bold = false;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// Measuring and painting both call this, so a text wraps in the same column width in which its
// height was taken. The widths add up to the full width, which puts the last column's edge on the
// outer rule.
std::array<double, 5> columnWidths(double width)
{
    double sum = 0;
    for (double ratio : kColumnRatios)
        sum += ratio;
    std::array<double, 5> widths {};
    for (size_t i = 0; i < widths.size(); ++i)
        widths[i] = width * kColumnRatios[i] / sum;
    return widths;
}

// One table row; the header draws the outer top rule, the last row the outer bottom rule.
void addTableRow(devices::PdfPageFlow& flow, const std::array<TableCell, 5>& cells, std::optional<QColor> fill,
    const QColor& ink, bool header, bool last)
{
    const QFont regular = statementFont(9, false);
    const QFont bold = statementFont(9, true);
    // The tallest cell decides the height of the whole row, each one measured in its own font and
    // in its column less the side padding. A long kind text therefore stretches the row instead of
    // being cut off.
    auto measure = [=](double width, const QPaintDevice* device) {
        const std::array<double, 5> widths = columnWidths(width);
        double tallest = 0;
        for (size_t i = 0; i < cells.size(); ++i)
            tallest = std::max(tallest,
                wrappedHeight(cells[i].bold ? bold : regular, cells[i].text, widths[i] - 2 * kCellSide, device));
        return tallest + 2 * kCellTopBottom;
    };
    auto paint = [=](QPainter& painter, const QRectF& rect) {
        // The fill goes down first, because the texts and rules painted after it would otherwise
        // be covered.
        if (fill)
            painter.fillRect(rect, *fill);
        const std::array<double, 5> widths = columnWidths(rect.width());
        double x = rect.left();
        for (size_t i = 0; i < cells.size(); ++i) {
            drawText(painter,
                QRectF(x + kCellSide, rect.top() + kCellTopBottom, widths[i] - 2 * kCellSide, rect.height() - 2 * kCellTopBottom),
                cells[i].bold ? bold : regular, ink, cells[i].alignment | Qt::AlignTop, cells[i].text);
            x += widths[i];
            // Separators are drawn between columns only, four for five cells. The two outer edges
            // follow below with the thicker rule.
            if (i + 1 < cells.size())
                vLine(painter, x, rect.top(), rect.bottom(), kInnerRule);
        }
        // The centre of each outer rule is moved in by half its thickness, so the full 0.6 lies
        // inside the row and not in the page margin.
        vLine(painter, rect.left() + kOuterRule / 2, rect.top(), rect.bottom(), kOuterRule);
        vLine(painter, rect.right() - kOuterRule / 2, rect.top(), rect.bottom(), kOuterRule);
        if (header)
            hLine(painter, rect.left(), rect.right(), rect.top() + kOuterRule / 2, kOuterRule);
        // Each row draws just its lower rule, and the row beneath relies on it as its upper one.
        // That way no boundary is painted twice and only the last row closes the table with the
        // thicker rule.
        hLine(painter, rect.left(), rect.right(), rect.bottom() - (last ? kOuterRule : kInnerRule) / 2,
            last ? kOuterRule : kInnerRule);
    };
    // Header and body rows share the same closures and so the same columns; only the way they are
    // registered with the flow differs.
    if (header)
        flow.tableHeader(measure, paint);
    else
        flow.block(measure, paint);
}

void addMovementTable(devices::PdfPageFlow& flow, const CariStatement& statement)
{
    const std::array<TableCell, 5> header { TableCell { QStringLiteral("İşlem Tarihi"), true, Qt::AlignLeft },
        TableCell { QStringLiteral("İşlem Türü / Evrak"), true, Qt::AlignLeft }, TableCell { QStringLiteral("Borç"), true, Qt::AlignRight },
        TableCell { QStringLiteral("Alacak"), true, Qt::AlignRight }, TableCell { QStringLiteral("Bakiye"), true, Qt::AlignRight } };
    const QString dash = QStringLiteral("—");
    // Tables of every page repeat the header; rows are never split.
    addTableRow(flow, header, kTableBlue, Qt::white, true, false);
    // An account without movements still gets a complete table: one row, marked as the last so it
    // closes the frame, with the stored account balance in the balance column.
    if (statement.rows.isEmpty()) {
        addTableRow(flow,
            { TableCell { dash }, TableCell { QStringLiteral("Kayıtlı hareket bulunmuyor") }, TableCell { dash, false, Qt::AlignRight },
                TableCell { dash, false, Qt::AlignRight },
                TableCell { reports::formatPdfLira(statement.account.balance), false, Qt::AlignRight } },
            std::nullopt, Qt::black, false, true);
    }
    // Rows at even positions are tinted, starting with the first. A debt or credit that is not
    // above zero shows a dash, so a payment of 50 prints a dash under debt and the amount under
    // credit.
    for (qsizetype i = 0; i < statement.rows.size(); ++i) {
        const StatementRow& row = statement.rows[i];
        addTableRow(flow,
            { TableCell { row.dateText }, TableCell { row.kindText },
                TableCell { row.debt > 0 ? reports::formatPdfLira(row.debt) : dash, false, Qt::AlignRight },
                TableCell { row.credit > 0 ? reports::formatPdfLira(row.credit) : dash, false, Qt::AlignRight },
                TableCell { reports::formatPdfLira(row.runningBalance), true, Qt::AlignRight } },
            i % 2 == 0 ? std::optional<QColor>(kStripe) : std::nullopt, Qt::black, false, i + 1 == statement.rows.size());
    }
    // Must follow the last row and come before the gap and the closing block, which do not belong
    // to the table.
    flow.endTable();
}

// The balance box and the signatures, kept together on the last page.
void addClosing(devices::PdfPageFlow& flow, const CariStatement& statement)
{
    const QFont captionFont = statementFont(11, false, 0.8);
    const QFont balanceFont = statementFont(30, true);
    const QFont statusFont = statementFont(12, true);
    const QFont signatureTitle = statementFont(10, true);
    const QFont signatureNote = statementFont(8, false);
    const QString caption = QStringLiteral("TOPLAM GÜNCEL BAKİYE");
    // The box shows the balance stored on the account, not the running balance of the last row.
    const QString balance = reports::formatPdfLira(statement.account.balance);
    const QString status = balanceStatusText(statement.account);
    constexpr double boxBorder = 1.2;
    struct Parts {
        double caption, balance, status, box, title, note;
    };
    // These texts are each given a single line, so only the fonts matter and the block width plays
    // no part in the height.
    auto parts = [=](const QPaintDevice* device) {
        Parts p {};
        p.caption = lineHeight(captionFont, device);
        p.balance = lineHeight(balanceFont, device);
        p.status = lineHeight(statusFont, device);
        p.box = 2 * boxBorder + 18 + p.caption + 8 + p.balance + 4 + p.status + 18;
        p.title = lineHeight(signatureTitle, device);
        p.note = lineHeight(signatureNote, device);
        return p;
    };
    flow.block(
        [=](double, const QPaintDevice* device) {
            const Parts p = parts(device);
            // Below the box come a gap of 36, the signature title, 28 of empty space to sign in, 1
            // for the line, a gap of 6 and the note. Box and signatures are one block so that a
            // page break cannot part them.
            return p.box + 36 + p.title + 28 + 1 + 6 + p.note;
        },
        [=](QPainter& painter, const QRectF& rect) {
            const Parts p = parts(painter.device());
            const QRectF box(rect.left(), rect.top(), rect.width(), p.box);
            fillRounded(painter, box, 8, kPaleBlue, kTableBlue, boxBorder);
            const QRectF inner = box.adjusted(16 + boxBorder, 18 + boxBorder, -16 - boxBorder, -18 - boxBorder);
            double y = inner.top();
            drawText(painter, QRectF(inner.left(), y, inner.width(), p.caption), captionFont, kMutedInk, Qt::AlignHCenter | Qt::AlignTop, caption);
            y += p.caption + 8;
            drawText(painter, QRectF(inner.left(), y, inner.width(), p.balance), balanceFont, kHeaderBlue, Qt::AlignHCenter | Qt::AlignTop, balance);
            y += p.balance + 4;
            drawText(painter, QRectF(inner.left(), y, inner.width(), p.status), statusFont, kTableBlue, Qt::AlignHCenter | Qt::AlignTop, status);

            // Two equal columns with 40 between them: a width of 500 gives 230 each, the second
            // starting at 270.
            const double columnWidth = (rect.width() - 40) / 2;
            const double top = box.bottom() + 36;
            const std::array<QString, 2> titles { QStringLiteral("Teslim Eden"), QStringLiteral("Teslim Alan") };
            for (int column = 0; column < 2; ++column) {
                const double x = rect.left() + column * (columnWidth + 40);
                drawText(painter, QRectF(x, top, columnWidth, p.title), signatureTitle, Qt::black, Qt::AlignLeft | Qt::AlignTop, titles[column]);
                const double lineTop = top + p.title + 28;
                hLine(painter, x, x + columnWidth, lineTop + 1 - 0.4, 0.8);
                drawText(painter, QRectF(x, lineTop + 1 + 6, columnWidth, p.note), signatureNote, kMutedInk, Qt::AlignLeft | Qt::AlignTop,
                    QStringLiteral("İmza"));
            }
        });
}

} // namespace

// The movements come by value, so the sort rearranges this function's own list. Starting from 0, a
// debt of 100, a payment of 30 and a debt of 50 give running balances of 100, 70 and 120.
QList<StatementRow> buildStatementRows(const CariAccount& account, QList<CariMovement> movements)
{
    // The order matters for the figures as well as the looks, because each running balance builds
    // on the rows before it. Dates are compared as text.
    std::stable_sort(movements.begin(), movements.end(),
        [](const CariMovement& a, const CariMovement& b) { return a.date < b.date; });
    QList<StatementRow> rows;
    rows.reserve(movements.size());
    double running = 0;
    for (const CariMovement& movement : movements) {
        StatementRow row;
        row.dateText = formatDottedDateTime(movement.date);
        row.kindText = movementKindText(account, movement);
        const bool debt = movement.type == kDebtMovement;
        row.debt = debt ? movement.amount : 0;
        row.credit = movement.type == kPaymentMovement ? movement.amount : 0;
        running += debt ? movement.amount : -movement.amount;
        row.runningBalance = running;
        rows.append(row);
    }
    return rows;
}

CariStatement makeCariStatement(
    const std::optional<QString>& storedCompanyName, const QDateTime& now, CariAccount account, QList<CariMovement> movements)
{
    CariStatement statement;
    statement.companyName = storedCompanyName ? storedCompanyName->trimmed() : QStringLiteral("Tarvo");
    statement.reportTime = now;
    // Both values go in with one call, so a percent sign in the second could not be taken for a
    // placeholder. Account 42 gives EKSTRE-42- followed by the stamp of the day.
    statement.documentNumber
        = QStringLiteral("EKSTRE-%1-%2").arg(QString::number(account.id), core::fileStamp(now.date()));
    // The rows need the account for their kind texts, so they are built before it is moved into
    // the statement. Swapping the two steps would read a moved-from account.
    statement.rows = buildStatementRows(account, std::move(movements));
    statement.account = std::move(account);
    return statement;
}

// The order of the calls is the order on the page. Nothing here touches the database or the clock,
// which is what lets it run on a worker.
QByteArray renderCariStatementPdf(const CariStatement& statement)
{
    devices::PdfPageFlow flow;
    addHeader(flow, statement);
    flow.gap(20);
    addAccountBlock(flow, statement);
    flow.gap(18);
    addMovementTable(flow, statement);
    flow.gap(22);
    addClosing(flow, statement);
    return devices::renderPagedPdf(devices::a4Portrait(36, 40), flow, QStringLiteral("Cari Hesap Ekstresi"));
}

QString cariStatementJobName(const CariAccount& account)
{
    QString name = account.name;
    // Replacing comes before trimming and the empty check: "A/B " becomes "A_B", a name of slashes
    // becomes underscores and is kept, and only a blank name falls back to the id.
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        name.replace(c, QLatin1Char('_'));
    name = name.trimmed();
    if (name.isEmpty())
        name = QString::number(account.id);
    return QStringLiteral("cari_ekstre_") + name + QStringLiteral(".pdf");
}

// Account and movements are taken by value because the coroutine suspends and the caller's own
// objects may be gone when it resumes. The database and the clock are references and must live
// until the task ends.
QCoro::Task<QByteArray> buildCariStatementPdf(
    data::DatabaseService& database, const platform::Clock& clock, CariAccount account, QList<CariMovement> movements)
{
    // The faces are loaded here, on the UI thread, before a worker draws with them; a missing face
    // fails the statement rather than printing it in another font.
    devices::pdfFont(10, false);
    devices::pdfFont(10, true);
    // The row with the lowest id counts. No row and a NULL name both come back as no value, which
    // later selects the default name, while an empty text is passed on as it is.
    auto reading = database.read([](data::Sql& sql) -> std::optional<QString> {
        const std::optional<QVariantMap> row = sql.queryOne(QStringLiteral("SELECT my_company_name FROM company_info ORDER BY id LIMIT 1"));
        if (!row)
            return std::nullopt;
        const QVariant name = row->value(QStringLiteral("my_company_name"));
        if (name.isNull())
            return std::nullopt;
        return name.toString();
    });
    const std::optional<QString> companyName = co_await reading;
    const CariStatement statement = makeCariStatement(companyName, clock.now(), std::move(account), std::move(movements));
    // The message of a layout error survives the trip back as text.
    struct Rendered {
        QByteArray bytes;
        QString error;
    };
    // The worker gets its own copy of the statement and shares no data with the coroutine waiting
    // for it.
    auto rendering = QtConcurrent::run([statement] {
        try {
            return Rendered { renderCariStatementPdf(statement), QString() };
        } catch (const std::exception& error) {
            return Rendered { {}, QString::fromUtf8(error.what()) };
        }
    });
    const Rendered rendered = co_await rendering;
    // Rethrown on the awaiting side. Whatever standard exception the worker met, the caller sees
    // it as a PdfLayoutError carrying the same message.
    if (!rendered.error.isEmpty())
        throw devices::PdfLayoutError(rendered.error.toStdString());
    co_return rendered.bytes;
}

QCoro::Task<> printCariStatement(platform::PrintHandOff& handOff, data::DatabaseService& database,
    const platform::Clock& clock, CariAccount account, QList<CariMovement> movements)
{
    // The name has to be taken before the account is moved into the builder on the next line.
    const QString jobName = cariStatementJobName(account);
    auto building = buildCariStatementPdf(database, clock, std::move(account), std::move(movements));
    QByteArray bytes = co_await building;
    auto handing = handOff.handOffPdf({ jobName, std::move(bytes), platform::a4PrintFormat() });
    co_await handing;
}

} // namespace tarvo::accounts
