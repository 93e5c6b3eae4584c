/*
 * Shows a status summary as a banner, value rows and dotted problem and note lines, and runs the
 * asynchronous checks that fill it. The first show, both buttons and newly recorded backup times
 * that differ from the shown ones lead to loadOperationalStatus, which stores its result in
 * m_summary. setLoading then calls render, which builds the summary area again from that value.
 * m_loading admits one load at a time and m_readingTimes one reading of the times. The card can be
 * destroyed while a coroutine is suspended, so each one tests a QPointer to it before touching
 * members again.
 */
#include "settings/ui/operational_status_card.h"

#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "devices/ui/hardware_form_widgets.h"
#include "platform/log.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace tarvo::settings::ui {

namespace {

// Shared by the row captions, the note lines and the time of the last check.
const QColor kStatusGrey(0x75, 0x75, 0x75);

// The critical level leaves the switch and shares the last return with a value outside the enum,
// so an unexpected level is shown as an error rather than as healthy. healthIcon follows the same
// pattern, and the two must agree on each level.
QColor healthColor(OperationalHealthLevel level)
{
    switch (level) {
    case OperationalHealthLevel::healthy:
        return core::colors::success;
    case OperationalHealthLevel::warning:
        return core::colors::warning;
    case OperationalHealthLevel::critical:
        break;
    }
    return core::colors::error;
}

QString healthIcon(OperationalHealthLevel level)
{
    switch (level) {
    case OperationalHealthLevel::healthy:
        return QStringLiteral("check_circle");
    case OperationalHealthLevel::warning:
        return QStringLiteral("warning");
    case OperationalHealthLevel::critical:
        break;
    }
    return QStringLiteral("error_outline");
}

// A line with a small coloured dot in front.
QWidget* dottedLine(const QString& text, const QColor& color, core::KitLabel*& label, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = core::makeRow(line, 8);
    core::BoxDecoration box;
    box.fill = color;
    // Half of the 6 pixel side set below, which rounds the square into a circle.
    box.radius = 3;
    auto* dot = new core::DecoratedBox(box, line);
    dot->setFixedSize(6, 6);
    row->addWidget(dot, 0, Qt::AlignVCenter);
    // Handed back through the reference parameter so that render can keep the label for
    // problemTexts and noteTexts, while the returned line is what goes into the layout.
    label = core::makeLabel(text, 13, 400, color, 0, line);
    row->addWidget(label, 1);
    return line;
}

} // namespace

OperationalStatusCard::OperationalStatusCard(OperationalStatusSources sources, QWidget* parent)
    : QWidget(parent)
    , m_sources(std::move(sources))
{
    setObjectName(QStringLiteral("operationalStatusCard"));
    // Has no parent yet; it is handed to the section card as its child once it is filled.
    auto* body = new QWidget;
    auto* column = core::makeColumn(body, 14);

    m_progress = new QWidget(body);
    auto* progressRow = core::makeRow(m_progress);
    progressRow->setContentsMargins(0, 12, 0, 12);
    progressRow->addStretch(1);
    progressRow->addWidget(new core::BusySpinner(28, 3, core::colors::primaryBlue, m_progress));
    progressRow->addStretch(1);
    m_progress->hide();
    column->addWidget(m_progress);

    m_summaryArea = new QWidget(body);
    // render fetches this layout through m_summaryArea and casts it to QVBoxLayout, so the area
    // has to keep a vertical box layout.
    core::makeColumn(m_summaryArea, 10);
    m_summaryArea->hide();
    column->addWidget(m_summaryArea);

    auto* buttons = core::makeRow(10);
    m_refreshAll = new core::KitButton(QStringLiteral("Tüm Kontrolleri Yenile"),
        core::KitButtonStyle::filled(core::colors::primaryBlue), core::KitIcon::named(QStringLiteral("refresh")), body);
    m_refreshAll->setObjectName(QStringLiteral("statusRefreshAll"));
    m_cloudCheck = new core::KitButton(QStringLiteral("Supabase Kontrol"),
        core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::withOpacity(core::colors::primaryBlue, 0.4)),
        core::KitIcon::named(QStringLiteral("cloud_sync")), body);
    m_cloudCheck->setObjectName(QStringLiteral("statusCloudCheck"));
    for (core::KitButton* button : { m_refreshAll, m_cloudCheck }) {
        button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    // The returned task is dropped on purpose in both handlers: a QCoro task starts at once and
    // runs on without its handle. Errors therefore have to be caught inside the coroutines, as no
    // caller waits for them here.
    connect(m_refreshAll, &QAbstractButton::clicked, this, [this] { loadOperationalStatus(true); });
    connect(m_cloudCheck, &QAbstractButton::clicked, this, [this] { refreshCloudAndStatus(); });

    core::SectionCard::Fields fields;
    fields.title = QStringLiteral("Operasyonel Durum");
    fields.subtitle = QStringLiteral("Yedeklerin, bulut bağlantısının ve kurulumun durumu bir bakışta.");
    fields.icon = core::KitIcon::named(QStringLiteral("monitor_heart"));
    fields.child = body;
    core::makeColumn(this)->addWidget(new core::SectionCard(std::move(fields), this));
    // With no summary and no load running this first pass shows neither the spinner nor the rows.
    // It needs m_progress and m_summaryArea, so it stays behind their creation.
    render();
    // This source is optional. The card passes itself along with the callback, and does so last,
    // when its widgets exist.
    if (m_sources.followBackupTimes)
        m_sources.followBackupTimes(this, [this] { followRecordedBackupTimes(); });
}

