#pragma once

#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace tarvo::core {
class BusySpinner;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::auth::ui {

// The colours of the sign-in screens, dialogs and the security card, taken from the theme of the page
// they sit on: the default palette on the sign-in path, the light desktop colours elsewhere.
struct SignInLook {
    QColor background;
    QColor surface;
    QColor raised; // field fill
    QColor border;
    QColor text;
    QColor textSecondary;
    QColor textMuted;
    QColor accent;
    QColor onAccent;
    QColor danger; // field errors

    static SignInLook of(const QWidget* widget);
};

// Message bar colours.
QColor errorBarColor(); // #C62828
QColor successBarColor(); // #2E7D32
QColor warningBarColor(); // #F57C00

// A captioned text field with an optional check whose message shows under it until the text changes.
class FormField : public QWidget {
    Q_OBJECT
public:
    using Check = std::function<std::optional<QString>(const QString& text)>;

    FormField(const QString& caption, const SignInLook& look, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    const QString& caption() const { return m_caption; }
    void setLeadingIcon(const core::KitIcon& icon);
    // Input hidden, with an eye button at the end that shows or hides it.
    void makePasswordField();
    QAction* visibilityAction() const { return m_visibility; }
    bool isTextHidden() const;
    // Digits only, at most six, centred; touch platforms offer their number keyboard.
    void makeCodeField();

    void setCheck(Check check) { m_check = std::move(check); }
    // Runs the check and shows its message; true when it passes.
    bool validate();
    QString errorText() const;
    void setErrorText(const QString& text); // empty hides it

private:
    void updateVisibilityIcon();

    QString m_caption;
    SignInLook m_look;
    QLineEdit* m_edit;
    core::KitLabel* m_error;
    QAction* m_visibility = nullptr;
    Check m_check;
};

// Validates every field (so each shows its message) and tells whether all passed.
bool validateAll(const QList<FormField*>& fields);

// A button that, while busy, cannot be pressed and shows a small spinner in place of its caption.
class BusyButton : public core::KitButton {
    Q_OBJECT
public:
    BusyButton(const QString& text, const core::KitButtonStyle& style, const QColor& spinnerColor,
        QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

private:
    core::BusySpinner* m_spinner;
    bool m_busy = false;
};

core::KitButtonStyle filledStyle(const SignInLook& look);
core::KitButtonStyle textStyle(const SignInLook& look);
core::KitButtonStyle outlinedStyle(const SignInLook& look);

// Two or more exclusive choices side by side.
class SegmentedSelector : public QWidget {
    Q_OBJECT
public:
    SegmentedSelector(const QStringList& labels, int selected, const SignInLook& look, QWidget* parent = nullptr);
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    core::KitButton* segment(int index) const { return m_segments.at(index); }

signals:
    void selectionChanged(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    SignInLook m_look;
    QList<core::KitButton*> m_segments;
    int m_selected;
};

// The frame of the sign-in dialogs: a title, a body sized by DialogSizeBox and a row of buttons. It
// takes the theme of the page it opens over, and its message bars show on that page. A dialog that
// is not dismissible ignores Escape; closing its window still ends it without result.
class SignInDialog : public QDialog {
    Q_OBJECT
public:
    SignInDialog(const QString& title, bool dismissible, QWidget* page, double width = 400);

    const SignInLook& look() const { return m_look; }
    QString title() const;
    void setTitle(const QString& title);
    QVBoxLayout* bodyLayout() const { return m_body; }
    QHBoxLayout* buttonRow() const { return m_buttons; }

    void showErrorBar(const QString& text);
    // Where the bars show: the page behind the dialog.
    QWidget* barPage();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_dismissible;
    SignInLook m_look;
    core::KitLabel* m_title;
    QVBoxLayout* m_body;
    QHBoxLayout* m_buttons;
};

// A body text line in the look's secondary colour; stored text is never read as markup.
core::KitLabel* bodyText(const QString& text, const SignInLook& look, QWidget* parent = nullptr);
// A secret shown as selectable, monospaced text.
QLineEdit* secretText(const QString& secret, const SignInLook& look, QWidget* parent = nullptr);

// "İptal" / confirm: true only for the confirming button.
QCoro::Task<bool> askConfirmation(QWidget* page, QString title, QString text, QString confirmText);

} // namespace tarvo::auth::ui
