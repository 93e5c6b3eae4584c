/*
 * Offers the till's switches, font scale and logo, and writes each choice through PosExperience.
 * The controls take their state from PosPreferences in redraw, which runs at construction, on the
 * changed signal and after a write has ended. A refused or failed write thus puts a control back
 * to the stored value. The writes are coroutines that keep a QPointer to the card across the wait
 * and pass the outcome to reportFailure, which redraws and shows any error.
 */
#include "settings/ui/pos_experience_card.h"

#include "core/kit_colors.h"
#include "core/pos_preferences.h"
#include "core/refusals.h"
#include "core/ui/business_logo_view.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "devices/ui/hardware_form_cards.h"
#include "settings/ui/business_profile_card.h"

#include <QCheckBox>
#include <QFrame>
#include <QPointer>
#include <QSlider>

#include <cmath>

namespace tarvo::settings::ui {

namespace {

// Spacing in percent points of the slider's grid, which is counted from the lowest allowed scale.
constexpr int kScaleStep = 5;

// Turkish writes the sign in front: 110 becomes "%110".
QString percentText(int percent) { return QStringLiteral("%") + QString::number(percent); }

core::KitButton* posOutlinedButton(const QString& text, const QString& icon, QWidget* parent)
{
    auto* button = new core::KitButton(text,
        core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::withOpacity(core::colors::primaryBlue, 0.4)),
        icon.isEmpty() ? core::KitIcon() : core::KitIcon::named(icon), parent);
    // Maximum lets a button shrink but not grow past its size hint, so the stretch at the end of a
    // row takes the spare width.
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}

} // namespace