QCoro::Task<> OperationalStatusCard::followRecordedBackupTimes()
{
    // Before the first summary there are no times to compare, and the first load reads them
    // anyway. The flag m_readingTimes keeps several notices in a row from starting several
    // readings.
    if (!m_summary || m_loading || m_readingTimes || !m_sources.backupTimes)
        co_return;
    QPointer<OperationalStatusCard> self(this);
    m_readingTimes = true;
    BackupTimes times;
    try {
        auto reading = m_sources.backupTimes();
        times = co_await reading;
    } catch (...) {
        // Logged before the card is tested because logging needs no member. The flag is then
        // released by hand if the card still exists; left set, it would block every later reading.
        platform::logCurrentException(QStringLiteral("Yedek zamanları okunamadı: "));
        if (self)
            self->m_readingTimes = false;
        co_return;
    }
    if (!self)
        co_return;
    m_readingTimes = false;
    // Compared with the summary as it stands after the wait, since a button may have loaded a
    // newer one meanwhile. If the card shows 10:00 for the local backup and the reading says
    // 11:30, everything is checked again; if both times match, the rows stay untouched. Should a
    // load be running by now, the call below returns at once.
    if (!m_summary || (times.lastLocal == m_summary->lastLocalBackup && times.lastCloud == m_summary->lastCloudBackup))
        co_return;
    auto loading = loadOperationalStatus(false);
    co_await loading;
}

void OperationalStatusCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the widget appears again, for example after switching pages.
    // Only the first one starts a load; later ones leave the summary as it is.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    loadOperationalStatus(false);
}

// Asks for the widget's own hidden flag. isVisible would also be false whenever the card or its
// page is not on screen, even with the spinner switched on.
bool OperationalStatusCard::showsProgress() const { return !m_progress->isHidden(); }

QCoro::Task<> OperationalStatusCard::loadOperationalStatus(bool refreshFirst)
{
    if (m_loading)
        co_return;
    // Set before the first co_await, with no suspension since the test above, so a second call
    // always meets the flag. Each path on which the card survives must reach setLoading(false) at
    // the end, or the buttons stay blocked.
    setLoading(true);
    QPointer<OperationalStatusCard> self(this);
    try {
        // A failure here jumps to the catch below, so no new summary is built in that run.
        if (refreshFirst && m_sources.refreshUpdateRequirement) {
            auto refreshing = m_sources.refreshUpdateRequirement();
            co_await refreshing;
            if (!self)
                co_return;
        }
        auto building = buildSystemStatus(m_sources);
        SystemStatusSummary summary = co_await building;
        if (!self)
            co_return;
        // Replaced only once the whole summary has been built, so a failure halfway leaves the
        // former one complete.
        m_summary = std::move(summary);
    } catch (...) {
        // The last summary stays; the check can be asked for again.
        platform::logCurrentException(QStringLiteral("Operasyonel durum okunamadı: "));
        if (!self)
            co_return;
    }
    // Comes after m_summary is stored because it calls render, which draws from it. After a caught
    // failure it draws the former summary again, or nothing if there was none.
    setLoading(false);
}

