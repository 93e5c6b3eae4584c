/*
 * Draws the screen that locks the program while an update is required, and the update section of
 * the settings. On the forced screen both buttons start coroutines that share m_busy, so one runs
 * at a time, and both end by refreshing the requirement. The requirement's changed signal leads to
 * rebuild, which updates the message and hides the card once no update is required. The settings
 * section is simpler: a card whose button asks the service for a check.
 */
#include "updater/ui/forced_update_screen.h"

#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_icon.h"
#include "updater/update_requirement.h"
#include "updater/update_service.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvo::updater::ui {

namespace {

QLabel* forcedScreenLabel(const QString& text, int pixelSize, int weight, const QColor& color, QWidget* parent,
    const QString& objectName)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // Plain text, so markup in the requirement's message is shown as written and not interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(color.name()));
    return label;
}

const char* const kForcedFilledButton
    = "QPushButton { background: #EF6C00; color: white; border: none; border-radius: 10px; padding: 0 18px; font-weight: 700; }"
      " QPushButton:disabled { background: #BDBDBD; }";
const char* const kForcedOutlinedButton
    = "QPushButton { background: white; color: #EF6C00; border: 1px solid #EF6C00; border-radius: 10px; padding: 0 18px;"
      " font-weight: 600; } QPushButton:disabled { color: #BDBDBD; border-color: #BDBDBD; }";

} // namespace

