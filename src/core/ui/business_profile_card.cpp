/*
 * Builds three caption and value rows with a note beneath, then fills them from the profile
 * source. The constructor, the followed changed signal and showEvent all end in redraw, which
 * reads the source afresh and keeps no copy of the profile. Nothing here writes to the profile;
 * the only request made of it is the first load.
 */
#include "core/ui/business_profile_card.h"

#include "core/business_profile_source.h"
#include "core/kit_colors.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/shell_icons.h"

namespace tarvo::core {

namespace {

const QColor kGrey(0x75, 0x75, 0x75);

// Adds one row and returns its value label, still empty, for redraw to fill. The label belongs to
// the owner widget, so the caller only keeps the pointer.
KitLabel* addRow(QVBoxLayout* column, QWidget* owner, const QString& label)
{
    auto* row = makeRow(8);
    auto* caption = makeLabel(label, 13, 400, kGrey, 1, owner);
    // One width for each caption makes the values of the rows start at the same x.
    caption->setFixedWidth(108);
    row->addWidget(caption);
    auto* value = makeLabel(QString(), 13, 700, colors::headingInk, 2, owner);
    row->addWidget(value, 1);
    column->addLayout(row);
    return value;
}

} // namespace

BusinessProfileCard::BusinessProfileCard(BusinessProfileSource& profile, QWidget* parent)
    : DecoratedBox(cardDecoration(), parent)
    , m_source(profile)
{
    setObjectName(QStringLiteral("businessProfileCard"));
    auto* outer = makeColumn(this, 10);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* heading = makeRow(8);
    const QColor blue = colors::withOpacity(colors::primaryBlue, 0.9);
    heading->addWidget(new KitIconView(KitIcon::named(QStringLiteral("storefront")), 22, blue, this));
    heading->addWidget(makeLabel(QStringLiteral("İşletme Profili"), 16, 700, colors::headingInk, 1, this), 1);
    heading->addWidget(new KitIconView(KitIcon::named(QStringLiteral("lock")), 18, kGrey, this));
    outer->addLayout(heading);
    m_mode = addRow(outer, this, QStringLiteral("Çalışma modu"));
    m_sector = addRow(outer, this, QStringLiteral("Sektör"));
    m_profile = addRow(outer, this, QStringLiteral("Profil"));
    m_note = makeLabel(QString(), 12, 400, kGrey, 0, this);
    m_note->setLineHeight(1.4);
    outer->addWidget(m_note);

    // Follows before asking for the load, so a change raised while loadBusinessProfile is still
    // running is not missed. The redraw at the end shows what the source holds by then, even if no
    // signal has come. It needs the value labels and the note, which is why they are created
    // first.
    m_hooks.follow(&profile, &BusinessProfileSource::changed, [this] { redraw(); });
    if (!profile.isLoaded())
        profile.loadBusinessProfile();
    redraw();
}

void BusinessProfileCard::showEvent(QShowEvent* event)
{
    DecoratedBox::showEvent(event);
    redraw(); // changes that came while it was hidden
}

void BusinessProfileCard::redraw()
{
    // Read once, so the three rows come from the same answer of the source.
    const BusinessProfileSource::Labels labels = m_source.labels();
    m_mode->setText(labels.operationMode);
    m_sector->setText(labels.sector);
    m_profile->setText(labels.sectorProfile);
    // Only the restaurant mode has its own wording; any other mode gets the general note.
    m_note->setText(m_source.operationMode() == BusinessOperationMode::restaurant
            ? QStringLiteral("Restoran modu ve sektör ayarları yalnızca masaüstü uygulamasından değiştirilebilir.")
            : QStringLiteral("İşletme modu ve sektör profili masaüstü uygulamasından değiştirilebilir; mobilde salt okunurdur."));
}

} // namespace tarvo::core