PosExperienceCard::PosExperienceCard(core::PosPreferences& preferences, PosExperience& experience, QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_experience(experience)
{
    setObjectName(QStringLiteral("posExperienceCard"));
    auto* body = new QWidget;
    auto* column = core::makeColumn(body, 14);

    // The outer lambda may capture by reference because it runs only inside this constructor. The
    // inner one lives on with the row, so it holds this and a copy of the flag.
    const auto addSwitch = [&](const QString& title, const QString& line, PosFlag flag) {
        auto* row = new devices::FormSwitchRow(title, line, line, [this, flag](bool on) { setFlag(flag, on); }, body);
        column->addWidget(row);
        return row;
    };
    m_autoAdd = addSwitch(QStringLiteral("Sistem otomatik ürün ekle"),
        QStringLiteral("Kayıtsız barkod bulununca ürünü kaydedip sepete ekler"), PosFlag::autoAddProduct);
    m_beep = addSwitch(QStringLiteral("Barkod sesi"), QStringLiteral("Başarılı okutmada bip çalar"), PosFlag::barcodeBeep);
    m_keyboard = addSwitch(QStringLiteral("Sanal klavye"), QStringLiteral("POS ve sayısal alanlarda dokunmatik klavye"),
        PosFlag::virtualKeyboard);

    auto* scaleRow = core::makeRow(8);
    scaleRow->addWidget(core::makeLabel(QStringLiteral("Yazı boyutu"), 14, 600, core::colors::headingInk, 1, body), 1);
    m_scaleValue = core::makeLabel(QString(), 14, 700, core::colors::primaryBlue, 1, body);
    scaleRow->addWidget(m_scaleValue);
    column->addLayout(scaleRow);

    m_slider = new QSlider(Qt::Horizontal, body);
    m_slider->setRange(core::PosPreferences::kMinFontScalePercent, core::PosPreferences::kMaxFontScalePercent);
    m_slider->setSingleStep(kScaleStep);
    m_slider->setPageStep(kScaleStep);
    m_slider->setTickInterval(kScaleStep);
    m_slider->setTickPosition(QSlider::TicksBelow);
    // Only the position the user lets go of is stored, snapped to the nearest step.
    m_slider->setTracking(false);
    m_slider->setAccessibleName(QStringLiteral("Yazı boyutu"));
    column->addWidget(m_slider);
    // Connected after setRange, since that call can move the value into the range and emit
    // valueChanged, which would store a scale nobody chose.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        const int lowest = core::PosPreferences::kMinFontScalePercent;
        // Rounds the distance from the lowest scale to whole steps. A position 12 above it is 2.4
        // steps and snaps to 10 above; 13 above is 2.6 steps and snaps to 15 above. Counting from
        // zero instead would shift the grid if the lowest scale were not a multiple of the step.
        const int snapped = lowest + int(std::lround(double(value - lowest) / kScaleStep)) * kScaleStep;
        setScaleFromSlider(snapped);
    });
    // With tracking off valueChanged stays silent during a drag, so the live percentage in the
    // tooltip comes from sliderMoved.
    connect(m_slider, &QSlider::sliderMoved, this, [this](int value) { m_slider->setToolTip(percentText(value)); });

    auto* scaleButtons = core::makeRow(8);
    m_smaller = posOutlinedButton(QStringLiteral("Küçült"), QString(), body);
    m_reset = posOutlinedButton(QStringLiteral("Sıfırla"), QStringLiteral("refresh"), body);
    m_larger = posOutlinedButton(QStringLiteral("Büyüt"), QString(), body);
    for (core::KitButton* button : { m_smaller, m_reset, m_larger })
        scaleButtons->addWidget(button);
    scaleButtons->addStretch(1);
    column->addLayout(scaleButtons);
    // Each button asks for one fixed percentage, not a step from the current scale, so pressing
    // the same one twice requests the same value again.
    connect(m_smaller, &QAbstractButton::clicked, this, [this] { setScale(kSmallerPercent); });
    connect(m_reset, &QAbstractButton::clicked, this, [this] { setScale(kResetPercent); });
    connect(m_larger, &QAbstractButton::clicked, this, [this] { setScale(kLargerPercent); });

    auto* divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
    column->addWidget(divider);
    column->addWidget(core::makeLabel(QStringLiteral("İşletme logosu"), 14, 700, core::colors::headingInk, 1, body));

    auto* logoRow = core::makeRow(14);
    core::BusinessLogoView::Fields logoFields;
    logoFields.size = 64;
    logoFields.iconSize = 32;
    logoFields.radius = 16;
    // Gets the preferences themselves; redraw does not update this view.
    m_logo = new core::BusinessLogoView(m_preferences, logoFields, body);
    logoRow->addWidget(m_logo);
    m_chooseLogo = posOutlinedButton(QStringLiteral("Logo seç"), QStringLiteral("image"), body);
    m_removeLogo = posOutlinedButton(QStringLiteral("Logoyu kaldır"), QStringLiteral("delete"), body);
    logoRow->addWidget(m_chooseLogo);
    logoRow->addWidget(m_removeLogo);
    logoRow->addStretch(1);
    column->addLayout(logoRow);
    connect(m_chooseLogo, &QAbstractButton::clicked, this, [this] { chooseLogo(); });
    connect(m_removeLogo, &QAbstractButton::clicked, this, [this] { removeLogo(); });
    column->addWidget(core::makeLabel(QStringLiteral("Logo giriş ekranında ve termal fiş başlığında gösterilir."), 12, 400,
        core::colors::slateText, 2, body));

    core::SectionCard::Fields fields;
    fields.title = QStringLiteral("POS Deneyimi");
    fields.subtitle = QStringLiteral("Kasa ekranı, barkod ve dokunmatik kullanım tercihleri.");
    fields.icon = core::KitIcon::named(QStringLiteral("tune"));
    fields.child = body;
    core::makeColumn(this)->addWidget(new core::SectionCard(std::move(fields), this));

    // The preferences are held by reference and must outlive the card. The direct call below fills
    // the controls for the first time, as no change has been signalled yet.
    connect(&m_preferences, &core::PosPreferences::changed, this, &PosExperienceCard::redraw);
    redraw();
}

