/*
 * Builds an on-screen keyboard that edits one QLineEdit directly, without sending key events, and
 * a search field that carries such a keyboard below it. A tapped key runs its callback, which ends
 * in insert, deleteBackward or submit; the first two work out a new text and caret and hand them
 * to setFieldValue, which writes the field and reports the change. Visibility has two layers: the
 * preference shows or hides the whole panel, while toggle hides just the keys below the header.
 */
#include "core/ui/touch_keyboard.h"

#include "core/pos_preferences.h"
#include "core/ui/kit_widgets.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>

namespace tarvo::core {

namespace {

const QColor kPanelBorder = colors::lightBlue;

KitButtonStyle keyStyle(const KeyboardKey::Fields& fields)
{
    KitButtonStyle style;
    if (fields.filled) {
        style.background = fields.color;
        style.foreground = Qt::white;
        style.border = fields.color;
    } else {
        style.background = Qt::white;
        style.foreground = fields.color;
        style.border = colors::lightBlue;
    }
    style.borderWidth = 1.5;
    style.radius = 10;
    style.padding = { 4, 4, 4, 4 };
    style.textWeight = 700;
    if (fields.icon.isNull()) {
        style.textSize = fields.compact ? 18 : 22;
    } else {
        style.iconSize = fields.compact ? 16 : 18;
        style.iconGap = 4;
        style.textSize = 13;
    }
    return style;
}

// The header strip of the panel: tinted, rounded only at the top, the whole strip toggles.
class KeyboardHeader : public QWidget {
public:
    KeyboardHeader(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF r = rect();
        const qreal radius = 14;
        // Positive angles run anticlockwise in arcTo, so the sweeps of -90 go clockwise: up from
        // the left edge to the top, then from the top to the right edge. The radius of 14 is the
        // card's 16 less its border of 2, which keeps the tint inside the border's curve. The path
        // ends one unit below the widget, where its antialiased lower edge is clipped away.
        path.moveTo(r.left(), r.bottom() + 1);
        path.lineTo(r.left(), r.top() + radius);
        path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
        path.lineTo(r.right() - radius, r.top());
        path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
        path.lineTo(r.right(), r.bottom() + 1);
        path.closeSubpath();
        painter.fillPath(path, colors::withOpacity(colors::lightBlue, 0.55));
    }
    // QWidget ignores a press by default, which would pass it to the parent and send the release
    // there as well. Accepting it makes the header receive the release.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// One row of character keys on a single line, centred. The keys are 52 wide where the row has the
// room and narrow down to a minimum where it has not, so a panel beside other controls still shows
// every key of the row whole.
class KeyboardKeyRow : public QWidget {
public:
    static constexpr int kKeyWidth = 52;
    static constexpr int kMinimumKeyWidth = 30;
    static constexpr int kKeyHeight = 46;
    static constexpr int kGap = 6;

