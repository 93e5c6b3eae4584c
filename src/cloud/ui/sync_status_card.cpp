/*
 * Shows the pairing, data source and last sync time as label and value rows, with any flow error
 * and a button that runs a sync on demand. Each change of the settings, the data flow or the
 * syncing flag goes through one full rebuild, which recreates the rows and updates the error and
 * button. The button starts a coroutine that raises the syncing flag, awaits the supplied action,
 * and then lowers the flag and reports the result, provided the card still exists.
 */
#include "cloud/ui/sync_status_card.h"

#include "cloud/business_sync_settings.h"
#include "cloud/data_flow_status.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_icon.h"
#include "core/ui/snack_bar.h"
#include "core/ui/kit_widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo::cloud::ui {

namespace {

// Used both for the grid's first column and for each label's fixed width, so the values start at
// the same x position.
constexpr int kLabelColumnWidth = 108;

} // namespace

SyncStatusCard::SyncStatusCard(BusinessSyncSettings& settings, DataFlowStatus& dataFlow, SyncNowAction action, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_dataFlow(dataFlow)
    , m_syncNow(std::move(action))
    , m_rows(new QWidget(this))
    , m_error(new QLabel(this))
    , m_button(new QPushButton(this))
    , m_spinner(new core::BusySpinner(16, 2, QColor(Qt::white), m_button))
{
    setObjectName(QStringLiteral("syncStatusCard"));
    setAttribute(Qt::WA_StyledBackground, true);
    // Rows are matched by their "role" property, the other parts by object name; changing either
    // in the code silently drops the style.
    setStyleSheet(QStringLiteral("#syncStatusCard { background: #FFFFFF; border: 1px solid #E0E0E0; border-radius: 12px; }"
                                 "#syncStatusHeading { font-size: 15px; font-weight: 600; color: #263238; }"
                                 "QLabel[role=\"rowLabel\"] { color: #78909C; }"
                                 "QLabel[role=\"rowValue\"] { color: #263238; }"
                                 "#syncStatusError { color: #C62828; font-size: 11px; }"
                                 "#syncNowButton { background: #1565C0; color: white; border: none; border-radius: 8px;"
                                 " padding: 8px 14px; font-weight: 600; }"
                                 "#syncNowButton:disabled { background: #90A4AE; }"));
    auto* heading = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(core::KitIcon::named(QStringLiteral("cloud_sync")).pixmap(20, QColor(QStringLiteral("#1565C0")), devicePixelRatioF()));
    auto* title = new QLabel(QStringLiteral("Veri Akışı"), this);
    title->setObjectName(QStringLiteral("syncStatusHeading"));
    heading->addWidget(icon);
    heading->addWidget(title, 1);
    m_error->setObjectName(QStringLiteral("syncStatusError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_button->setObjectName(QStringLiteral("syncNowButton"));
    m_button->setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    layout->addLayout(heading);
    layout->addWidget(m_rows);
    layout->addWidget(m_error);
    layout->addWidget(m_button);
    // The grid is attached to m_rows here and must stay a QGridLayout, because rebuild() casts to
    // that type without checking.
    new QGridLayout(m_rows);
    // The returned task is dropped; a QCoro coroutine still runs to its end without its task
    // object, which is why syncNow() guards itself against the card going away.
    connect(m_button, &QPushButton::clicked, this, [this] { syncNow(); });
    connect(&m_settings, &BusinessSyncSettings::changed, this, &SyncStatusCard::rebuild);
    connect(&m_dataFlow, &DataFlowStatus::changed, this, &SyncStatusCard::rebuild);
    rebuild();
}

void SyncStatusCard::setSyncing(bool syncing)
{
    // An unchanged flag skips the rebuild, so callers may set it repeatedly at no cost.
    if (m_syncing == syncing)
        return;
    m_syncing = syncing;
    rebuild();
}

void SyncStatusCard::rebuild()
{
    auto* grid = static_cast<QGridLayout*>(m_rows->layout());
    core::clearLayout(grid);
    QList<std::pair<QString, QString>> rows;
    const bool paired = m_settings.paired();
    rows.append({ QStringLiteral("Durum"), paired ? QStringLiteral("İşletmeye bağlı") : QStringLiteral("Bağımsız cihaz") });
    // Trimming only decides whether the name is blank; the row shows the name as stored. A blank
    // name leaves the row out.
    if (paired && m_settings.companyName() && !m_settings.companyName()->trimmed().isEmpty())
        rows.append({ QStringLiteral("İşletme"), *m_settings.companyName() });
    // A missing or blank id becomes a dash, so a paired card then reads "Ana kasa (—)". An
    // unpaired card does not use the code at all.
    const QString code = m_settings.primaryDeviceId() && !m_settings.primaryDeviceId()->trimmed().isEmpty()
        ? *m_settings.primaryDeviceId()
        : QStringLiteral("—");
    rows.append({ QStringLiteral("Kaynak"), paired ? QStringLiteral("Ana kasa (") + code + QStringLiteral(")") : QStringLiteral("Bulut yedek") });
    rows.append({ QStringLiteral("Son senkron"),
        m_dataFlow.lastSyncAt() ? m_dataFlow.lastSyncAt()->toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QStringLiteral("Henüz senkron yok") });
    grid->setColumnMinimumWidth(0, kLabelColumnWidth);
    grid->setColumnStretch(1, 1);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(6);
    for (int i = 0; i < rows.size(); ++i) {
        auto* label = new QLabel(rows[i].first, m_rows);
        // The property has to be set before the label is first styled; Qt does not re-evaluate
        // property selectors on its own afterwards.
        label->setProperty("role", QStringLiteral("rowLabel"));
        label->setTextFormat(Qt::PlainText);
        label->setFixedWidth(kLabelColumnWidth);
        auto* value = new QLabel(rows[i].second, m_rows);
        value->setProperty("role", QStringLiteral("rowValue"));
        // The visible label is part of the object name, for example "syncRow_Durum". rowValue()
        // looks it up by the same key, so renaming a label also changes what callers must pass.
        value->setObjectName(QStringLiteral("syncRow_") + rows[i].first);
        value->setTextFormat(Qt::PlainText);
        value->setWordWrap(true);
        grid->addWidget(label, i, 0, Qt::AlignTop);
        grid->addWidget(value, i, 1, Qt::AlignTop);
    }
    // No error and an error of spaces only both end as empty text, which hides the line.
    const QString error = m_dataFlow.lastError().value_or(QString()).trimmed();
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    m_button->setEnabled(!m_syncing);
    // The leading spaces make room for the spinner, which is 16 wide and starts at x 12. The icon
    // is removed for the same time.
    m_button->setText(m_syncing ? QStringLiteral("      Senkronize ediliyor...") : QStringLiteral("Şimdi Senkronize Et"));
    m_button->setIcon(m_syncing ? QIcon() : core::KitIcon::named(QStringLiteral("refresh")).icon(18, QColor(Qt::white)));
    // Must follow the text and icon changes, since the size hint depends on them. With a hint 36
    // high the spinner sits at y 10, centred for its height of 16.
    m_spinner->move(12, (m_button->sizeHint().height() - 16) / 2);
    m_spinner->setVisible(m_syncing);
}

QString SyncStatusCard::rowValue(const QString& label) const
{
    const auto* value = m_rows->findChild<QLabel*>(QStringLiteral("syncRow_") + label);
    return value ? value->text() : QString();
}

QString SyncStatusCard::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

QCoro::Task<> SyncStatusCard::syncNow()
{
    // The flag is raised below with no await in between, so a second click cannot start a second
    // run. Without an action nothing happens.
    if (m_syncing || !m_syncNow)
        co_return;
    // The card may be destroyed while the sync runs; after the await the pointer is checked before
    // any member is used.
    QPointer self(this);
    setSyncing(true);
    auto running = m_syncNow();
    const SyncNowResult result = co_await running;
    if (!self)
        co_return;
    // Lowered before the message and the signal, so slots of syncFinished find the card idle
    // again.
    setSyncing(false);
    core::showInfoSnackBar(this, result.message, result.ok ? QColor(QStringLiteral("#2E7D32")) : QColor(QStringLiteral("#C62828")));
    emit syncFinished(result.ok);
}

} // namespace tarvo::cloud::ui
