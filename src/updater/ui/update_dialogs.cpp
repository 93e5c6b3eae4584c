/*
 * Shows the update flow to the user: a notice of a newer version, a short up-to-date message, and
 * a dialog that runs the installer and follows its progress. QtUpdatePresenter opens them over the
 * window its context callback returns and waits as a coroutine until they close. The download
 * dialog keeps its state in members, and refresh() paints labels, bar and buttons from them, so a
 * change of state has to be followed by refresh(). What reaches beyond that dialog goes through
 * UpdateDialogActions, whose callbacks lead to the presenter, the update service and a shared flag
 * that becomes the presenter's result.
 */
#include "updater/ui/update_dialogs.h"

#include "core/kit_colors.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_icon.h"
#include "core/ui/snack_bar.h"
#include "platform/file_opener.h"
#include "updater/update_installer.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo::updater::ui {

namespace {

// Builds a word-wrapped label. The weight is on the scale from 100 to 900, where 400 is regular
// and 700 bold. The parent owns the label.
QLabel* updateDialogLabel(const QString& text, int pixelSize, int weight, const QColor& color, QWidget* parent,
    const QString& objectName)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // Plain text keeps markup literal: release notes come from the manifest, and with Qt's default
    // of guessing the format a tag in them could be rendered as HTML.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    return label;
}

// An emphasised button is filled with the main colour, the other kind only outlined in it. The
// minimum width is measured at the end, so text, icon and style sheet all have to be set before
// that step.
QPushButton* updateDialogButton(const QString& text, bool emphasised, QWidget* parent, const QString& objectName,
    const QString& icon = {})
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(38);
    const QColor ink = emphasised ? QColor(Qt::white) : core::colors::primaryBlue;
    if (!icon.isEmpty())
        button->setIcon(core::KitIcon::named(icon).icon(18, ink));
    button->setStyleSheet(emphasised
            ? QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; padding: 0 16px;"
                             " font-weight: 600; } QPushButton:disabled { background: #B0BEC5; }")
                  .arg(core::colors::primaryBlue.name())
            : QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1; border-radius: 8px;"
                             " padding: 0 16px; font-weight: 600; } QPushButton:disabled { color: #B0BEC5; border-color: #B0BEC5; }")
                  .arg(core::colors::primaryBlue.name()));
    // The row never squeezes a caption: the dialog grows up to its widest instead.
    button->ensurePolished();
    button->setMinimumWidth(button->sizeHint().width());
    return button;
}

} // namespace