void PosExperienceCard::redraw()
{
    m_autoAdd->setOn(m_preferences.autoAddProduct());
    m_beep->setOn(m_preferences.barcodeBeep());
    m_keyboard->setOn(m_preferences.virtualKeyboard());
    const int percent = m_preferences.fontScalePercent();
    m_scaleValue->setText(percentText(percent));
    m_slider->setToolTip(percentText(percent));
    if (m_slider->value() != percent) {
        // Without the blocker setValue would emit valueChanged and start another write. It would
        // also alter a stored scale that lies off the grid: one 12 above the lowest would be
        // snapped and saved as 10 above.
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(percent);
    }
    const std::optional<QString>& logo = m_preferences.companyLogoPath();
    // An empty path counts as no logo, just like a missing one.
    m_removeLogo->setEnabled(logo && !logo->isEmpty());
}

// Returns true when the write failed, so that callers stop before their success message. It
// touches the card's members, so callers must first make sure that the card still exists.
bool PosExperienceCard::reportFailure(SettingsWrite outcome)
{
    // Runs on success and failure alike: the user has already moved the switch or slider, and only
    // the stored value tells where it belongs.
    redraw();
    if (settingsWriteSucceeded(outcome))
        return false;
    // A refusal names the missing right; any other failure gets the general write error.
    core::showFloatingSnackBar(this, outcome == SettingsWrite::refused ? core::kNoRightText : kSettingWriteFailedText,
        core::colors::errorBanner, core::kLongSnackBarMs);
    return true;
}

QCoro::Task<> PosExperienceCard::setFlag(PosFlag flag, bool value)
{
    QPointer<PosExperienceCard> self(this);
    auto writing = m_experience.setPosFlag(flag, value);
    const SettingsWrite outcome = co_await writing;
    // The result is ignored because success needs no message here; the switch itself shows it.
    if (self)
        reportFailure(outcome);
}

QCoro::Task<> PosExperienceCard::setScaleFromSlider(double position)
{
    // Slider positions arrive snapped and whole, so rounding leaves them unchanged; a position
    // such as 104.6 would become 105. No QPointer is needed, as nothing of the card is used after
    // the wait.
    auto setting = setScale(int(std::lround(position)));
    co_await setting;
}

// Shared by the three buttons and the slider, so each way of changing the scale reports failure
// alike.
QCoro::Task<> PosExperienceCard::setScale(int percent)
{
    QPointer<PosExperienceCard> self(this);
    auto writing = m_experience.setFontScalePercent(percent);
    const SettingsWrite outcome = co_await writing;
    if (self)
        reportFailure(outcome);
}

QCoro::Task<> PosExperienceCard::chooseLogo()
{
    QPointer<PosExperienceCard> self(this);
    auto choosing = m_experience.selectCompanyLogo();
    const LogoChoice choice = co_await choosing;
    // The order matters: reportFailure may run only on a living card. It also comes before the
    // path is looked at, so a failed write is not reported as "no logo chosen".
    if (!self || reportFailure(choice.outcome))
        co_return;
    // A successful outcome without a path means that no logo was picked, which gets its own
    // message.
    core::showFloatingSnackBar(this, choice.path ? QStringLiteral("Logo kaydedildi.") : QStringLiteral("Logo seçilmedi."),
        core::colors::darkInk, core::kLongSnackBarMs);
}

QCoro::Task<> PosExperienceCard::removeLogo()
{
    QPointer<PosExperienceCard> self(this);
    auto removing = m_experience.removeCompanyLogo();
    const SettingsWrite outcome = co_await removing;
    // Stops after a failure, whose message has then been shown, so the removal is confirmed only
    // when it succeeded.
    if (!self || reportFailure(outcome))
        co_return;
    core::showFloatingSnackBar(this, QStringLiteral("Logo kaldırıldı."), core::colors::darkInk, core::kLongSnackBarMs);
}

} // namespace tarvo::settings::ui
