#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QString>

namespace tarvo::core {
class BusySpinner;
class KitButton;
} // namespace tarvo::core

// Pieces shared by the open and close register dialogs.
namespace tarvo::cashregister::ui {

// A filled button that, while busy, shows a small spinner beside its busy caption and cannot be pressed.
class BusyButton {
public:
    BusyButton(core::KitButton* button, QString caption, QString busyCaption);
    core::KitButton* button() const { return m_button; }
    void setBusy(bool busy);

private:
    core::KitButton* m_button;
    QString m_caption;
    QString m_busyCaption;
    QWidget* m_busyContent;
};

// A vertical scroll area as tall as its contents, up to a limit.
class FittingScrollArea : public QScrollArea {
    Q_OBJECT
public:
    FittingScrollArea(int maxHeight, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int m_maxHeight;
};

QLabel* iconLabel(const QString& kitIconName, const QColor& color, int size, QWidget* parent = nullptr);
QLabel* textLabel(const QString& text, int pixelSize, int weight, const QColor& color, QWidget* parent = nullptr);
// The red error line under a form; hidden while empty.
QLabel* errorLabel(QWidget* parent = nullptr);
void showError(QLabel* label, const QString& text);
// The window's height a dialog must fit in.
int availableHeightFor(const QWidget* parent);

} // namespace tarvo::cashregister::ui