// Only asks; it neither downloads nor ends the program. The answer is the dialog's result code,
// which showUpdateNotice() turns into true or false. The mandatory flag changes the wording and
// adds a warning line, but both variants have the same two buttons.
UpdateNoticeDialog::UpdateNoticeDialog(const QString& currentVersion, bool mandatory, const QString& latestVersion,
    const QString& releaseNotes, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("updateNoticeDialog"));
    setWindowTitle(mandatory ? QStringLiteral("Zorunlu Güncelleme") : QStringLiteral("Güncelleme"));
    setModal(true);
    setMinimumWidth(420);
    setMaximumWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);
    auto* icon = updateDialogLabel(mandatory ? QStringLiteral("⚠️") : QStringLiteral("🎉"), 40, 400, core::colors::headingInk,
        this, QStringLiteral("noticeIcon"));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* title = updateDialogLabel(mandatory ? QStringLiteral("Zorunlu Güncelleme Gerekli!") : QStringLiteral("Yeni Bir Güncelleme Var!"),
        20, 700, core::colors::headingInk, this, QStringLiteral("noticeTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* versions = updateDialogLabel(QStringLiteral("Mevcut Sürüm: ") + currentVersion + QStringLiteral("  →  Yeni Sürüm: ")
            + latestVersion,
        14, 600, core::colors::primaryBlue, this, QStringLiteral("noticeVersions"));
    versions->setAlignment(Qt::AlignCenter);
    // The style is extended, not replaced: the label's sheet is a bare color declaration ending in
    // a semicolon, so more declarations can be appended and the text colour is kept.
    versions->setStyleSheet(versions->styleSheet()
        + QStringLiteral(" background: %1; border-radius: 8px; padding: 10px;").arg(core::colors::lightBlue.name()));
    column->addWidget(versions);
    column->addWidget(updateDialogLabel(QStringLiteral("Neler Yeni?"), 15, 700, core::colors::headingInk, this,
        QStringLiteral("noticeNotesHeading")));
    column->addWidget(updateDialogLabel(releaseNotes, 14, 400, core::colors::darkInk, this, QStringLiteral("noticeNotes")));
    if (mandatory) {
        column->addWidget(updateDialogLabel(QStringLiteral("Güncelleme yapılmadan uygulama kullanılamaz."), 14, 600,
            core::colors::error, this, QStringLiteral("noticeMandatoryNote")));
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_decline = updateDialogButton(mandatory ? QStringLiteral("Uygulamadan Çık") : QStringLiteral("Daha Sonra"), false, this,
        QStringLiteral("noticeDeclineButton"));
    m_download = updateDialogButton(QStringLiteral("Hemen İndir"), true, this, QStringLiteral("noticeDownloadButton"),
        QStringLiteral("arrow_down"));
    row->addWidget(m_decline, 1);
    row->addWidget(m_download, 1);
    column->addSpacing(6);
    column->addLayout(row);
    connect(m_download, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_decline, &QPushButton::clicked, this, &QDialog::reject);
}

UpToDateDialog::UpToDateDialog(const QString& currentVersion, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("upToDateDialog"));
    setWindowTitle(QStringLiteral("Güncelleme"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    auto* icon = new QLabel(this);
    icon->setPixmap(core::KitIcon::named(QStringLiteral("check_circle")).pixmap(40, core::colors::success, devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    lines->addWidget(updateDialogLabel(QStringLiteral("Uygulamanız güncel"), 16, 700, core::colors::headingInk, this,
        QStringLiteral("upToDateTitle")));
    lines->addWidget(updateDialogLabel(QStringLiteral("Sürüm v") + currentVersion, 12, 400, core::colors::slateText, this,
        QStringLiteral("upToDateVersion")));
    row->addLayout(lines, 1);
    column->addLayout(row);
    auto* ok = updateDialogButton(QStringLiteral("Tamam"), false, this, QStringLiteral("upToDateOkButton"));
    column->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // The timer is a child of the dialog and is destroyed with it, so it cannot fire on a dialog
    // that is gone. It starts in the constructor, so the time counts from creation and not from
    // the moment the dialog appears.
    auto* timer = new QTimer(this);
    timer->setObjectName(QString::fromLatin1(kUpToDateCloseTimerName));
    timer->setSingleShot(true);
    timer->setInterval(kUpToDateCloseMs);
    connect(timer, &QTimer::timeout, this, &QDialog::accept);
    timer->start();
}

// Takes over the manifest and the actions, but keeps only a reference to the installer, which
// therefore has to outlive the dialog.
UpdateDownloadDialog::UpdateDownloadDialog(
    UpdateManifest manifest, UpdateInstaller& installer, UpdateDialogActions actions, QWidget* parent)
    : QDialog(parent)
    , m_manifest(std::move(manifest))
    , m_installer(installer)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("updateDownloadDialog"));
    setWindowTitle(QStringLiteral("Güncelleme"));
    setModal(true);
    setMinimumWidth(440);
    setMaximumWidth(560);
    // No close button of the window's own: the dialog decides when it may be left.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(core::KitIcon::named(QStringLiteral("refresh")).pixmap(28, core::colors::primaryBlue, devicePixelRatioF()));
    titleRow->addWidget(icon);
    titleRow->addWidget(updateDialogLabel(QStringLiteral("Sürüm ") + m_manifest.latestVersion, 20, 700,
                            core::colors::headingInk, this, QStringLiteral("downloadTitle")),
        1);
    column->addLayout(titleRow);
    m_statusLabel = updateDialogLabel(QString(), 14, 500, core::colors::slateText, this, QStringLiteral("downloadStatus"));
    column->addWidget(m_statusLabel);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("downloadProgress"));
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 4px; }"
                                        " QProgressBar::chunk { background: %2; border-radius: 4px; }")
            .arg(core::colors::hairline.name(), core::colors::primaryBlue.name()));
    column->addWidget(m_bar);
    m_note = updateDialogLabel(QString(), 12, 400, core::colors::greyBlueText, this, QStringLiteral("downloadNote"));
    column->addWidget(m_note);

    m_buttons = new QWidget(this);
    auto* row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 6, 0, 0);
    row->setSpacing(10);
    auto* leave = updateDialogButton(m_manifest.mandatory ? QStringLiteral("Uygulamadan Çık") : QStringLiteral("Kapat"), false,
        m_buttons, QStringLiteral("downloadLeaveButton"));
    auto* browser = updateDialogButton(QStringLiteral("Tarayıcıda Aç"), false, m_buttons, QStringLiteral("downloadBrowserButton"),
        QStringLiteral("open_in_new"));
    auto* retry = updateDialogButton(QStringLiteral("Tekrar Dene"), true, m_buttons, QStringLiteral("downloadRetryButton"),
        QStringLiteral("refresh"));
    row->addWidget(leave);
    row->addStretch(1);
    row->addWidget(browser);
    row->addWidget(retry);
    column->addWidget(m_buttons);
    connect(leave, &QPushButton::clicked, this, [this] {
        if (m_manifest.mandatory) {
            if (m_actions.exit)
                m_actions.exit();
            return;
        }
        // done() and not reject(): this class overrides reject() so that it does not close the
        // dialog, and calling it here would leave the button without effect.
        done(QDialog::Rejected);
    });
    connect(browser, &QPushButton::clicked, this, [this] {
        if (m_actions.openInBrowser)
            m_actions.openInBrowser(this);
    });
    connect(retry, &QPushButton::clicked, this, &UpdateDownloadDialog::runUpdateInstall);

    m_status = QStringLiteral("Güncelleme indiriliyor...");
    refresh();
    // Queued, so the first attempt begins only when the event loop runs again, after the
    // constructor has returned and the caller could open the dialog. With the dialog as context,
    // the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, &UpdateDownloadDialog::runUpdateInstall);
}

