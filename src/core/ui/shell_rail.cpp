/*
 * Draws the shell's navigation rail and builds its contents from the current width, menu and
 * footer. The main work sits in rebuild(), which throws the body widget away and makes a new one;
 * the constructor, setMenu() and a width change that crosses a layout threshold go through it. A
 * mere change of section takes the cheaper path of setSelected(), which lets the existing entries
 * fade between their looks. Clicks travel outwards as signals and leave the highlight alone, so
 * the owner answers sectionTapped with setSelected() to move it.
 */
#include "core/ui/shell_rail.h"

#include "core/kit_colors.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/shell_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace tarvo::core {

namespace {

const QColor kRailBackground(0x0D, 0x21, 0x37);
const QColor kSelectedFill(0x1A, 0x3A, 0x5C);
const QColor kSelectedAccent(0x42, 0xA5, 0xF5);
const QColor kLogoutRed(0xE5, 0x39, 0x35);

// Mixes two colours channel by channel, alpha included. White at alpha 0.7 blended to solid white
// at t = 0.5 has alpha 0.7 + 0.3 * 0.5 = 0.85. Keep t within 0..1, since fromRgbF() expects
// channels in that range.
QColor blend(const QColor& from, const QColor& to, qreal t)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
        from.blueF() + (to.blueF() - from.blueF()) * t, from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

// A round avatar with a person symbol.
QWidget* makeAvatar(int size, QWidget* parent)
{
    BoxDecoration decoration;
    decoration.fill = colors::withOpacity(Qt::white, 0.14);
    decoration.radius = size / 2.0;
    auto* avatar = new DecoratedBox(decoration, parent);
    avatar->setFixedSize(size, size);
    auto* column = makeColumn(avatar);
    column->addWidget(new KitIconView(KitIcon::named(QStringLiteral("person")), size / 2, Qt::white, avatar), 0,
        Qt::AlignCenter);
    return avatar;
}

// A small button that is only an icon, for the compact footer.
class IconButton : public QAbstractButton {
public:
    IconButton(const KitIcon& icon, const QColor& color, int size, QWidget* parent)
        : QAbstractButton(parent)
        , m_icon(icon)
        , m_color(color)
        , m_size(size)
    {
        setCursor(Qt::PointingHandCursor);
        // Leaves 8 pixels around the symbol for the hover fill and a larger click area, so a 22
        // pixel icon makes a 38 pixel button.
        setFixedSize(size + 16, size + 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors::withOpacity(m_color, 0.15));
            painter.drawRoundedRect(rect(), 8, 8);
        }
        const QRectF target((width() - m_size) / 2.0, (height() - m_size) / 2.0, m_size, m_size);
        m_icon.paint(painter, target, m_color);
    }

private:
    KitIcon m_icon;
    QColor m_color;
    int m_size;
};

} // namespace

RailEntry::RailEntry(const SectionMenuEntry& entry, bool compact, qreal labelSize, QWidget* parent)
    : QAbstractButton(parent)
    , m_entry(entry)
    , m_compact(compact)
    , m_labelSize(labelSize)
{
    setObjectName(QStringLiteral("railEntry"));
    setText(entry.label);
    setCursor(Qt::PointingHandCursor);
    if (compact)
        setToolTip(entry.label);
    m_fade.setDuration(200);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_selection = value.toReal();
        update();
    });
}

void RailEntry::setSelected(bool selected, bool animate)
{
    // Nothing to do when the wanted state is already drawn or a fade is on its way to it. Without
    // the running test, a repeated call in mid-fade would start the 200 ms over. A call with
    // animate off also leaves such a fade to finish.
    if (m_selected == selected && (m_fade.state() == QAbstractAnimation::Running || m_selection == (selected ? 1 : 0)))
        return;
    m_selected = selected;
    m_fade.stop();
    if (!animate) {
        m_selection = selected ? 1 : 0;
        update();
        return;
    }
    // Starting from the value on screen keeps a reversal smooth: deselected at 0.4, the entry
    // fades from 0.4 to 0 without jumping to 1. Both ends are floating-point because
    // QVariantAnimation interpolates between values of one type; an int end beside a qreal start
    // would not fade.
    m_fade.setStartValue(m_selection);
    m_fade.setEndValue(selected ? 1.0 : 0.0);
    m_fade.start();
}

QSize RailEntry::sizeHint() const { return QSize(m_compact ? 52 : 160, m_compact ? 48 : 46); }

