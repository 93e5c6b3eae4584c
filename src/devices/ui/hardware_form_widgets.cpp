/*
 * Gives the settings cards a common look for notices, fields, inactive parts and busy buttons. The
 * functions keep no state of their own: what a later call must undo is read back from the widget,
 * either its graphics effect or a child found by name. Repeating a call with the same state
 * therefore adds no second effect or progress ring.
 */
#include "devices/ui/hardware_form_widgets.h"

#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "devices/hardware_settings_form.h"

#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

namespace tarvo::devices {

QColor formNoticeColor(FormNoticeKind kind)
{
    switch (kind) {
    case FormNoticeKind::success:
        return core::colors::success;
    case FormNoticeKind::warning:
        return core::colors::warning;
    case FormNoticeKind::failure:
        // Leaves the switch for the shared return, so a value outside the enumerators also gets
        // the error colour.
        break;
    }
    return core::colors::error;
}

QString formFieldStyleSheet()
{
    return QStringLiteral("QLineEdit, QPlainTextEdit, QComboBox { background: #F5F9FD; border: 1px solid #E2E8F0; "
                          "border-radius: 10px; padding: 8px 12px; font-size: 14px; color: #1A2332; }"
                          "QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border: 1.5px solid #1565C0; }");
}

QWidget* labelledFormField(const QString& caption, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = core::makeColumn(box, 6);
    column->addWidget(core::makeLabel(caption, 13, 600, core::colors::darkInk, 1, box));
    // The field may arrive without a parent; from here on the box owns it.
    field->setParent(box);
    column->addWidget(field);
    return box;
}

void setFormPartActive(QWidget* part, bool active)
{
    part->setEnabled(active);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(part->graphicsEffect());
    if (active) {
        if (effect)
            part->setGraphicsEffect(nullptr);
        return;
    }
    // An effect left by an earlier inactive call is reused.
    if (!effect) {
        effect = new QGraphicsOpacityEffect(part);
        part->setGraphicsEffect(effect);
    }
    effect->setOpacity(0.45);
}

void setFormButtonBusy(core::KitButton* button, bool busy, const QString& idleText, const QString& busyText)
{
    const QString contentName = QStringLiteral("formButtonBusyContent");
    // Finding this child is how the function knows the button is already busy.
    QWidget* content = button->findChild<QWidget*>(contentName, Qt::FindDirectChildrenOnly);
    button->setEnabled(!busy);
    button->setText(busy ? busyText : idleText);
    if (busy && !content) {
        content = new QWidget;
        content->setObjectName(contentName);
        auto* row = core::makeRow(content, 8);
        const QColor ink = button->buttonStyle().foreground;
        row->addWidget(new core::BusySpinner(14, 2, ink, content));
        row->addWidget(core::makeLabel(busyText, button->buttonStyle().textSize, button->buttonStyle().textWeight, ink, 1, content));
        content->adjustSize();
        button->setContentWidget(content);
    } else if (!busy && content) {
        button->setContentWidget(nullptr);
        // Hidden at once, because deleteLater waits for the event loop.
        content->hide();
        content->deleteLater();
    }
}

} // namespace tarvo::devices