QCoro::Task<> OperationalStatusCard::refreshCloudAndStatus()
{
    if (m_loading)
        co_return;
    QPointer<OperationalStatusCard> self(this);
    if (m_sources.refreshCloudReachability) {
        // Has its own try block so that a failed probe is only logged and the status load below
        // still runs.
        try {
            auto refreshing = m_sources.refreshCloudReachability();
            co_await refreshing;
        } catch (...) {
            platform::logCurrentException(QStringLiteral("Bulut erişimi denetlenemedi: "));
        }
        if (!self)
            co_return;
    }
    auto loading = loadOperationalStatus(false);
    co_await loading;
}

// The one place where m_loading changes, which keeps the buttons, the spinner and the flag in
// step.
void OperationalStatusCard::setLoading(bool loading)
{
    m_loading = loading;
    m_cloudCheck->setEnabled(!loading);
    devices::setFormButtonBusy(m_refreshAll, loading, QStringLiteral("Tüm Kontrolleri Yenile"), QStringLiteral("Tüm Kontrolleri Yenile"));
    render();
}

void OperationalStatusCard::render()
{
    // The spinner belongs to the first load only. On a reload m_summary is already set, so the
    // rows remain and the refresh button alone shows the work.
    m_progress->setVisible(m_loading && !m_summary);
    // Rebuilt hidden and shown whole at the end, so the new rows take their place at once rather than
    // after the next turn of the event loop.
    m_summaryArea->hide();
    QLayout* layout = m_summaryArea->layout();
    core::clearLayout(layout);
    // These point into the rows just cleared, so they are reset together. m_copy must be null here
    // for a second reason: it is passed to addRow below even when no copy button is made.
    m_banner = nullptr;
    m_checked = nullptr;
    m_copy = nullptr;
    m_rows.clear();
    m_problems.clear();
    m_notes.clear();
    if (!m_summary)
        return;
    const SystemStatusSummary& s = *m_summary;
    auto* column = static_cast<QVBoxLayout*>(layout);

    const QColor levelColor = healthColor(s.health);
    core::BoxDecoration bannerBox;
    bannerBox.fill = core::colors::withOpacity(levelColor, 0.10);
    bannerBox.radius = 12;
    auto* banner = new core::DecoratedBox(bannerBox, m_summaryArea);
    auto* bannerRow = core::makeRow(banner, 10);
    bannerRow->setContentsMargins(14, 10, 14, 10);
    bannerRow->addWidget(new core::KitIconView(core::KitIcon::named(healthIcon(s.health)), 22, levelColor, banner));
    m_banner = core::makeLabel(QStringLiteral("Genel durum: ") + operationalHealthLabel(s.health), 15, 700, levelColor, 1, banner);
    bannerRow->addWidget(m_banner, 1);
    column->addWidget(banner);

    // The caption is also the key in m_rows, and rowValue looks rows up by it. Two rows with the
    // same caption would leave only the later one to be found, because QHash::insert replaces the
    // value.
    const auto addRow = [&](const QString& icon, const QString& label, const QString& value, const QColor& valueColor,
                            QWidget* trailing = nullptr) {
        auto* line = new QWidget(m_summaryArea);
        auto* row = core::makeRow(line, 10);
        row->addWidget(new core::KitIconView(core::KitIcon::named(icon), 18, core::colors::mutedIcon, line));
        auto* caption = core::makeLabel(label, 13, 400, kStatusGrey, 1, line);
        caption->setMinimumWidth(150);
        row->addWidget(caption);
        auto* shown = core::makeLabel(value, 13, 600, valueColor, 2, line);
        row->addWidget(shown, 1);
        if (trailing) {
            // The copy button is created without a parent; from here on its row owns it and it
            // goes when the row goes.
            trailing->setParent(line);
            row->addWidget(trailing);
        }
        m_rows.insert(label, shown);
        column->addWidget(line);
    };
    addRow(QStringLiteral("info"), QStringLiteral("Uygulama sürümü"), s.version, core::colors::headingInk);
    // Without a device code the row still appears, with a dash and no button, because m_copy stays
    // null.
    if (!s.deviceCode.isEmpty()) {
        core::KitButtonStyle style = core::KitButtonStyle::text(core::colors::primaryBlue);
        style.padding = QMargins(6, 4, 6, 4);
        m_copy = new core::KitButton(QString(), style, core::KitIcon::named(QStringLiteral("content_copy")));
        m_copy->setToolTip(QStringLiteral("Kopyala"));
        m_copy->setAccessibleName(QStringLiteral("Kopyala"));
        connect(m_copy, &QAbstractButton::clicked, this, &OperationalStatusCard::copyDeviceCode);
    }
    addRow(QStringLiteral("devices"), QStringLiteral("Cihaz kodu"), s.deviceCode.isEmpty() ? QStringLiteral("—") : s.deviceCode,
        core::colors::headingInk, m_copy);
    addRow(s.cloudReachable ? QStringLiteral("cloud_done") : QStringLiteral("cloud_off"), QStringLiteral("Supabase"),
        s.cloudReachable ? QStringLiteral("Erişilebilir") : QStringLiteral("Erişilemiyor"),
        s.cloudReachable ? core::colors::success : core::colors::warning);
    addRow(QStringLiteral("save"), QStringLiteral("Son yerel yedek"), formatStatusTime(s.lastLocalBackup), core::colors::headingInk);
    addRow(QStringLiteral("cloud_sync"), QStringLiteral("Son bulut yedek"), formatStatusTime(s.lastCloudBackup),
        core::colors::headingInk);
    // Three files give "3 dosya · " followed by their formatted total size.
    addRow(QStringLiteral("inventory"), QStringLiteral("Yerel yedek dosyaları"),
        QString::number(s.backupFiles.fileCount) + QStringLiteral(" dosya · ") + formatByteSize(s.backupFiles.totalBytes),
        core::colors::headingInk);

    for (const QString& problem : s.problems) {
        core::KitLabel* label = nullptr;
        column->addWidget(dottedLine(problem, core::colors::error, label, m_summaryArea));
        m_problems.append(label);
    }
    for (const QString& note : s.notes) {
        core::KitLabel* label = nullptr;
        column->addWidget(dottedLine(note, kStatusGrey, label, m_summaryArea));
        m_notes.append(label);
    }
    m_checked = core::makeLabel(QStringLiteral("Son kontrol: ") + formatStatusTime(std::optional<QDateTime>(s.checkedAt)), 11,
        400, kStatusGrey, 1, m_summaryArea);
    column->addWidget(m_checked);
    m_summaryArea->show();
}

QString OperationalStatusCard::rowValue(const QString& label) const
{
    // An unknown caption yields a null pointer from QHash::value, which becomes the empty string
    // below.
    const core::KitLabel* value = m_rows.value(label);
    return value ? value->text() : QString();
}

QStringList OperationalStatusCard::problemTexts() const
{
    // Read from the labels rather than from m_summary, so the answer is what the card displays.
    // noteTexts does the same.
    QStringList texts;
    for (const core::KitLabel* label : m_problems)
        texts.append(label->text());
    return texts;
}

QStringList OperationalStatusCard::noteTexts() const
{
    QStringList texts;
    for (const core::KitLabel* label : m_notes)
        texts.append(label->text());
    return texts;
}

void OperationalStatusCard::copyDeviceCode()
{
    // The method is public and can be called without the button, so it tests for itself that there
    // is a code to copy.
    if (!m_summary || m_summary->deviceCode.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(m_summary->deviceCode);
    core::showInfoSnackBar(this, QStringLiteral("Kopyalandı: ") + m_summary->deviceCode, core::colors::darkInk);
}

} // namespace tarvo::settings::ui