void RailEntry::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 1.5 pixel pen, so the outline falls wholly inside the widget and is not
    // cut at its edges.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    // Tests the drawn value and not m_selected, so an entry that was just deselected keeps its
    // fill and outline until the fade reaches 0; the hover fill waits until then.
    if (m_selection > 0) {
        painter.setBrush(colors::withOpacity(kSelectedFill, m_selection));
        painter.setPen(QPen(colors::withOpacity(kSelectedAccent, m_selection), 1.5));
        painter.drawRoundedRect(box, 12, 12);
    } else if (underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors::withOpacity(Qt::white, 0.06));
        painter.drawRoundedRect(box, 12, 12);
    }
    const QColor ink = blend(colors::withOpacity(Qt::white, 0.7), Qt::white, m_selection);
    const int iconSize = 22;
    const KitIcon icon = shellIcon(m_entry.icon, iconSize, ink);
    if (m_compact) {
        icon.paint(painter, QRectF((width() - iconSize) / 2.0, (height() - iconSize) / 2.0, iconSize, iconSize), ink);
        return;
    }
    icon.paint(painter, QRectF(12, (height() - iconSize) / 2.0, iconSize, iconSize), ink);
    QFont font = this->font();
    font.setPixelSize(qRound(m_labelSize));
    // The weight follows the target state and so switches at once, while the colours fade.
    font.setWeight(m_selected ? QFont::Bold : QFont::Medium);
    painter.setFont(font);
    painter.setPen(ink);
    const qreal dot = m_selection > 0 ? 8 : 0;
    const qreal textStart = 12 + iconSize + 10;
    // The text stops short of the dot when there is one. In an entry 242 wide it starts at 12 + 22
    // + 10 = 44 and has 242 - 44 - 12 - 14 = 172 pixels with the dot, 186 without.
    const QRectF textRect(textStart, 0, width() - textStart - 12 - (dot > 0 ? dot + 6 : 0), height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(font).elidedText(m_entry.label, Qt::ElideRight, int(textRect.width())));
    if (m_selection > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors::withOpacity(kSelectedAccent, m_selection));
        painter.drawEllipse(QPointF(width() - 12 - dot / 2, height() / 2.0), dot / 2, dot / 2);
    }
}

ShellRail::ShellRail(Footer footer, BranchSwitcherFactory branchSwitcher, QWidget* parent)
    : QWidget(parent)
    , m_footer(std::move(footer))
    , m_branchSwitcher(std::move(branchSwitcher))
{
    setObjectName(QStringLiteral("shellRail"));
    setFixedWidth(m_width);
    // The outer layout must exist before rebuild(), which adds the body to it. No menu is known
    // yet, so the first body shows the no-access text until setMenu() brings entries.
    makeColumn(this);
    rebuild();
}

void ShellRail::setRailWidth(int width)
{
    if (width == m_width)
        return;
    // Both old values are taken before m_width changes. Crossing 200 or 280 alters the contents:
    // 280 to 300 merely resizes, 280 to 240 rebuilds with 14 pixel labels, 240 to 190 rebuilds as
    // icons only. The side margins in rebuild() switch at the same widths; a new threshold there
    // needs a test here too.
    const bool wasCompact = isCompact();
    const int labelSizeBefore = m_width < 280 ? 14 : 16;
    m_width = width;
    setFixedWidth(width);
    if (wasCompact != isCompact() || labelSizeBefore != (m_width < 280 ? 14 : 16))
        rebuild();
}

void ShellRail::setMenu(const QList<SectionMenuEntry>& menu, AppSection selected)
{
    m_menu = menu;
    m_selected = selected;
    rebuild();
}

void ShellRail::setSelected(AppSection selected)
{
    m_selected = selected;
    for (RailEntry* entry : m_entries)
        entry->setSelected(entry->section() == selected);
}

void ShellRail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kRailBackground);
    // The soft shadow to the right.
    QLinearGradient shadow(width() - 6, 0, width(), 0);
    shadow.setColorAt(0, Qt::transparent);
    shadow.setColorAt(1, QColor(0, 0, 0, 40));
    painter.fillRect(QRect(width() - 6, 0, 6, height()), shadow);
}

