#pragma once

#include "core/kit_colors.h"
#include "core/ui/kit_button.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace tarvo::core {

class PosPreferences;
class KitIconView;
class KitLabel;

enum class TouchKeyboardMode { alphanumeric, numeric };
QString toString(TouchKeyboardMode mode); // "TouchKeyboardMode.numeric"

// One key of the on-screen keyboards. It never takes the focus, so the field it types into keeps
// its focus and its selection.
class KeyboardKey : public KitButton {
    Q_OBJECT
public:
    struct Fields {
        QString label;
        std::function<void()> onTap;
        KitIcon icon;
        QColor color = colors::primaryBlue;
        bool filled = false;
        bool compact = false; // a small character key of the text layout
    };
    explicit KeyboardKey(Fields fields, QWidget* parent = nullptr);
    const QString& label() const { return m_label; }

private:
    QString m_label;
};

// The on-screen keyboard for touch screens: a collapsible panel that types into one text field by
// changing that field's text and selection directly. While the on-screen keyboard preference is off
// it takes no space and shows nothing; it follows changes of the preference at once.
class TouchKeyboard : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QLineEdit* field = nullptr; // the text the keys edit; owned by the caller
        TouchKeyboardMode mode = TouchKeyboardMode::alphanumeric;
        QString title;
        std::function<void()> onSubmit; // Enter of the text layout, "Tamam" of the keypad
        std::function<void(const QString&)> onChanged; // after every change the keys make
    };

    TouchKeyboard(PosPreferences& preferences, Fields fields, QWidget* parent = nullptr);

    TouchKeyboardMode mode() const { return m_fields.mode; }
    bool isExpanded() const { return m_expanded; }
    KeyboardKey* keyFor(const QString& label) const;
    QWidget* header() const { return m_header; }

    // What the keys do.
    void insert(const QString& text);
    void deleteBackward();
    void submit();
    void toggle();
    // Opens or closes the keys for the screen's layout; once the header has been tapped the keys
    // stay as the user left them.
    void setExpanded(bool expanded);
    bool expandedByUser() const { return m_userChose; }
    // The height the open keys add below the header, open or not.
    int keysHeight() const;

private:
    void followPreference();
    QWidget* buildTextLayout();
    QWidget* buildNumericLayout();
    KeyboardKey* addKey(KeyboardKey::Fields fields, QWidget* parent);
    void setFieldValue(const QString& text, int caret);

    QPointer<PosPreferences> m_preferences;
    Fields m_fields;
    QPointer<QLineEdit> m_field;
    bool m_expanded = true;
    bool m_userChose = false;
    QWidget* m_header = nullptr;
    KitIconView* m_chevron = nullptr;
    QWidget* m_keys = nullptr;
    QList<KeyboardKey*> m_allKeys;
};

// The product search field of the sales screen with its text-layout keyboard below it.
class KeyboardSearchField : public QWidget {
    Q_OBJECT
public:
    KeyboardSearchField(PosPreferences& preferences, std::function<void(const QString&)> onChanged,
        std::function<void(const QString&)> onSubmitted, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_field; }
    TouchKeyboard* keyboard() const { return m_keyboard; }

private:
    QLineEdit* m_field;
    TouchKeyboard* m_keyboard;
};

} // namespace tarvo::core
