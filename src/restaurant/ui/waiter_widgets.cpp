/*
 * Shared building blocks of the waiter pages: colours, list area, empty notice, order card, title
 * column and small button helpers. waiterLookOf turns the page's theme into a WaiterLook, which
 * the caller passes to the empty notice and the order card, so one redraw uses one set of colours
 * throughout. Those two are returned without a parent, and the caller has to place them in a
 * layout. The other builders tie what they create to the parent or page they are given.
 */
#include "restaurant/ui/waiter_widgets.h"

#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/theme_apply.h"
#include "restaurant/ui/restaurant_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo::restaurant::ui {

// Filled by position in the order the fields are declared. They are all QColor, so reordering the
// struct without this list would still compile and silently swap colours.
WaiterLook WaiterLook::light()
{
    return { Qt::white, core::colors::hairline, core::colors::headingInk, core::colors::darkInk, core::colors::slateText,
        core::colors::mutedIcon, core::colors::primaryBlue, Qt::white, kApprovalPurple };
}

// Copies the colours out of the theme, so a look goes stale when the palette changes and has to be
// fetched again for the next redraw.
WaiterLook waiterLookOf(const QWidget* widget)
{
    const std::optional<core::ThemeData> theme = core::themeOf(widget);
    if (!theme)
        return WaiterLook::light();
    WaiterLook look;
    look.card = theme->card.color;
    // A card theme without a border colour of its own falls back to the divider colour.
    look.cardBorder = theme->card.borderColor.value_or(theme->dividerColor);
    look.heading = theme->colorScheme.onSurface;
    look.text = theme->bodyMedium.color;
    look.muted = theme->bodySmall.color;
    look.icon = theme->bodySmall.color;
    look.primary = theme->colorScheme.primary;
    look.onPrimary = theme->colorScheme.onPrimary;
    // Only a dark theme gets this paler purple, to stand out on its card; otherwise the shared
    // constant is used.
    look.approval = theme->brightness == core::Brightness::dark ? QColor(0xCE, 0x93, 0xD8) : kApprovalPurple;
    return look;
}

QWidget* waiterEmptyState(const QString& title, const QString& hint, const QString& objectName, const WaiterLook& look)
{
    auto* box = new QWidget;
    box->setObjectName(objectName);
    auto* column = core::makeColumn(box, 10);
    column->setContentsMargins(24, 48, 24, 24);
    column->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("table")), 56, look.icon, box), 0, Qt::AlignHCenter);
    QLabel* heading = core::makePlainLabel(title, 17, 700, look.heading, box);
    heading->setObjectName(QStringLiteral("emptyHeading"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    column->addWidget(heading);
    QLabel* text = core::makePlainLabel(hint, 14, 400, look.muted, box);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    return box;
}

// Hands back two things: the scroll area as the result and, through rows, the layout to add to.
// The layout belongs to the inner widget, which the area owns, so rows must not be used once the
// area is gone.
QScrollArea* scrollingList(QWidget* parent, const QString& objectName, QVBoxLayout*& rows)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the inner widget follow the viewport's width; word-wrapped labels need that width to
    // break their lines.
    scroll->setWidgetResizable(true);
    // Rows wrap to the phone's width; nothing scrolls sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page's own background shows through, also on a white sheet.
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget(scroll);
    // Created before setWidget(), as Qt requires: a layout added afterwards would leave the inner
    // widget without a proper size.
    rows = new QVBoxLayout(list);
    rows->setContentsMargins(16, 12, 16, 16);
    rows->setSpacing(10);
    scroll->setWidget(list);
    // After setWidget, which turns the filling on.
    list->setAutoFillBackground(false);
    return scroll;
}

// Uses fixed light colours rather than a WaiterLook, and a fixed size, so "−" and "+" come out
// equally wide.
core::KitButton* quantityStepButton(const QString& text, const QString& objectName, QWidget* parent)
{
    core::KitButtonStyle style = core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::hairline);
    style.textSize = 18;
    auto* button = new core::KitButton(text, style, {}, parent);
    button->setObjectName(objectName);
    button->setFixedSize(40, 36);
    return button;
}

// Can be called repeatedly with the same value: the spinner's presence among the button's direct
// children is the only state, so a second busy call adds nothing and a second idle call removes
// nothing. Whether the button is enabled is left to the caller.
void showButtonSpinner(core::KitButton* button, bool busy)
{
    static const QString name = QStringLiteral("buttonSpinner");
    QWidget* spinner = button->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    if (busy && !spinner) {
        auto* shown = new core::BusySpinner(18, 2, Qt::white);
        shown->setObjectName(name);
        button->setContentWidget(shown);
    } else if (!busy && spinner) {
        // Taken out of the button first, so that the button does not hold on to a widget about to
        // be deleted.
        button->setContentWidget(nullptr);
        delete spinner;
    }
}

QVBoxLayout* pageUnderTitle(RestaurantPage* page, const QString& title, std::function<void()> onBack)
{
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    TitleBar bar = makeTitleBar(title, true, page);
    // The page is the context object, so the connection ends with it and onBack cannot run after
    // the page is destroyed.
    QObject::connect(bar.back, &QToolButton::clicked, page, std::move(onBack));
    column->addWidget(bar.bar);
    return column;
}

QString listedTableName(const QVariantMap& order)
{
    // A missing key, a null and an empty text all become an empty string here, so all three are
    // listed as "Masa".
    const QString name = order.value(QStringLiteral("table_name")).toString();
    return name.isEmpty() ? QStringLiteral("Masa") : name;
}

// The amount comes in already formatted. The card keeps onTap as given and adds no guard, so the
// caller must make sure that whatever it captures is still alive at a tap.
QWidget* pendingOrderCard(const QVariantMap& order, const QString& amountText, std::function<void()> onTap, const WaiterLook& look)
{
    core::BoxDecoration decoration = core::cardDecoration();
    decoration.fill = look.card;
    decoration.radius = 14;
    decoration.borderColor = look.cardBorder;
    decoration.borderWidth = 1;
    auto* card = new core::DecoratedBox(decoration);
    card->setOnTap(std::move(onTap));
    card->setCursor(Qt::PointingHandCursor);
    auto* row = core::makeRow(card, 12);
    row->setContentsMargins(14, 12, 14, 12);
    row->addWidget(core::makeIconBox(core::KitIcon::named(QStringLiteral("table")), 22, look.approval,
        core::colors::withOpacity(look.approval, 0.12), 10, 8, card));
    auto* text = core::makeColumn(2);
    QLabel* name = core::makePlainLabel(listedTableName(order), 16, 700, look.heading, card);
    name->setObjectName(QStringLiteral("pendingTableName"));
    text->addWidget(name);
    text->addWidget(core::makePlainLabel(QStringLiteral("Onay bekliyor"), 13, 500, look.approval, card));
    // The stretch gives the text all the spare width, which pushes the amount to the right edge.
    row->addLayout(text, 1);
    QLabel* amount = core::makePlainLabel(amountText, 16, 800, look.heading, card);
    amount->setObjectName(QStringLiteral("pendingAmount"));
    row->addWidget(amount);
    return card;
}

} // namespace tarvo::restaurant::ui
