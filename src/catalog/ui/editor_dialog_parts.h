#pragma once

#include <QColor>
#include <QString>

class QBoxLayout;
class QDialog;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace tarvo::core {
class KitButton;
}

namespace tarvo::catalog::ui {

// The pieces the category, modifier and recipe dialogs share, so they look alike.

// Title bar text, a heading and a column with the dialog's margins; the dialog is modal and at
// least the given width (kept inside the window it was opened over).
QVBoxLayout* editorDialogFrame(QDialog* dialog, const QString& title, double width);
// A wrapped plain-text line.
QLabel* editorText(const QString& text, int pixelSize, const QColor& color, QWidget* parent);
// A labelled single-line field: the caption above the field.
QLineEdit* editorField(QBoxLayout* into, const QString& caption, QWidget* parent);
// The red line under a field; hidden until it has a text.
QLabel* editorFieldError(QBoxLayout* into, QWidget* parent);
// The buttons row at the bottom, right-aligned.
QHBoxLayout* editorButtonRow(QBoxLayout* into);
core::KitButton* editorTextButton(const QString& text, QWidget* parent);
core::KitButton* editorFilledButton(const QString& text, const QColor& color, QWidget* parent);
// A small icon button with a tooltip.
QToolButton* editorIconButton(const QString& icon, const QString& tooltip, const QColor& color, QWidget* parent);

} // namespace tarvo::catalog::ui
