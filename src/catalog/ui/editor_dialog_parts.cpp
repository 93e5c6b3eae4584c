#include "catalog/ui/editor_dialog_parts.h"

#include "core/kit_colors.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_widgets.h"

#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QToolButton>

namespace tarvo::catalog::ui {

namespace {

// Qt gives a window the least height of its layout without asking the height its wrapped lines
// need at its width, so a title that wraps onto a third line would be cut: the dialog's least
// height follows its width.
class HeightForWidthKeeper final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show || type == QEvent::Resize || type == QEvent::LayoutRequest) {
            auto* dialog = static_cast<QWidget*>(watched);
            if (QLayout* layout = dialog->layout(); layout && layout->hasHeightForWidth()) {
                const int height = layout->totalHeightForWidth(dialog->width());
                if (height > 0 && dialog->minimumHeight() != height) {
                    dialog->setMinimumHeight(height);
                    layout->update(); // lays the children out again over the new height
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QVBoxLayout* editorDialogFrame(QDialog* dialog, const QString& title, double width)
{
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    dialog->setMinimumWidth(int(core::dialogWidth(dialog->parentWidget(), width)));
    // Never wider than the window it opens over (a phone): a long title or text wraps instead, and
    // the dialog's height follows from the wrapped lines.
    dialog->setMaximumWidth(qMax(dialog->minimumWidth(), int(core::dialogWidth(dialog->parentWidget(), QWIDGETSIZE_MAX))));
    dialog->installEventFilter(new HeightForWidthKeeper(dialog));
    auto* column = core::makeColumn(dialog, 14);
    column->setContentsMargins(24, 20, 24, 16);
    auto* heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("dialogHeading"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    QFont font = heading->font();
    font.setPixelSize(20);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    column->addWidget(heading);
    return column;
}

QLabel* editorText(const QString& text, int pixelSize, const QColor& color, QWidget* parent)
{
    auto* label = core::makePlainLabel(text, pixelSize, 400, color, parent);
    label->setWordWrap(true);
    return label;
}

QLineEdit* editorField(QBoxLayout* into, const QString& caption, QWidget* parent)
{
    into->addWidget(core::makePlainLabel(caption, 13, 600, core::colors::slateText, parent));
    auto* field = new QLineEdit(parent);
    field->setAccessibleName(caption);
    field->setMinimumHeight(36);
    into->addWidget(field);
    return field;
}

QLabel* editorFieldError(QBoxLayout* into, QWidget* parent)
{
    QLabel* error = core::makePlainLabel({}, 12, 500, core::colors::error, parent);
    error->setVisible(false);
    into->addWidget(error);
    return error;
}

QHBoxLayout* editorButtonRow(QBoxLayout* into)
{
    auto* row = core::makeRow(8);
    row->addStretch(1);
    into->addLayout(row);
    return row;
}

core::KitButton* editorTextButton(const QString& text, QWidget* parent)
{
    return new core::KitButton(text, core::KitButtonStyle::text(core::colors::primaryBlue), {}, parent);
}

core::KitButton* editorFilledButton(const QString& text, const QColor& color, QWidget* parent)
{
    return new core::KitButton(text, core::KitButtonStyle::filled(color), {}, parent);
}

QToolButton* editorIconButton(const QString& icon, const QString& tooltip, const QColor& color, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setIcon(core::KitIcon::named(icon).icon(20, color));
    button->setIconSize(QSize(20, 20));
    return button;
}

} // namespace tarvo::catalog::ui
