/*
 * Turns the pairing and the poll state into a small coloured status box. A pure function first
 * works out texts, icon name and colours as a look; the widget then paints that look each time
 * either source signals a change. An empty title is the agreed sign for "show nothing": it hides
 * the box, and the strip built round it copies that hidden state. When events are parked and an
 * opener is set, the box also acts as a button.
 */
#include "cloud/ui/sync_indicator.h"

#include "cloud/business_sync_settings.h"
#include "cloud/sync_indicator_state.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace tarvo::cloud::ui {

SyncIndicatorLook syncIndicatorLook(const BusinessSyncSettings& settings, const SyncIndicatorState& state)
{
    // The default look has an empty title, so returning it unchanged for an unpaired device is
    // what hides the indicator.
    SyncIndicatorLook look;
    if (!settings.paired())
        return look;
    // Set before the error branch, so a retry after a failed poll shows the spinner next to the
    // error text.
    look.spinner = state.syncing();
    // An error wins over freshness: even if the last sync was recent, the red look is shown and
    // the last sync time is left out.
    if (state.error()) {
        look.title = QString::fromUtf8(kSyncErrorTitle);
        look.subtitle = *state.error();
        look.icon = QStringLiteral("error_outline");
        look.background = QStringLiteral("#FDECEA");
        look.accent = QStringLiteral("#C62828");
    } else {
        const bool fresh = state.isSyncFresh();
        look.title = fresh ? QStringLiteral("Senkron güncel") : QStringLiteral("Senkron bekleniyor");
        look.icon = fresh ? QStringLiteral("cloud_done") : QStringLiteral("cloud_sync");
        look.background = fresh ? QStringLiteral("#E8F5E9") : QStringLiteral("#E3F2FD");
        look.accent = fresh ? QStringLiteral("#2E7D32") : QStringLiteral("#1565C0");
        // With a sync at 14:05:09 on the primary device the subtitle reads "Son senkron: 14:05:09
        // · Ana kasa"; any other role ends in "Mobil".
        const QString last = state.lastSyncAt() ? QStringLiteral("Son senkron: ") + state.lastSyncAt()->toString(QStringLiteral("HH:mm:ss"))
                                                : QStringLiteral("Henüz senkron yok");
        look.subtitle = last + (settings.role() == kPrimaryRole ? QStringLiteral(" · Ana kasa") : QStringLiteral(" · Mobil"));
    }
    // Added after both branches, so parked events are reported under an error as well. Three of
    // them add a second line starting with "3 olay".
    if (state.parkedEvents() > 0)
        look.subtitle += QStringLiteral("\n%1 olay uygulanamadı, bekletiliyor").arg(state.parkedEvents());
    return look;
}

SyncIndicator::SyncIndicator(BusinessSyncSettings& settings, SyncIndicatorState& state, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_state(state)
    , m_icon(new QLabel(this))
    , m_title(new QLabel(this))
    , m_subtitle(new QLabel(this))
    , m_spinner(new core::BusySpinner(16, 2, QColor(QStringLiteral("#1565C0")), this))
{
    setObjectName(QStringLiteral("syncIndicator"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the coloured box would be missing.
    setAttribute(Qt::WA_StyledBackground, true);
    m_title->setTextFormat(Qt::PlainText);
    // The subtitle can carry an error message from outside; as plain text, any markup in it is
    // shown literally.
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    m_title->setObjectName(QStringLiteral("syncIndicatorTitle"));
    m_subtitle->setObjectName(QStringLiteral("syncIndicatorSubtitle"));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    connect(&m_settings, &BusinessSyncSettings::changed, this, &SyncIndicator::rebuild);
    connect(&m_state, &SyncIndicatorState::changed, this, &SyncIndicator::rebuild);
    // Last, because it needs the labels and spinner in place; no signal has come yet to give the
    // first look.
    rebuild();
}

void SyncIndicator::rebuild()
{
    const SyncIndicatorLook look = syncIndicatorLook(m_settings, m_state);
    // When hidden, the labels keep their previous texts, so the text getters below have to check
    // for hiding first.
    setVisible(!look.title.isEmpty());
    if (look.title.isEmpty())
        return;
    m_title->setText(look.title);
    m_subtitle->setText(look.subtitle);
    m_icon->setPixmap(core::KitIcon::named(look.icon).pixmap(20, QColor(look.accent), devicePixelRatioF()));
    setStyleSheet(QStringLiteral("#syncIndicator { background: %1; border-radius: 10px; }"
                                 "#syncIndicatorTitle { color: %2; font-weight: 600; }"
                                 "#syncIndicatorSubtitle { color: #455A64; font-size: 11px; }")
                      .arg(look.background, look.accent));
    m_spinner->setVisible(look.spinner);
    const bool opens = m_openParked && m_state.parkedEvents() > 0;
    // The hint goes onto the fresh look's subtitle, not the label's current text, so repeated
    // rebuilds do not pile it up.
    if (opens)
        m_subtitle->setText(look.subtitle + QStringLiteral(" — listelemek için tıklayın"));
    setCursor(opens ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SyncIndicator::setParkedEventsOpener(std::function<void(QWidget* over)> open)
{
    // Rebuilding at once brings the click hint and hand cursor in line with the new opener,
    // including when it is empty.
    m_openParked = std::move(open);
    rebuild();
}

void SyncIndicator::mouseReleaseEvent(QMouseEvent* event)
{
    // The same two conditions as in rebuild(), so a click works when the hint is shown. Releasing
    // outside the box does not open the list.
    if (event->button() == Qt::LeftButton && m_openParked && m_state.parkedEvents() > 0 && rect().contains(event->position().toPoint())) {
        m_openParked(this);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// isHidden() reports the widget's own hidden flag, so these getters also answer correctly while
// the parent window is not yet on screen.
QString SyncIndicator::titleText() const { return isHidden() ? QString() : m_title->text(); }
QString SyncIndicator::subtitleText() const { return isHidden() ? QString() : m_subtitle->text(); }
bool SyncIndicator::spinnerShown() const { return !isHidden() && !m_spinner->isHidden(); }

QWidget* makeSyncIndicatorStrip(BusinessSyncSettings& settings, SyncIndicatorState& state, const QMargins& margins,
    QWidget* parent, std::function<void(QWidget* over)> openParked)
{
    auto* strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("syncIndicatorStrip"));
    auto* column = new QVBoxLayout(strip);
    column->setContentsMargins(margins);
    auto* indicator = new SyncIndicator(settings, state, strip);
    if (openParked)
        indicator->setParkedEventsOpener(std::move(openParked));
    column->addWidget(indicator);
    // Connected after the indicator's own rebuild, so it follows what the indicator decided.
    const auto follow = [strip, indicator] { strip->setVisible(!indicator->isHidden()); };
    // The strip is the context object, so the connection ends with it; the captured indicator is
    // its child and lives as long.
    QObject::connect(&settings, &BusinessSyncSettings::changed, strip, follow);
    QObject::connect(&state, &SyncIndicatorState::changed, strip, follow);
    follow();
    return strip;
}

} // namespace tarvo::cloud::ui