void ShellRail::rebuild()
{
    // Deletes the old contents at once. m_entries and m_emptyLabel are cleared because the menu
    // branches below do not both set them; m_logout and m_userCard get new values in either footer
    // branch.
    delete m_body;
    m_entries.clear();
    m_emptyLabel = nullptr;
    const bool compact = isCompact();
    const qreal labelSize = m_width < 280 ? 14 : 16;

    m_body = new QWidget(this);
    auto* column = makeColumn(m_body, 12);
    const int side = compact ? 8 : (m_width < 280 ? 10 : 16);
    column->setContentsMargins(side, 20, side, 16);

    // Header.
    BoxDecoration tile;
    tile.fill = colors::withOpacity(kSelectedAccent, 0.18);
    tile.radius = 12;
    auto* logo = makeIconBox(KitIcon::named(QStringLiteral("storefront")), 24, kSelectedAccent, tile.fill, 12, 8, m_body);
    if (compact) {
        logo->setToolTip(QStringLiteral("Tarvo — ERP Yönetim Paneli"));
        column->addWidget(logo, 0, Qt::AlignHCenter);
    } else {
        auto* header = makeRow(12);
        header->addWidget(logo);
        auto* names = makeColumn(2);
        names->addWidget(makeLabel(QStringLiteral("Tarvo"), 20, 800, Qt::white, 1, m_body));
        names->addWidget(makeLabel(QStringLiteral("ERP Yönetim Paneli"), 12, 400, colors::withOpacity(Qt::white, 0.6), 1, m_body));
        header->addLayout(names, 1);
        column->addLayout(header);
    }
    if (m_branchSwitcher) {
        // The factory runs anew for each body, so a switcher keeps no state of its own across
        // rebuilds. A null result adds nothing.
        if (QWidget* switcher = m_branchSwitcher(compact, m_body))
            column->addWidget(switcher, 0, compact ? Qt::AlignHCenter : Qt::Alignment());
    }
    column->addSpacing(8);

    // The menu.
    if (m_menu.isEmpty()) {
        m_emptyLabel = makeLabel(QStringLiteral("Erişim yetkiniz bulunmuyor."), compact ? 11 : 14, 500,
            colors::withOpacity(Qt::white, 0.7), 0, m_body);
        m_emptyLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        column->addWidget(m_emptyLabel);
        // Takes the free height, as the scroll area does in the other branch, and so holds the
        // footer at the bottom.
        column->addStretch(1);
    } else {
        auto* scroll = new QScrollArea(m_body);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral(
            "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
            "QScrollBar:vertical { background: transparent; width: 4px; margin: 0; }"
            "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 60); border-radius: 2px; min-height: 24px; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
        auto* list = new QWidget(scroll);
        auto* entries = makeColumn(list, compact ? 4 : 6);
        entries->setContentsMargins(0, 0, 6, 0); // room for the thin scroll bar
        for (const SectionMenuEntry& item : std::as_const(m_menu)) {
            auto* entry = new RailEntry(item, compact, labelSize, list);
            // A rebuild shows the selection at once; fading would make the highlight flash in
            // whenever the width crosses a threshold.
            entry->setSelected(item.section == m_selected, false);
            // The section is captured by value because item refers into m_menu, which setMenu()
            // replaces.
            connect(entry, &RailEntry::clicked, this, [this, section = item.section] { emit sectionTapped(section); });
            entries->addWidget(entry);
            m_entries.append(entry);
        }
        entries->addStretch(1);
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
    }

    // Footer.
    const QString role = m_footer.roleLabel;
    if (compact) {
        QWidget* avatar = makeAvatar(36, m_body);
        avatar->setToolTip(m_footer.displayName + QStringLiteral(" · ") + role);
        m_userCard = avatar;
        column->addWidget(avatar, 0, Qt::AlignHCenter);
        auto* logout = new IconButton(shellIcon(QStringLiteral("logout"), 22, kLogoutRed), kLogoutRed, 22, m_body);
        logout->setToolTip(QStringLiteral("Çıkış Yap"));
        m_logout = logout;
        column->addWidget(logout, 0, Qt::AlignHCenter);
    } else {
        BoxDecoration cardLook;
        cardLook.fill = colors::withOpacity(Qt::white, 0.06);
        cardLook.radius = 12;
        auto* card = new DecoratedBox(cardLook, m_body);
        auto* cardRow = makeRow(card, 10);
        cardRow->setContentsMargins(10, 10, 10, 10);
        cardRow->addWidget(makeAvatar(36, card));
        auto* texts = makeColumn(2);
        texts->addWidget(makeLabel(m_footer.displayName, 14, 700, Qt::white, 1, card));
        texts->addWidget(makeLabel(role + QStringLiteral(" · Oturum açık"), 12, 400, colors::withOpacity(Qt::white, 0.6), 1, card));
        cardRow->addLayout(texts, 1);
        m_userCard = card;
        column->addWidget(card);
        KitButtonStyle style = KitButtonStyle::filled(colors::withOpacity(kLogoutRed, 0.16), QColor(0xFF, 0x8A, 0x80));
        style.border = colors::withOpacity(kLogoutRed, 0.5);
        style.borderWidth = 1;
        auto* logout = new KitButton(QStringLiteral("Çıkış Yap"), style, shellIcon(QStringLiteral("logout"), 18, QColor(0xFF, 0x8A, 0x80)), m_body);
        m_logout = logout;
        column->addWidget(logout);
    }
    connect(m_logout, &QAbstractButton::clicked, this, &ShellRail::logoutRequested);

    layout()->addWidget(m_body);
    // A child created under a parent that is already visible starts hidden, so a rebuild on a live
    // rail has to show the body itself.
    m_body->show();
}

} // namespace tarvo::core
