/*
 * Builds the blocks that report pages share: a card for empty lists, a failure strip, a tappable
 * value tile and a date filter bar. The blocks show texts given to them and report clicks through
 * callbacks handed over on construction. A missing callback also shapes the block: without an
 * action or a retry function that button is not created, and without a close function the close
 * button is disabled. DateRangeBar combines two tiles with a button, and setBusy and setTexts
 * update it in place.
 */
#include "core/ui/report_blocks.h"

#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"

#include <QPainter>

namespace tarvo::core {

EmptyStateView::EmptyStateView(const QString& message, const KitIcon& icon, const std::optional<QString>& actionLabel,
    std::function<void()> action, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = makeColumn(this);
    outer->setContentsMargins(16, 0, 16, 16);
    auto* card = new DecoratedBox(cardDecoration(), this);
    outer->addWidget(card);
    auto* column = makeColumn(card);
    column->setContentsMargins(24, 40, 24, 40);
    column->addWidget(new KitIconView(icon, 48, colors::mutedIcon, card), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    m_message = makeLabel(message, 15, 700, colors::darkInk, 0, card);
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setLineHeight(1.4);
    column->addWidget(m_message);
    if (actionLabel && action) {
        column->addSpacing(20);
        KitButtonStyle style = KitButtonStyle::filled(colors::primaryBlue);
        style.radius = 20;
        m_button = new KitButton(*actionLabel, style, {}, card);
        // The callback is moved into the lambda, so it lives as long as the connection; with this
        // as context, the connection ends when the view is destroyed.
        connect(m_button, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
        column->addWidget(m_button, 0, Qt::AlignHCenter);
    }
    // Given a whole page, the card keeps the height of its content at the top: the button stays under
    // the message instead of sinking to the foot of the page.
    outer->addStretch(1);
}

QString toString(MobileErrorBannerTone tone)
{
    return tone == MobileErrorBannerTone::warning ? QStringLiteral("MobileErrorBannerTone.warning")
                                                  : QStringLiteral("MobileErrorBannerTone.error");
}

// Here, in toString and in the choice of the banner's icon, only warning is tested for, so a tone
// added to the enum would pass for an error until all three places know it.
QColor ErrorBanner::toneColor(MobileErrorBannerTone tone)
{
    return tone == MobileErrorBannerTone::warning ? colors::warningBanner : colors::errorBanner;
}

ErrorBanner::ErrorBanner(const QString& message, MobileErrorBannerTone tone, std::function<void()> onRetry,
    std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_tone(toneColor(tone))
{
    auto* row = makeRow(this);
    row->setContentsMargins(12, 10, 8, 10);
    const QString iconName = tone == MobileErrorBannerTone::warning ? QStringLiteral("warning") : QStringLiteral("error_outline");
    row->addWidget(new KitIconView(KitIcon::named(iconName), 20, m_tone, this), 0, Qt::AlignVCenter);
    row->addSpacing(10);
    m_message = makeLabel(message, 13, 600, colors::withOpacity(m_tone, 0.95), 0, this);
    m_message->setLineHeight(1.35);
    row->addWidget(m_message, 1, Qt::AlignVCenter);
    if (onRetry) {
        KitButtonStyle style = KitButtonStyle::text(m_tone);
        style.padding = { 8, 4, 8, 4 };
        style.textSize = 13;
        m_retry = new KitButton(QStringLiteral("Tekrar"), style, {}, this);
        connect(m_retry, &QAbstractButton::clicked, this, [onRetry = std::move(onRetry)] { onRetry(); });
        row->addWidget(m_retry, 0, Qt::AlignVCenter);
    }
    KitButtonStyle closeStyle = KitButtonStyle::text(m_tone);
    closeStyle.padding = { 7, 7, 7, 7 };
    closeStyle.iconSize = 18;
    m_close = new KitButton(QString(), closeStyle, KitIcon::named(QStringLiteral("close")), this);
    m_close->setToolTip(QStringLiteral("Kapat"));
    m_close->setAccessibleName(QStringLiteral("Kapat"));
    // The icon of 18 pixels and 7 of padding on each side add up to the same 32.
    m_close->setMinimumSize(32, 32);
    // This is read before the connection below moves onClose into its lambda, because a moved-from
    // function can no longer tell whether one was given.
    m_close->setEnabled(bool(onClose));
    if (onClose)
        connect(m_close, &QAbstractButton::clicked, this, [onClose = std::move(onClose)] { onClose(); });
    row->addWidget(m_close, 0, Qt::AlignVCenter);
}

void ErrorBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Only a thin tint is painted, so whatever lies behind the strip shows through.
    painter.fillRect(rect(), colors::withOpacity(m_tone, 0.08));
}

LabelValueTile::LabelValueTile(const QString& label, const QString& value, std::function<void()> onTap, QWidget* parent)
    : DecoratedBox({}, parent)
{
    BoxDecoration box;
    box.fill = Qt::white;
    box.radius = 28;
    setDecoration(box);
    setOnTap(std::move(onTap));
    auto* column = makeColumn(this, 4);
    column->setContentsMargins(16, 12, 16, 12);
    column->addWidget(makeLabel(label, 12, 600, colors::greyBlueText, 1, this));
    m_value = makeLabel(value, 14, 700, colors::darkInk, 1, this);
    column->addWidget(m_value);
}

// The label widget stays and only its text changes, so a pointer taken from valueLabel() remains
// valid.
void LabelValueTile::setValue(const QString& value) { m_value->setText(value); }

DateRangeBar::DateRangeBar(Fields fields, QWidget* parent)
    : QWidget(parent)
{
    auto* column = makeColumn(this, 12);
    column->setContentsMargins(16, 0, 16, 12);
    auto* tiles = makeRow(10);
    m_start = new LabelValueTile(QStringLiteral("Başlangıç tarihi"), fields.startText, fields.pickStart, this);
    m_end = new LabelValueTile(QStringLiteral("Bitiş tarihi"), fields.endText, fields.pickEnd, this);
    tiles->addWidget(m_start, 1);
    tiles->addWidget(m_end, 1);
    column->addLayout(tiles);
    KitButtonStyle style = KitButtonStyle::filled(QColor(0x00, 0x69, 0x5C));
    style.radius = 28;
    style.minHeight = 48;
    style.textSize = 15;
    style.textWeight = 700;
    m_apply = new KitButton(QStringLiteral("Listele"), style, {}, this);
    m_apply->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_spinner = new BusySpinner(22, 2, Qt::white);
    m_apply->setContentWidget(m_spinner);
    if (fields.apply) {
        connect(m_apply, &QAbstractButton::clicked, this, [this, apply = std::move(fields.apply)] {
            // The busy state is tested again at the click, so a click signal that comes while the
            // page is busy does not start apply a second time, whatever the button's enabled
            // state.
            if (!m_busy)
                apply();
        });
    }
    column->addWidget(m_apply);
    // Starting from the opposite value gets setBusy past its early return, so it sets up the
    // button, spinner and caption once. With busy false, m_busy is first true, and setBusy(false)
    // then enables the button, hides the spinner and writes the caption.
    m_busy = !fields.busy;
    setBusy(fields.busy);
}

// Button, spinner and caption change together here, so other code should not set one of them
// alone: a repeated call with the same value returns early and would not put it right.
void DateRangeBar::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    m_apply->setEnabled(!busy);
    m_spinner->setVisible(busy);
    // The caption is emptied so that the spinner stands alone in the button, and it has to be
    // written again when the work ends.
    m_apply->setText(busy ? QString() : QStringLiteral("Listele"));
}

// Both texts are replaced on each call, so a caller that changed one end of the range must pass
// the other end's text as well. The texts are shown as given, without any check that the start
// comes before the end.
void DateRangeBar::setTexts(const QString& startText, const QString& endText)
{
    m_start->setValue(startText);
    m_end->setValue(endText);
}

} // namespace tarvo::core
