/*
 * Builds a page with a title, an optional button beside it that calls leaveKiosk, and empty space
 * below.
 */
#include "core/ui/section_placeholder.h"

#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"

namespace tarvo::core {

SectionPlaceholder::SectionPlaceholder(const QString& title, std::function<void()> leaveKiosk, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sectionPlaceholder"));
    // A plain QWidget does not paint its palette's window colour unless auto-fill is on; without
    // this the fieldFill background would not show.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colors::fieldFill);
    setPalette(palette);

    auto* column = makeColumn(this, 16);
    column->setContentsMargins(24, 24, 24, 24);
    auto* row = makeRow(16);
    m_title = makeLabel(title, 22, 700, colors::headingInk, 2, this);
    row->addWidget(m_title, 1);
    if (leaveKiosk) {
        m_back = new KitButton(QStringLiteral("Menüye dön"),
            KitButtonStyle::outlined(colors::primaryBlue, colors::withOpacity(colors::primaryBlue, 0.4)),
            KitIcon::named(QStringLiteral("arrow_back")), this);
        connect(m_back, &KitButton::clicked, this, [leaveKiosk = std::move(leaveKiosk)] { leaveKiosk(); });
        row->addWidget(m_back, 0, Qt::AlignTop);
    }
    column->addLayout(row);
    // Takes up the remaining height, so the title row stays at the top.
    column->addStretch(1);
}

} // namespace tarvo::core
