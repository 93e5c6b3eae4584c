/*
 * Feeds made-up key presses to the barcode scanner service and checks how it tells a scanner's
 * fast burst from a person typing. Time comes from a manual clock moved forward before each key,
 * so the gaps are exact and no test has to wait. The keys go to the window of the focused field,
 * and the tests watch what results: the codes given to the listener, the Enter presses that got
 * through to the field and the text left in it. Cases in a table share one fixture, so they reset
 * these results and let 1000 ms pass between them.
 */
#include "devices/barcode_scanner_service.h"

#include "platform/clock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QWindow>

#include <gtest/gtest.h>

using namespace tarvo::devices;

namespace {

// One key as a hardware press reaches the program: to the window, which passes it to the focused
// field unless the scanner consumed it.
struct Key {
    int key;
    QString text;
    // Time since the previous key; it is added to the clock just before this press is sent.
    qint64 gapMs = 30;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    bool autoRepeat = false;
};

// Builds the key for one ASCII character. Upper and lower case share a key code and differ only in
// the text, so 'c' gives Key_C with the text "c"; whatever is neither letter nor digit becomes the
// minus key. A letter such as "ç" does not fit this arithmetic, which is why the table below
// builds that key by hand.
Key ch(char c, qint64 gapMs = 30)
{
    const QChar q = QLatin1Char(c);
    const int key = q.isLetter() ? Qt::Key_A + (q.toUpper().unicode() - 'A') : q.isDigit() ? Qt::Key_0 + (c - '0') : Qt::Key_Minus;
    return { key, QString(q), gapMs };
}
Key enter(qint64 gapMs = 30) { return { Qt::Key_Return, QStringLiteral("\r"), gapMs }; }

struct ScannerFixture : ::testing::Test {
    tarvo::platform::ManualClock clock;
    // Refers to the clock above, which therefore has to be declared first.
    BarcodeScannerService scanner { clock };
    QLineEdit field;
    QStringList codes;
    int returnsInField = 0;

    void SetUp() override
    {
        scanner.startBarcodeScanner();
        // Returning true tells the service that the code was taken. The last argument names the
        // owner, which clearListener must be given again to remove the listener.
        scanner.setListener([this](const QString& code) {
            codes << code;
            return true;
        }, this);
        // Counts the Enter presses that the service let through to the field.
        QObject::connect(&field, &QLineEdit::returnPressed, [this] { ++returnsInField; });
        // The widget has no window handle until it is shown, and type() sends its events to that
        // handle. The field must also have the focus, or the characters would not end up in it.
        field.show();
        QApplication::setActiveWindow(&field);
        field.setFocus();
        ASSERT_TRUE(field.windowHandle());
    }

    // Press and release happen at the same clock time, so the gaps run from press to press.
    void type(const QList<Key>& keys)
    {
        for (const Key& k : keys) {
            clock.advanceMsecs(k.gapMs);
            QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text, k.autoRepeat);
            QCoreApplication::sendEvent(field.windowHandle(), &press);
            QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, k.text, k.autoRepeat);
            QCoreApplication::sendEvent(field.windowHandle(), &release);
        }
    }
    // The gap applies to the first character too, so a burst appended to other keys continues
    // their rhythm.
    QList<Key> burst(const QString& text, qint64 gapMs = 30)
    {
        QList<Key> keys;
        for (QChar c : text)
            keys << ch(c.toLatin1(), gapMs);
        return keys;
    }
};

} // namespace