QString UpdateDownloadDialog::statusText() const { return m_status; }

QString UpdateDownloadDialog::noteText() const { return m_note->text(); }

// QDialog sends both Escape and a close request here, so leaving out the base call is what keeps
// the dialog open. An optional update ignores them even after a failure, where the leave button is
// the way out.
void UpdateDownloadDialog::reject()
{
    // Escape and the window's close never leave an attempt; for a mandatory update they end the program.
    if (m_manifest.mandatory && m_actions.exit)
        m_actions.exit();
}

void UpdateDownloadDialog::runUpdateInstall()
{
    // Lets through the first call and a retry after a failure, nothing else. While the first
    // attempt runs, m_attempt is 1 and m_failed is false, so a second call returns; after a
    // success m_installing stops it. This keeps one dialog from running two downloads at once.
    if (m_installing || (m_attempt > 0 && !m_failed))
        return;
    ++m_attempt;
    m_failed = false;
    m_error.reset();
    m_installing = false;
    m_progress = 0;
    m_status = QStringLiteral("Güncelleme indiriliyor...");
    refresh();
    // The returned task may be dropped: a QCoro task starts at once and goes on without its
    // handle, and the outcome comes back through the members.
    attempt();
}

QCoro::Task<> UpdateDownloadDialog::attempt()
{
    // The dialog may be destroyed while the download runs, so both the code after the wait and the
    // progress callback go through a guarded pointer.
    QPointer<UpdateDownloadDialog> self(this);
    const QPointer<UpdateDownloadDialog> progressTarget(this);
    auto running = m_installer.run(m_manifest.downloadUrl.trimmed(), m_manifest.downloadSha256, [progressTarget](double fraction) {
        if (progressTarget)
            progressTarget->applyProgress(fraction);
    });
    const bool ok = co_await running;
    // Members may be touched from here on only if the dialog still exists. If it is gone, even a
    // successful start is not reported through installStarted.
    if (!self)
        co_return;
    if (ok) {
        if (m_actions.installStarted)
            m_actions.installStarted();
        m_progress = 1;
        // Stays set: a success does not close the dialog, and the flag blocks further attempts as
        // well as late progress reports that would overwrite the final text.
        m_installing = true;
        m_status = QStringLiteral("Kurulum başlatılıyor...");
    } else {
        m_failed = true;
        m_error = QStringLiteral("Güncelleme kurulamadı. Detay: ") + m_installer.logPathForUsers();
        m_status = QStringLiteral("İşlem başarısız");
    }
    refresh();
}

void UpdateDownloadDialog::applyProgress(double fraction)
{
    if (m_failed || m_installing)
        return;
    // Clamped once, then rounded separately for text and bar: 0.426 gives "%43" here and 426 of
    // 1000 in refresh(). A fraction of 0.001 still reads "%0" but already switches from the moving
    // bar to the counted one.
    m_progress = std::clamp(fraction, 0.0, 1.0);
    m_status = m_progress <= 0 ? QStringLiteral("Güncelleme indiriliyor...")
                               : QStringLiteral("İndiriliyor... %") + QString::number(std::lround(m_progress * 100));
    refresh();
}