ForcedUpdateScreen::ForcedUpdateScreen(UpdateRequirement& requirement, UpdateService& service, QWidget* parent)
    : QWidget(parent)
    , m_requirement(requirement)
    , m_service(service)
{
    setObjectName(QStringLiteral("forcedUpdateScreen"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps this background from spreading to the child widgets.
    setStyleSheet(QStringLiteral("#forcedUpdateScreen { background: #FFF8E1; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("forcedUpdateCard"));
    m_card->setMaximumWidth(520);
    m_card->setStyleSheet(QStringLiteral("#forcedUpdateCard { background: white; border: 2px solid #FFB300; border-radius: 18px; }"));
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(28, 28, 28, 24);
    column->setSpacing(14);
    auto* icon = new QLabel(m_card);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    icon->setPixmap(core::KitIcon::named(QStringLiteral("refresh")).pixmap(64, core::colors::warningBanner, devicePixelRatioF()));
    icon->setFixedHeight(64); // the wrapped texts below take any shortfall, never the icon
    column->addWidget(icon);
    column->addWidget(forcedScreenLabel(QStringLiteral("Güncelleme Gerekli"), 26, 800, core::colors::headingInk, m_card,
        QStringLiteral("forcedUpdateTitle")));
    // Left empty here; rebuild() fills it before the constructor ends.
    m_message = forcedScreenLabel(QString(), 15, 500, core::colors::darkInk, m_card, QStringLiteral("forcedUpdateMessage"));
    column->addWidget(m_message);
    column->addWidget(forcedScreenLabel(
        QStringLiteral("Güvenlik nedeniyle kasa ve modüller kilitlendi. Güncelleme tamamlanana kadar yalnızca bu ekran açılır."), 12,
        400, core::colors::slateText, m_card, QStringLiteral("forcedUpdateNote")));
    m_spinner = new core::BusySpinner(28, 3, core::colors::warningBanner, m_card);
    column->addWidget(m_spinner, 0, Qt::AlignCenter);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_download = new QPushButton(QStringLiteral("Güncellemeyi İndir"), m_card);
    m_download->setObjectName(QStringLiteral("forcedUpdateDownloadButton"));
    m_download->setIcon(core::KitIcon::named(QStringLiteral("arrow_down")).icon(18, Qt::white));
    m_download->setStyleSheet(QString::fromLatin1(kForcedFilledButton));
    m_recheck = new QPushButton(QStringLiteral("Sunucuyu Tekrar Kontrol Et"), m_card);
    m_recheck->setObjectName(QStringLiteral("forcedUpdateRecheckButton"));
    m_recheck->setIcon(core::KitIcon::named(QStringLiteral("refresh")).icon(18, core::colors::warningBanner));
    m_recheck->setStyleSheet(QString::fromLatin1(kForcedOutlinedButton));
    for (QPushButton* button : { m_download, m_recheck }) {
        button->setMinimumHeight(44);
        button->setCursor(Qt::PointingHandCursor);
        row->addWidget(button, 1);
    }
    column->addLayout(row);
    outer->addStretch(1);
    outer->addWidget(m_card, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    // The returned task can be dropped: a QCoro task starts at once and runs on without being
    // awaited.
    connect(m_download, &QPushButton::clicked, this, [this] { download(); });
    connect(m_recheck, &QPushButton::clicked, this, [this] { recheck(); });
    connect(&m_requirement, &UpdateRequirement::changed, this, &ForcedUpdateScreen::rebuild);
    rebuild();
    setBusy(false);

    // After the first frame: a newer version that the manifest announces is offered at once.
    QPointer<ForcedUpdateScreen> self(this);
    // The zero timer waits for the event loop, and by then the screen may be hidden or the
    // requirement lifted, hence the tests. This check does not set m_busy, so the buttons stay
    // usable meanwhile.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible() && self->m_requirement.required())
            self->m_service.checkForUpdates(false);
    });
}

// Runs once from the constructor and again on each change of the requirement. Only the card is
// hidden when nothing is required; the screen's own background stays.
void ForcedUpdateScreen::rebuild()
{
    m_card->setVisible(m_requirement.required());
    m_message->setText(m_requirement.message().value_or(
        QStringLiteral("Uygulama güncellemesi gerekli. Ayarlar → Güncelleme bölümünden yükleyin.")));
}

// Keeps the flag, the spinner and the buttons in step. download() and recheck() set it before
// their first co_await and clear it after their last.
void ForcedUpdateScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_spinner->setVisible(busy);
    m_download->setEnabled(!busy);
    m_recheck->setEnabled(!busy);
}

// Runs the update check to its end and only then refreshes the requirement, in case the update is
// no longer needed.
QCoro::Task<> ForcedUpdateScreen::download()
{
    // A hidden screen starts nothing, and a second call during a run is ignored.
    if (m_busy || !isVisible())
        co_return;
    // The screen may be deleted while a task is awaited. After that its members must not be
    // touched, so the requirement is reached through a local pointer and self is tested before the
    // busy state is cleared.
    QPointer<ForcedUpdateScreen> self(this);
    UpdateRequirement* requirement = &m_requirement;
    setBusy(true);
    auto checking = m_service.checkForUpdates(false);
    co_await checking;
    auto refreshing = requirement->refreshUpdateRequirement();
    co_await refreshing;
    if (self)
        setBusy(false);
}

// Has the same guards as download(), but only asks again whether an update is required and starts
// no update check.
QCoro::Task<> ForcedUpdateScreen::recheck()
{
    if (m_busy || !isVisible())
        co_return;
    QPointer<ForcedUpdateScreen> self(this);
    UpdateRequirement* requirement = &m_requirement;
    setBusy(true);
    auto refreshing = requirement->refreshUpdateRequirement();
    co_await refreshing;
    if (self)
        setBusy(false);
}

// The service must outlive the button, whose click handler holds a plain pointer to it.
UpdateCheckButton::UpdateCheckButton(UpdateService& service, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(QStringLiteral("Güncellemeleri Kontrol Et"), this);
    m_button->setObjectName(QStringLiteral("updateCheckButton"));
    m_button->setIcon(core::KitIcon::named(QStringLiteral("refresh")).icon(18, core::colors::primaryBlue));
    m_button->setMinimumHeight(40);
    m_button->setCursor(Qt::PointingHandCursor);
    // arg() fills both places of %1, so the text and the border share one color.
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1; border-radius: 8px;"
                                           " padding: 0 16px; font-weight: 600; }")
            .arg(core::colors::primaryBlue.name()));
    row->addWidget(m_button);
    row->addStretch(1);
    UpdateService* checks = &service;
    // Passes true where the forced screen passes false. The connection ends with this widget,
    // which is its context object.
    connect(m_button, &QPushButton::clicked, this, [checks] { checks->checkForUpdates(true); });
}

// Makes the card as a child of parent and returns it without putting it into a layout; that is
// left to the caller.
QWidget* buildUpdateSettingsSection(UpdateService& service, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("updateSettingsSection"));
    card->setStyleSheet(QStringLiteral("#updateSettingsSection { background: white; border: 1px solid %1; border-radius: 14px; }")
            .arg(core::colors::hairline.name()));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Yazılım Güncellemeleri"), card);
    title->setObjectName(QStringLiteral("updateSectionTitle"));
    QFont font = title->font();
    font.setPixelSize(16);
    font.setBold(true);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(core::colors::headingInk.name()));
    column->addWidget(title);
    auto* text = new QLabel(
        QStringLiteral("Güncelleme sunucusundan yeni sürüm kontrolü yapılır. Güncelleme varsa otomatik indirilir ve kurulur."), card);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(core::colors::slateText.name()));
    column->addWidget(text);
    column->addSpacing(8);
    column->addWidget(new UpdateCheckButton(service, card));
    return card;
}

} // namespace tarvo::updater::ui
