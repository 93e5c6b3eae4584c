/*
 * Lays out a lock icon, a title and a button in the middle of a page and passes the button's click
 * on to the action given at construction.
 */
#include "core/ui/access_denied_view.h"

#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"

namespace tarvo::core {

AccessDeniedView::AccessDeniedView(std::function<void()> action, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("accessDeniedView"));
    // A plain child widget does not paint its own background; without this the palette's window
    // colour set below would have no effect.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colors::fieldFill);
    setPalette(palette);

    auto* column = makeColumn(this);
    // This stretch and the equal one at the end share the spare height, which centres the content
    // vertically.
    column->addStretch(1);
    column->addWidget(new KitIconView(KitIcon::named(QStringLiteral("lock")), 64, QColor(0xBD, 0xBD, 0xBD), this), 0,
        Qt::AlignHCenter);
    column->addSpacing(16);
    auto* title = makeLabel(QStringLiteral("Bu sayfaya erişim yetkiniz yok"), 20, 700, colors::primaryBlue, 0, this);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    m_button = new KitButton(QStringLiteral("Yetkili Sayfaya Git"), KitButtonStyle::filled(colors::primaryBlue), {}, this);
    connect(m_button, &KitButton::clicked, this, [action = std::move(action)] {
        // Calling an empty std::function throws, so a view built without an action simply ignores
        // the click.
        if (action)
            action();
    });
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

} // namespace tarvo::core
