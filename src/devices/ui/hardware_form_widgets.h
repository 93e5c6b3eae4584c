#pragma once

#include <QColor>
#include <QString>

class QLineEdit;
class QWidget;

namespace tarvo::core {
class KitButton;
}

namespace tarvo::devices {

enum class FormNoticeKind;

// Small pieces the settings cards of the hardware page share.

// The message bar colour of a notice: green, orange or red.
QColor formNoticeColor(FormNoticeKind kind);
// The look of the text fields and lists of the cards.
QString formFieldStyleSheet();
// A caption over the field.
QWidget* labelledFormField(const QString& caption, QWidget* field, QWidget* parent);
// Inactive parts of a card stay visible at 45 % opacity and take no input.
void setFormPartActive(QWidget* part, bool active);
// A button that shows a small progress ring and the busy text while its work runs, and takes no press.
void setFormButtonBusy(core::KitButton* button, bool busy, const QString& idleText, const QString& busyText);

} // namespace tarvo::devices