    explicit KeyboardKeyRow(QWidget* parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Keys get their geometry in resizeEvent and not here; updateGeometry tells the parent layout
    // that the size hints have grown.
    void addKey(QWidget* key)
    {
        key->setParent(this);
        m_keys.append(key);
        updateGeometry();
    }

    // For the row of 12 letters the hint is 12 * 52 + 11 * 6 = 690 and the minimum 12 * 30 + 66 =
    // 426.
    QSize sizeHint() const override { return { widthFor(kKeyWidth), kKeyHeight }; }
    QSize minimumSizeHint() const override { return { widthFor(kMinimumKeyWidth), kKeyHeight }; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const int count = int(m_keys.size());
        // An empty row would divide by zero below.
        if (count == 0)
            return;
        // With 12 keys, a width of 500 gives (500 - 66) / 12 = 36 per key and a left margin of 1.
        // A width of 800 would give 61, which is clamped to 52 and leaves 55 on the left. Below
        // 426 the keys stay at 30, the row starts at 0 and its right end is cut off.
        const int keyWidth = std::clamp((width() - (count - 1) * kGap) / count, kMinimumKeyWidth, kKeyWidth);
        int x = std::max(0, (width() - (count * keyWidth + (count - 1) * kGap)) / 2);
        for (QWidget* key : m_keys) {
            key->setGeometry(x, 0, keyWidth, kKeyHeight);
            x += keyWidth + kGap;
        }
    }

private:
    int widthFor(int keyWidth) const
    {
        const int count = int(m_keys.size());
        return count == 0 ? 0 : count * keyWidth + (count - 1) * kGap;
    }

    QList<QWidget*> m_keys;
};

} // namespace

QString toString(TouchKeyboardMode mode)
{
    return mode == TouchKeyboardMode::numeric ? QStringLiteral("TouchKeyboardMode.numeric")
                                              : QStringLiteral("TouchKeyboardMode.alphanumeric");
}

// A compact key with an icon shows no text, but label() and the accessible name still carry it, so
// keyFor can find it.
KeyboardKey::KeyboardKey(Fields fields, QWidget* parent)
    : KitButton(fields.icon.isNull() || !fields.compact ? fields.label : QString(), keyStyle(fields), fields.icon, parent)
    , m_label(fields.label)
{
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(fields.label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (fields.onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(fields.onTap)] { onTap(); });
}

// m_fields is declared before m_field and so is initialised first; m_field must read from it,
// because the parameter has been moved from by then. With a null field, insert and deleteBackward
// do nothing.
TouchKeyboard::TouchKeyboard(PosPreferences& preferences, Fields fields, QWidget* parent)
    : QWidget(parent)
    , m_preferences(&preferences)
    , m_fields(std::move(fields))
    , m_field(m_fields.field)
{
    setFocusPolicy(Qt::NoFocus);
    auto* outer = makeColumn(this);
    // Room for the panel's shadow, which would otherwise be cut square at this widget's edge.
    outer->setContentsMargins(4, 0, 4, 8);
    BoxDecoration card;
    card.fill = Qt::white;
    card.radius = 16;
    card.borderColor = kPanelBorder;
    card.borderWidth = 2;
    card.shadows = { { colors::withOpacity(Qt::black, 0.22), 10, { 0, 3 } } };
    auto* panel = new DecoratedBox(card, this);
    outer->addWidget(panel);
    auto* column = makeColumn(panel);
    column->setContentsMargins(2, 2, 2, 2);

    m_header = new KeyboardHeader(
        [this] {
            // toggle is called directly, since setExpanded does nothing once this flag is set.
            m_userChose = true;
            toggle();
        },
        panel);
    auto* headerRow = makeRow(m_header, 10);
    headerRow->setContentsMargins(14, 10, 14, 10);
    headerRow->addWidget(new KitIconView(KitIcon::named(QStringLiteral("keyboard")), 22, colors::primaryBlue, m_header));
    headerRow->addWidget(makeLabel(m_fields.title, 14, 700, colors::primaryBlue, 1, m_header), 1);
    m_chevron = new KitIconView(KitIcon::named(QStringLiteral("chevron_down")), 22, colors::primaryBlue, m_header);
    headerRow->addWidget(m_chevron);
    column->addWidget(m_header);

    m_keys = m_fields.mode == TouchKeyboardMode::numeric ? buildNumericLayout() : buildTextLayout();
    m_keys->setParent(panel);
    column->addWidget(m_keys);

    // The signal reports later changes, so the starting visibility needs the direct call that
    // follows.
    connect(&preferences, &PosPreferences::changed, this, &TouchKeyboard::followPreference);
    followPreference();
}

KeyboardKey* TouchKeyboard::addKey(KeyboardKey::Fields fields, QWidget* parent)
{
    auto* key = new KeyboardKey(std::move(fields), parent);
    m_allKeys.append(key);
    return key;
}

// Returns the keys in a widget without a parent; the constructor adopts it. Dotless ı in the
// second row and dotted i in the third are separate keys, and letters are typed in lowercase as
// listed.
QWidget* TouchKeyboard::buildTextLayout()
{
    auto* keys = new QWidget;
    auto* column = makeColumn(keys);
    column->setContentsMargins(10, 10, 10, 10);
    static const QStringList rows { QStringLiteral("1234567890"), QStringLiteral("qwertyuıopğü"),
        QStringLiteral("asdfghjklşi"), QStringLiteral("zxcvbnmöç") };
    for (const QString& characters : rows) {
        auto* rowWidget = new KeyboardKeyRow(keys);
        for (const QChar c : characters) {
            const QString text(c);
            rowWidget->addKey(addKey({ text, [this, text] { insert(text); }, {}, colors::primaryBlue, false, true }, rowWidget));
        }
        column->addWidget(rowWidget);
        column->addSpacing(6);
    }
    auto* last = makeRow(8);
    auto* space = addKey({ QStringLiteral("Boşluk"), [this] { insert(QStringLiteral(" ")); },
                             KitIcon::named(QStringLiteral("space_bar")), colors::primaryBlue, false, false },
        keys);
    auto* erase = addKey({ QStringLiteral("Sil"), [this] { deleteBackward(); }, KitIcon::named(QStringLiteral("backspace")),
                             colors::warning, false, false },
        keys);
    auto* enter = addKey({ QStringLiteral("Enter"), [this] { submit(); }, KitIcon::named(QStringLiteral("keyboard_return")),
                             colors::submitGreen, true, false },
        keys);
    for (KeyboardKey* key : { space, erase, enter })
        key->setFixedHeight(46);
    last->addWidget(space, 3);
    last->addWidget(erase, 1);
    last->addWidget(enter, 1);
    column->addLayout(last);
    return keys;
}

QWidget* TouchKeyboard::buildNumericLayout()
{
    auto* keys = new QWidget;
    auto* grid = new QGridLayout(keys);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(8);
    static const QStringList labels { QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("4"),
        QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
        QStringLiteral("."), QStringLiteral("0") };
    // i / 3 is the row and i % 3 the column: "0" at index 10 lands in row 3, column 1, which
    // leaves column 2 of that row for the erase key.
    for (int i = 0; i < labels.size(); ++i) {
        const QString text = labels.at(i);
        auto* key = addKey({ text, [this, text] { insert(text); }, {}, colors::primaryBlue, false, false }, keys);
        key->setMinimumHeight(52);
        grid->addWidget(key, i / 3, i % 3);
    }
    auto* erase = addKey({ QStringLiteral("Sil"), [this] { deleteBackward(); }, KitIcon::named(QStringLiteral("backspace")),
                             colors::warning, false, false },
        keys);
    erase->setMinimumHeight(52);
    grid->addWidget(erase, 3, 2);
    auto* done = addKey({ QStringLiteral("Tamam"), [this] { submit(); }, KitIcon::named(QStringLiteral("check")),
                            colors::submitGreen, true, false },
        keys);
    done->setMinimumHeight(52);
    grid->addWidget(done, 4, 0, 1, 3);
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    return keys;
}

// Compares the exact label, so the wide keys are found by words such as "Sil"; gives null for a
// label this layout lacks.
KeyboardKey* TouchKeyboard::keyFor(const QString& label) const
{
    for (KeyboardKey* key : m_allKeys) {
        if (key->label() == label)
            return key;
    }
    return nullptr;
}

void TouchKeyboard::followPreference()
{
    setVisible(m_preferences && m_preferences->virtualKeyboard());
}

// Callers must have checked m_field. setText moves the cursor to the end and clears the selection,
// so the caret is set afterwards. onChanged is called last, when the field already holds the new
// text and caret.
void TouchKeyboard::setFieldValue(const QString& text, int caret)
{
    m_field->setText(text);
    m_field->setCursorPosition(caret);
    if (m_fields.onChanged)
        m_fields.onChanged(text);
}

// Replaces the selection, or inserts at the cursor when nothing is selected. With "abc" and b
// selected, start is 1 and end 2; inserting x gives "axc" with the caret at 2.
void TouchKeyboard::insert(const QString& text)
{
    if (!m_field)
        return;
    const QString old = m_field->text();
    int start = m_field->cursorPosition();
    int end = start;
    if (m_field->hasSelectedText()) {
        start = m_field->selectionStart();
        end = m_field->selectionEnd();
    }
    start = qBound(0, start, int(old.size()));
    end = qBound(start, end, int(old.size()));
    setFieldValue(old.left(start) + text + old.mid(end), start + int(text.size()));
}

void TouchKeyboard::deleteBackward()
{
    if (!m_field)
        return;
    const QString old = m_field->text();
    if (m_field->hasSelectedText()) {
        const int start = m_field->selectionStart();
        const int end = m_field->selectionEnd();
        setFieldValue(old.left(start) + old.mid(end), start);
        return;
    }
    const int position = qBound(0, m_field->cursorPosition(), int(old.size()));
    if (position <= 0 || old.isEmpty())
        return;
    // A character outside the basic plane is two code units; both go, or the text would be broken.
    int from = position - 1;
    // For a letter followed by such a character the size is 3; with the caret at 3, from goes from
    // 2 to 1 and the letter alone remains.
    if (from > 0 && old.at(from).isLowSurrogate() && old.at(from - 1).isHighSurrogate())
        --from;
    setFieldValue(old.left(from) + old.mid(position), from);
}

void TouchKeyboard::submit()
{
    if (m_fields.onSubmit) {
        // The callback may destroy this keyboard, and m_fields with it; the local copy stays alive
        // until the call returns.
        const auto action = m_fields.onSubmit;
        action();
    }
}

// Leaves m_userChose alone, so a call from code does not count as the user's choice.
void TouchKeyboard::toggle()
{
    m_expanded = !m_expanded;
    m_keys->setVisible(m_expanded);
    m_chevron->setIcon(KitIcon::named(m_expanded ? QStringLiteral("chevron_down") : QStringLiteral("chevron_up")));
    updateGeometry();
}

// m_keys takes its hint from its own layout, which still answers while m_keys is hidden.
int TouchKeyboard::keysHeight() const
{
    return m_keys->sizeHint().height();
}

void TouchKeyboard::setExpanded(bool expanded)
{
    if (expanded != m_expanded && !m_userChose)
        toggle();
}

KeyboardSearchField::KeyboardSearchField(PosPreferences& preferences, std::function<void(const QString&)> onChanged,
    std::function<void(const QString&)> onSubmitted, QWidget* parent)
    : QWidget(parent)
{
    auto* column = makeColumn(this, 8);
    m_field = new QLineEdit(this);
    column->addWidget(m_field);
    // textEdited covers typing into the field itself, while the keyboard reports its own edits
    // through fields.onChanged. The two do not overlap, because setText emits no textEdited.
    if (onChanged)
        connect(m_field, &QLineEdit::textEdited, this, [onChanged](const QString& text) { onChanged(text); });
    if (onSubmitted)
        connect(m_field, &QLineEdit::returnPressed, this, [this, onSubmitted] { onSubmitted(m_field->text()); });
    TouchKeyboard::Fields fields;
    fields.field = m_field;
    fields.mode = TouchKeyboardMode::alphanumeric;
    fields.title = QStringLiteral("Ürün Arama Klavyesi");
    fields.onChanged = onChanged;
    // Wrapping an empty onSubmitted would make onSubmit look set, and tapping Enter would then
    // throw std::bad_function_call.
    if (onSubmitted)
        fields.onSubmit = [this, onSubmitted] { onSubmitted(m_field->text()); };
    m_keyboard = new TouchKeyboard(preferences, std::move(fields), this);
    column->addWidget(m_keyboard);
}

} // namespace tarvo::core