void UpdateDownloadDialog::refresh()
{
    m_statusLabel->setText(m_status);
    m_statusLabel->setStyleSheet(QStringLiteral("color: %1;").arg((m_failed ? core::colors::error : core::colors::slateText).name()));
    if (m_failed) {
        m_bar->setRange(0, 1000);
        m_bar->setValue(0);
        m_note->setText(m_error.value_or(QStringLiteral("Hata oluştu")));
    } else if (m_installing) {
        m_bar->setRange(0, 1000);
        m_bar->setValue(1000);
        m_note->setText(QStringLiteral("Uygulama kapanacak ve güncelleme sonrası otomatik yeniden açılacak."));
    } else {
        // A moving bar until the first bytes are counted.
        if (m_progress <= 0) {
            // A range of 0 to 0 is Qt's busy indicator. It also stays for a whole download whose
            // total size is unknown, because the installer then reports 0.
            m_bar->setRange(0, 0);
        } else {
            m_bar->setRange(0, 1000);
            m_bar->setValue(int(std::lround(m_progress * 1000)));
        }
        m_note->setText(QStringLiteral("Lütfen pencereyi kapatmayın."));
    }
    if (m_buttons->isVisible() != m_failed) {
        m_buttons->setVisible(m_failed);
        // The buttons of a failure add a row: the dialog takes its new height at once.
        adjustSize();
    }
}

QtUpdatePresenter::QtUpdatePresenter(
    std::function<QWidget*()> context, UpdateInstaller& installer, platform::FileOpener& opener, UpdateService& service)
    : m_context(std::move(context))
    , m_installer(installer)
    , m_opener(opener)
    , m_service(service)
{
}

bool QtUpdatePresenter::hasContext() const { return m_context && m_context(); }

QCoro::Task<bool> QtUpdatePresenter::showUpdateNotice(
    QString currentVersion, bool mandatory, QString latestVersion, QString releaseNotes)
{
    QWidget* context = m_context ? m_context() : nullptr;
    if (!context)
        co_return false;
    auto* dialog = new UpdateNoticeDialog(currentVersion, mandatory, latestVersion, releaseNotes, context);
    QPointer<UpdateNoticeDialog> guard(dialog);
    // The guard turns a dialog that was destroyed before its result could be read into a plain
    // false.
    auto answering = core::openDialogForResult<bool>(dialog, [guard] { return guard && guard->result() == QDialog::Accepted; }, false);
    co_return co_await answering;
}

QCoro::Task<> QtUpdatePresenter::showUpToDateDialog(QString currentVersion)
{
    QWidget* context = m_context ? m_context() : nullptr;
    if (!context)
        co_return;
    auto waiting = core::openDialogAndWait(new UpToDateDialog(currentVersion, context));
    co_await waiting;
}

// Opens the download dialog and waits until it is closed. The result is true only when an attempt
// reported success; without a window to show it on, it is false at once.
QCoro::Task<bool> QtUpdatePresenter::showUpdateDialog(UpdateManifest manifest)
{
    QWidget* context = m_context ? m_context() : nullptr;
    if (!context)
        co_return false;
    // Shared between the dialog's callback and this coroutine, so the flag lasts as long as either
    // of them holds it.
    auto started = std::make_shared<bool>(false);
    UpdateDialogActions actions;
    // Copied out before the manifest is moved into the dialog below. The callbacks hold bare
    // pointers to the presenter and the service, so both have to outlive the dialog.
    const QString url = manifest.downloadUrl;
    QtUpdatePresenter* presenter = this;
    actions.openInBrowser = [presenter, url](QWidget* dialog) { presenter->openDownloadInBrowser(dialog, url); };
    UpdateService* service = &m_service;
    actions.exit = [service] { service->exitApplication(); };
    actions.installStarted = [started] { *started = true; };
    auto waiting = core::openDialogAndWait(new UpdateDownloadDialog(std::move(manifest), m_installer, std::move(actions), context));
    co_await waiting;
    co_return *started;
}

// Without a window the text is dropped, not kept for later.
void QtUpdatePresenter::showUpdateMessage(QString text)
{
    if (QWidget* context = m_context ? m_context() : nullptr)
        core::showColoredSnackBar(context, text, core::colors::darkInk, core::kLongSnackBarMs);
}

// Also takes a null dialog: the address is still opened then, and a fault just goes without a
// message.
void QtUpdatePresenter::openDownloadInBrowser(QWidget* dialog, const QString& downloadUrl)
{
    const std::optional<QUrl> url = tryParseUri(downloadUrl.trimmed());
    if (!url) {
        if (dialog)
            core::showColoredSnackBar(dialog, QStringLiteral("Geçersiz indirme adresi."), core::colors::error, core::kLongSnackBarMs);
        return;
    }
    const QPointer<QWidget> shown(dialog);
    if (!m_opener.openUrl(*url) && shown)
        core::showColoredSnackBar(shown, QStringLiteral("İndirme linki açılamadı."), core::colors::error, core::kLongSnackBarMs);
}

} // namespace tarvo::updater::ui