TEST_F(ScannerFixture, DeliversFastBurstsAndConsumesTheirEnter)
{
    // The table pins the limits of a scan. Four characters are enough and three are not; a gap of
    // exactly 120 ms still belongs to the scan, while 150 ms between characters, or 121 ms before
    // the Enter, does not.
    const struct {
        const char* name;
        // After a long gap or a foreign character only what follows counts: "12345", a pause of
        // 150 ms and "6789" deliver "6789", but "123", a space and "456" leave three characters,
        // too few for a code. The auto-repeated 3 is left out in the same way, so 1, 2 and 4
        // remain and nothing is delivered.
        QList<Key> keys;
        QStringList codes;
        // 0 where the Enter closed a scan and was consumed, 1 where it was passed on as an
        // ordinary key.
        int returnsInField;
    } cases[] = {
        { "four keys at 30 ms", burst(QStringLiteral("AB12")) << enter(), { QStringLiteral("AB12") }, 0 },
        { "three keys", burst(QStringLiteral("AB1")) << enter(), {}, 1 },
        { "a 150 ms gap restarts", burst(QStringLiteral("12345")) << ch('6', 150) << ch('7') << ch('8') << ch('9') << enter(),
            { QStringLiteral("6789") }, 0 },
        { "exactly 120 ms keeps the code", burst(QStringLiteral("1234")) << ch('5', 120) << enter(120),
            { QStringLiteral("12345") }, 0 },
        { "a slow Enter ends nothing", burst(QStringLiteral("1234")) << enter(121), {}, 1 },
        { "a space clears", burst(QStringLiteral("123")) << Key { Qt::Key_Space, QStringLiteral(" ") } << burst(QStringLiteral("456")) << enter(),
            {}, 1 },
        { "ç clears", burst(QStringLiteral("1234")) << Key { 0, QStringLiteral("ç") } << burst(QStringLiteral("56")) << enter(), {}, 1 },
        { "Shift does not clear", burst(QStringLiteral("AB")) << Key { Qt::Key_Shift, QString(), 30, Qt::ShiftModifier } << burst(QStringLiteral("c-1")) << enter(),
            { QStringLiteral("ABc-1") }, 0 },
        { "keypad Enter", burst(QStringLiteral("9876")) << Key { Qt::Key_Enter, QStringLiteral("\r"), 30, Qt::KeypadModifier },
            { QStringLiteral("9876") }, 0 },
        { "auto-repeat is ignored", burst(QStringLiteral("12")) << Key { Qt::Key_3, QStringLiteral("3"), 30, Qt::NoModifier, true } << ch('4', 30) << enter(),
            {}, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        codes.clear();
        returnsInField = 0;
        field.clear();
        clock.advanceMsecs(1000); // each case starts as a new burst
        type(c.keys);
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(returnsInField, c.returnsInField);
    }
}

TEST_F(ScannerFixture, CharactersReachTheFieldAndStatusTurnsConnected)
{
    // Starting the service is not enough to count as connected; the status changes once a complete
    // scan has come in.
    EXPECT_EQ(scanner.status(), HardwareConnectionStatus::disconnected);
    type(burst(QStringLiteral("8690")));
    // Checked before the Enter, while the service cannot yet know whether these characters are a
    // code.
    EXPECT_EQ(field.text(), QStringLiteral("8690"));
    type({ enter() });
    EXPECT_EQ(scanner.status(), HardwareConnectionStatus::connected);

    // Without a listener the code is dropped, the Enter still consumed.
    scanner.clearListener(&codes); // not the owner: kept
    EXPECT_EQ(scanner.listenerOwner(), this);
    scanner.clearListener(this);
    codes.clear();
    // Separates this scan from the keys before it.
    clock.advanceMsecs(1000);
    type(burst(QStringLiteral("1111")) << enter());
    EXPECT_TRUE(codes.isEmpty());
    // The counter is not reset in this test, so this covers the Enter of both scans.
    EXPECT_EQ(returnsInField, 0);
    EXPECT_EQ(scanner.status(), HardwareConnectionStatus::connected);
}

TEST_F(ScannerFixture, StartsOnce)
{
    // SetUp has already started the scanner. If a second start installed a second handler, the
    // characters or the code could be handled twice.
    scanner.startBarcodeScanner();
    type(burst(QStringLiteral("4444")) << enter());
    EXPECT_EQ(codes, QStringList { QStringLiteral("4444") }); // one handler, one delivery
}

// A scan's keys reach the focused field before its Enter shows they were a code; once a listener
// takes the code they are taken back out, and the field hears that as an edit like the typing was.
TEST_F(ScannerFixture, TakesAScanBackOutOfTheFocusedField)
{
    // What the listener does with the code: it returns true, it returns false, or there is no
    // listener at all.
    enum class Listening { takes, leaves, none };
    const struct {
        const char* name;
        QString text;
        int cursor;
        int selectionLength; // selected from the cursor on
        bool barcodeEntry;
        Listening listening;
        QString textAfter;
        // The scan has 13 digits, so a field that keeps it after one leading character ends with
        // the cursor at 1 + 13 = 14. For "ekmek" with "kme" selected, taking the scan out must
        // bring the overwritten letters back and leave the cursor at 4, the end of the old
        // selection.
        int cursorAfter;
    } cases[] = {
        { "an empty field", {}, 0, 0, false, Listening::takes, {}, 0 },
        { "typed text before the scan", QStringLiteral("süt"), 3, 0, false, Listening::takes, QStringLiteral("süt"), 3 },
        { "the cursor inside the text", QStringLiteral("ayran"), 2, 0, false, Listening::takes, QStringLiteral("ayran"), 2 },
        { "a selection the scan typed over", QStringLiteral("ekmek"), 1, 3, false, Listening::takes, QStringLiteral("ekmek"), 4 },
        { "a barcode entry field keeps it", QStringLiteral("x"), 1, 0, true, Listening::takes, QStringLiteral("x8690000000011"), 14 },
        { "no listener: the scan is the field's", {}, 0, 0, false, Listening::none, QStringLiteral("8690000000011"), 13 },
        { "a listener that leaves the code: the field keeps it", QStringLiteral("ab"), 1, 0, false, Listening::leaves,
            QStringLiteral("a8690000000011b"), 14 },
        { "left alone over a selection", QStringLiteral("ekmek"), 1, 3, false, Listening::leaves,
            QStringLiteral("e8690000000011k"), 14 },
    };
    QString heard;
    // QLineEdit emits textEdited for user edits and not for setText, so preparing a case does not
    // touch heard.
    QObject::connect(&field, &QLineEdit::textEdited, [&heard](const QString& text) { heard = text; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        codes.clear();
        // An invalid QVariant removes a dynamic property, so the field starts the case without
        // this one.
        field.setProperty("tarvoBarcodeEntry", {});
        if (c.barcodeEntry)
            BarcodeScannerService::markBarcodeEntryField(&field);
        // The listener is set again for each case that has one, because an earlier case may have
        // cleared it or left one with the other answer.
        if (c.listening == Listening::none)
            scanner.clearListener(this);
        else
            scanner.setListener([this, takes = c.listening == Listening::takes](const QString& code) {
                codes << code;
                return takes;
            }, this);
        field.setText(c.text);
        field.setCursorPosition(c.cursor);
        // Comes after setCursorPosition, which would drop the selection again. Selecting from 1
        // over 3 characters puts the cursor at 4.
        if (c.selectionLength > 0)
            field.setSelection(c.cursor, c.selectionLength);
        // A marker that matches no expected text. Without it the first case, which expects an
        // empty field, could pass although no signal was sent.
        heard = QStringLiteral("-");
        clock.advanceMsecs(1000);
        type(burst(QStringLiteral("8690000000011")) << enter());
        EXPECT_EQ(field.text(), c.textAfter);
        EXPECT_EQ(field.cursorPosition(), c.cursorAfter);
        EXPECT_EQ(heard, c.textAfter);
        // A listener that leaves the code has still been given it; its answer only decides what
        // happens to the text in the field.
        EXPECT_EQ(codes, c.listening == Listening::none ? QStringList {} : QStringList { QStringLiteral("8690000000011") });
        // The Enter of a complete scan is consumed in each of these cases, even with no listener.
        EXPECT_EQ(returnsInField, 0);
    }
}

TEST_F(ScannerFixture, SlowTypingStaysInTheField)
{
    field.setText(QStringLiteral("su"));
    field.setCursorPosition(2);
    clock.advanceMsecs(1000);
    // At 300 ms each gap is beyond the 120 ms limit, so the digits never add up to a code and the
    // Enter reaches the field.
    type(burst(QStringLiteral("12345"), 300) << enter(300));
    EXPECT_EQ(field.text(), QStringLiteral("su12345"));
    EXPECT_TRUE(codes.isEmpty());
    EXPECT_EQ(returnsInField, 1);

    // A scan right after the typing takes out only its own characters.
    type(burst(QStringLiteral("4006")) << enter());
    EXPECT_EQ(field.text(), QStringLiteral("su12345"));
    EXPECT_EQ(codes, QStringList { QStringLiteral("4006") });
}

// Multi-line text reports only the cursor's line; the scan still comes out of that line alone.
TEST_F(ScannerFixture, TakesAScanOutOfAMultiLineField)
{
    QPlainTextEdit note;
    note.setPlainText(QStringLiteral("ilk satır\nikinci"));
    note.show();
    // Keys go to the focused widget, so the focus has to move from the fixture's field to this
    // one.
    QApplication::setActiveWindow(&note);
    note.setFocus();
    // Puts the cursor at the end of the second line, so the scan lands behind existing text and
    // not in the first line.
    note.moveCursor(QTextCursor::End);
    ASSERT_TRUE(note.windowHandle());
    clock.advanceMsecs(1000);
    // The fixture's type() sends to the window of its own field, so the keys are sent here by
    // hand, as presses without releases.
    const QList<Key> keys = burst(QStringLiteral("AB-12")) << enter();
    for (const Key& k : keys) {
        clock.advanceMsecs(k.gapMs);
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text);
        QCoreApplication::sendEvent(note.windowHandle(), &press);
    }
    // The earlier line, the line break and the text in front of the scan must all be intact.
    EXPECT_EQ(note.toPlainText(), QStringLiteral("ilk satır\nikinci"));
    EXPECT_EQ(codes, QStringList { QStringLiteral("AB-12") });
}
