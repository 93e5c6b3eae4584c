/*
 * Shows the state of local and cloud backups on two cards and starts backups, folder opening and
 * the cloud restore from them. Each card builds its widgets once in the constructor, and render
 * then brings them in line with BackupService and the card's own fields, after a service change or
 * an action. The actions are coroutines started by clicks that nobody awaits, so they report
 * standard exceptions in a snack bar themselves. A card can be destroyed while they wait, which is
 * why they test a QPointer before touching it again.
 */
#include "backup/ui/backup_cards.h"

#include "backup/backup_service.h"
#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/decorated_box.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "core/ui/tap_area.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QProgressBar>

namespace tarvo::backup::ui {

namespace {

const QColor kBackupCardGrey(0x75, 0x75, 0x75);
// Marks a partial or missing result: a backup whose cloud part failed, a cloud that is not
// reachable, a restore that was not applied.
const QColor kBackupCardOrange(0xEF, 0x6C, 0x00);

core::KitButton* backupCardButton(const QString& text, const QString& icon, bool filled, QWidget* parent)
{
    const core::KitButtonStyle style = filled
        ? core::KitButtonStyle::filled(core::colors::primaryBlue)
        : core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::withOpacity(core::colors::primaryBlue, 0.4));
    auto* button = new core::KitButton(text, style, core::KitIcon::named(icon), parent);
    // Maximum keeps a button from growing past its size hint, so a wide card does not stretch it.
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}

// One information line of the card.
core::KitLabel* backupCardInfoLine(QVBoxLayout* column, QWidget* parent)
{
    // Each line gets a widget of its own so that the whole row can be hidden. render and infoTexts
    // reach it through the label's parentWidget, so the label must stay its direct child.
    auto* line = new QWidget(parent);
    auto* row = core::makeRow(line, 8);
    auto* label = core::makeLabel(QString(), 13, 400, core::colors::darkInk, 0, line);
    row->addWidget(label, 1);
    column->addWidget(line);
    return label;
}

// A tappable line: a click runs the action.
} // namespace

// Used by both cards, so the same backup reads the same on each.
QString localBackupStatusText(const BackupService& service)
{
    if (!service.lastLocalBackupAt())
        return QStringLiteral("Henüz yerel yedek yok");
    return QStringLiteral("Son yerel yedek: ") + formatBackupTime(*service.lastLocalBackupAt());
}

QString cloudBackupStatusText(const BackupService& service)
{
    if (!service.lastCloudBackupAt())
        return QStringLiteral("Henüz bulut yüklemesi yok");
    return QStringLiteral("Son bulut yedek: ") + formatBackupTime(*service.lastCloudBackupAt());
}

// The service is kept by reference and used by later clicks and renders, so it has to outlive the
// card.
BackupCard::BackupCard(BackupService& service, bool cloudConfigured, QWidget* parent)
    : QWidget(parent)
    , m_service(service)
    , m_cloudConfigured(cloudConfigured)
{
    setObjectName(QStringLiteral("backupCard"));
    // Made without a parent; it is handed to the SectionCard through fields.child once it is
    // filled.
    auto* body = new QWidget;
    auto* column = core::makeColumn(body, 12);

    auto* buttons = new QWidget(body);
    auto* flow = new core::FlowLayout(buttons, 10, 10);
    m_local = backupCardButton(QStringLiteral("Yerel Yedekle"), QStringLiteral("computer"), true, buttons);
    m_cloud = backupCardButton(QStringLiteral("Buluta Yedekle"), QStringLiteral("cloud_upload"), true, buttons);
    // This button and the next share one role: render shows the first while the cloud is reachable
    // and the second otherwise, and a click on either checks again.
    m_reachable = backupCardButton(QStringLiteral("Supabase Aktif"), QStringLiteral("cloud_done"), false, buttons);
    m_check = backupCardButton(QStringLiteral("Supabase Kontrol"), QStringLiteral("cloud_off"), false, buttons);
    m_folder = backupCardButton(QStringLiteral("Dosya Konumuna Git"), QStringLiteral("folder_open"), false, buttons);
    for (core::KitButton* button : { m_local, m_cloud, m_reachable, m_check, m_folder })
        flow->addWidget(button);
    column->addWidget(buttons);
    // A child of the local button and white to stand out on its blue fill. render puts it in as
    // the button's content while a backup runs.
    m_localSpinner = new core::BusySpinner(16, 2, Qt::white, m_local);
    m_localSpinner->hide();

    m_progress = new QProgressBar(body);
    // The service reports a fraction, shown here in thousandths, so the bar moves in finer steps
    // than whole percents.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    column->addWidget(m_progress);

    // render fills these six lines by index, 0 to 5, so a line added or moved here needs the same
    // change there.
    for (int line = 0; line < 6; ++line)
        m_lines.append(backupCardInfoLine(column, body));

    // The returned task is dropped on purpose: a QCoro task starts at once and runs to its end
    // without an owner.
    connect(m_local, &QAbstractButton::clicked, this, [this] { runLocalBackupFromCard(); });
    connect(m_cloud, &QAbstractButton::clicked, this, [this] { runCloudBackupFromCard(); });
    for (core::KitButton* button : { m_reachable, m_check })
        connect(button, &QAbstractButton::clicked, this, [this] { m_service.refreshCloudReachability(); });
    connect(m_folder, &QAbstractButton::clicked, this, [this] { openBackupFolderFromCard(); });
    // With the card as receiver, the connection ends when the card is destroyed.
    connect(&m_service, &BackupService::changed, this, &BackupCard::render);

    core::SectionCard::Fields fields;
    fields.title = QStringLiteral("Veri Yedekleme");
    fields.subtitle = QStringLiteral("Yerel ve bulut yedekleme işlemleri");
    fields.icon = core::KitIcon::named(QStringLiteral("backup"));
    fields.child = body;
    core::makeColumn(this)->addWidget(new core::SectionCard(std::move(fields), this));
    // Comes last because it calls render, which touches every widget made above.
    refreshBackupFolderText();
}

// isVisible is false as long as the window is not shown, so the isHidden half lets the answer hold
// on a card that is not yet on screen.
bool BackupCard::showsLocalSpinner() const { return m_localSpinner->isVisible() || !m_localSpinner->isHidden(); }

// Asks the row, not the label, whether it is hidden, since render hides whole rows. Without a
// configured cloud the fixed Supabase line is left out.
QStringList BackupCard::infoTexts() const
{
    QStringList texts;
    for (core::KitLabel* line : m_lines)
        if (!line->parentWidget()->isHidden())
            texts.append(line->text());
    return texts;
}

// The folder is fetched here and kept, so the many renders during a backup do not ask for it
// again.
void BackupCard::refreshBackupFolderText()
{
    m_folderPath = m_service.backupsFolder();
    render();
}

void BackupCard::render()
{
    // Read once, so the buttons, the spinner and the bar agree within one render.
    const bool running = m_service.isRunning();
    m_local->setEnabled(!running);
    m_cloud->setEnabled(!running);
    if (running) {
        // Bound to the service running at all, so the spinner sits on the local button for a cloud
        // run too.
        m_local->setContentWidget(m_localSpinner);
    } else {
        // The spinner is taken out of the button first and hidden after, which brings the button's
        // text back.
        m_local->setContentWidget(nullptr);
        m_localSpinner->hide();
    }
    m_reachable->setVisible(m_service.cloudReachable());
    m_check->setVisible(!m_service.cloudReachable());
    if (running) {
        // A progress of 0.5 becomes 500 of 1000. The chunk is blue while running and green at
        // rest.
        m_progress->setValue(int(m_service.progress() * 1000));
        m_progress->setStyleSheet(QStringLiteral("QProgressBar{border:none;background:#E3E8EF;border-radius:3px}"
                                                 "QProgressBar::chunk{background:#1976D2;border-radius:3px}"));
    } else {
        // At rest the bar is a yes or no: full once there has been a backup, empty before the
        // first.
        m_progress->setValue(m_service.lastBackupAt() ? 1000 : 0);
        m_progress->setStyleSheet(QStringLiteral("QProgressBar{border:none;background:#E3E8EF;border-radius:3px}"
                                                 "QProgressBar::chunk{background:#2E7D32;border-radius:3px}"));
    }
    m_lines[0]->setText(localBackupStatusText(m_service));
    m_lines[1]->setText(cloudBackupStatusText(m_service));
    m_lines[2]->setText(m_service.countdownText());
    // Shows the loading text for as long as no folder path is known.
    m_lines[3]->setText(QStringLiteral("Yedek konumu: ") + m_folderPath.value_or(QStringLiteral("Yükleniyor...")));
    m_lines[4]->setText(QStringLiteral("Bulut yedekleme: Supabase"));
    // Hides the surrounding row; hiding just the label would leave an empty line in the column.
    m_lines[4]->parentWidget()->setVisible(m_cloudConfigured);
    m_lines[5]->setText(QStringLiteral("Yerel otomatik: her 15 dk. Bulut: veri değişince ~90 sn + saat başı (veri değişmediyse "
                                       "yükleme atlanır). Supabase: PC başına 1 son yedek + en fazla 5 arşiv."));
}

void BackupCard::showMessage(const QString& text, const QColor& color, int ms, std::optional<QString> actionLabel)
{
    // Without a label the message has no button, and nothing needs to be kept for a later click.
    if (!actionLabel) {
        core::showColoredSnackBar(this, text, color, ms);
        return;
    }
    // The action can be clicked after the card is gone. It then opens the folder through the
    // service directly, and a failure there has no card to show it on. Whatever the label says,
    // the action opens the folder.
    QPointer<BackupCard> self(this);
    BackupService* service = &m_service;
    core::showColoredSnackBar(this, text, color, ms,
        core::SnackBarAction { *actionLabel, [self, service] {
                                  if (self)
                                      self->openBackupFolderFromCard();
                                  else
                                      service->openBackupFolder();
                              } });
}

QCoro::Task<> BackupCard::runLocalBackupFromCard()
{
    // Both are copied into the coroutine before the first wait, because this may no longer be
    // valid afterwards.
    QPointer<BackupCard> self(this);
    BackupService* service = &m_service;
    try {
        auto running = service->runLocalBackup(false);
        const std::optional<BackupRunResult> result = co_await running;
        // A run without a result ends silently. The card is tested first, as everything below uses
        // it.
        if (!self || !result)
            co_return;
        // An empty path means that no file was written, and that decides between the success and
        // the error text.
        if (!result->filePath.isEmpty()) {
            // A file exists now, so the folder line is brought up to date before the message
            // appears.
            refreshBackupFolderText();
            showMessage(backupResultMessage(*result), core::colors::success, core::kSnackBarMs, QStringLiteral("Klasörü Aç"));
        } else {
            showMessage(QStringLiteral("Yedekleme dosyası oluşturulamadı."), core::colors::error, core::kLongSnackBarMs);
        }
    } catch (const std::exception& error) {
        // The exception can arrive after the card has closed, and then there is nowhere to show
        // it.
        if (self)
            showMessage(QStringLiteral("Yerel yedekleme hatası: ") + QString::fromUtf8(error.what()), core::colors::error, core::kSnackBarMs);
    }
}

// Works like the local run but judges two outcomes: the file path says whether a backup exists at
// all, and cloudOk whether it also reached the cloud.
QCoro::Task<> BackupCard::runCloudBackupFromCard()
{
    QPointer<BackupCard> self(this);
    BackupService* service = &m_service;
    try {
        auto running = service->runBackup(false, false);
        const std::optional<BackupRunResult> result = co_await running;
        if (!self || !result)
            co_return;
        if (!result->filePath.isEmpty()) {
            refreshBackupFolderText();
            // A written file with a failed upload is shown in orange, not as an error, because the
            // local copy is there. The label changes with it; both labels open the folder.
            showMessage(backupResultMessage(*result), result->cloudOk ? core::colors::success : kBackupCardOrange, core::kSnackBarMs,
                result->cloudOk ? QStringLiteral("Yedeği Aç") : QStringLiteral("Klasörü Aç"));
        } else {
            showMessage(QStringLiteral("Yedekleme dosyası oluşturulamadı."), core::colors::error, core::kSnackBarMs);
        }
    } catch (const std::exception& error) {
        if (self)
            showMessage(QStringLiteral("Senkronizasyon hatası: ") + QString::fromUtf8(error.what()), core::colors::error, core::kSnackBarMs);
    }
}

QCoro::Task<> BackupCard::openBackupFolderFromCard()
{
    QPointer<BackupCard> self(this);
    BackupService* service = &m_service;
    try {
        // The folder text is read again after the opening, and only if the card is still there.
        auto opening = service->openBackupFolder();
        co_await opening;
        if (self)
            refreshBackupFolderText();
    } catch (const std::exception& error) {
        if (self)
            showMessage(QStringLiteral("Klasör açılamadı: ") + QString::fromUtf8(error.what()), core::colors::error, core::kLongSnackBarMs);
    }
}

// The services may be partly absent: without a backup service the card shows the "not yet" texts,
// and without a device code function that line stays at its loading text.
DataFlowCard::DataFlowCard(DataFlowCardServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("dataFlowCard"));
    auto* body = new QWidget;
    auto* column = core::makeColumn(body, 12);
    auto* intro = core::makeLabel(QStringLiteral("Satışlar bu PC'de SQLite'ta tutulur; yedekler yerel dosya ve Supabase'e kopyalanır."), 13, 400,
        kBackupCardGrey, 0, body);
    column->addWidget(intro);

    core::BoxDecoration tint;
    tint.fill = core::colors::withOpacity(core::colors::primaryBlue, 0.06);
    tint.radius = 10;
    auto* diagram = new core::DecoratedBox(tint, body);
    auto* flow = core::makeColumn(diagram, 4);
    flow->setContentsMargins(14, 12, 14, 12);
    // These two helpers capture the local layout and diagram by reference, so they are usable
    // within this constructor only. Boxes and arrows appear in the order of the calls below.
    const auto block = [&](const QString& name, const QString& detail) {
        auto* row = core::makeRow(6);
        row->addWidget(core::makeLabel(name, 14, 700, core::colors::darkInk, 0, diagram));
        row->addWidget(core::makeLabel(detail, 12, 400, kBackupCardGrey, 0, diagram));
        row->addStretch(1);
        flow->addLayout(row);
    };
    const auto arrow = [&](const QString& label) {
        flow->addWidget(core::makeLabel(QStringLiteral("↓ ") + label, 12, 500, core::colors::primaryBlue, 0, diagram));
    };
    block(QStringLiteral("SQLite"), QStringLiteral("Ana veri"));
    arrow(QStringLiteral("15 dk otomatik"));
    block(QStringLiteral("Yerel dosya"), QStringLiteral("TARVO_Data/backups"));
    arrow(QStringLiteral("Saatlik (değişince)"));
    block(QStringLiteral("Supabase"), QStringLiteral("PC başına son yedek + 5 arşiv"));
    column->addWidget(diagram);

    // The titles are also the keys under which render finds the labels. Reworded here alone, a
    // title would give render a null label to write to.
    for (const QString& title : { QStringLiteral("Ana veri"), QStringLiteral("Cihaz kodu"), QStringLiteral("Yerel dosya yedeği"),
             QStringLiteral("Supabase bulut yedeği"), QStringLiteral("Supabase bağlantısı") }) {
        auto* row = core::makeRow(8);
        auto* titleLabel = core::makeLabel(title + QStringLiteral(":"), 13, 700, core::colors::primaryBlue, 0, body);
        auto* value = core::makeLabel(QString(), 13, 400, core::colors::darkInk, 0, body);
        row->addWidget(titleLabel);
        row->addWidget(value, 1);
        if (title == QStringLiteral("Cihaz kodu")) {
            m_copy = new core::KitButton(QString(), core::KitButtonStyle::text(core::colors::primaryBlue),
                core::KitIcon::named(QStringLiteral("content_copy")), body);
            m_copy->setToolTip(QStringLiteral("Kopyala"));
            // Hidden until render has a code worth copying.
            m_copy->hide();
            row->addWidget(m_copy);
            connect(m_copy, &QAbstractButton::clicked, this, &DataFlowCard::copyDeviceCodeFromCard);
        }
        column->addLayout(row);
        if (title == QStringLiteral("Cihaz kodu")) {
            // Says why the code changed, when the cloud had the one drawn first for another installation.
            m_codeNote = core::makeLabel(QString(), 12, 500, core::colors::warning, 0, body);
            m_codeNote->setObjectName(QStringLiteral("deviceCodeNote"));
            // Stays hidden unless a replaced code is known; it sits directly under the code it
            // explains.
            m_codeNote->hide();
            column->addWidget(m_codeNote);
        }
        m_titles.insert(title, titleLabel);
        m_values.insert(title, value);
    }

    auto* buttons = core::makeRow(10);
    m_restore = backupCardButton(QStringLiteral("Supabase'ten Geri Yükle"), QStringLiteral("cloud_download"), true, body);
    m_refresh = backupCardButton(QStringLiteral("Durumu Yenile"), QStringLiteral("refresh"), false, body);
    buttons->addWidget(m_restore);
    buttons->addWidget(m_refresh);
    buttons->addStretch(1);
    column->addLayout(buttons);
    m_restoreSpinner = new core::BusySpinner(16, 2, Qt::white, m_restore);
    m_restoreSpinner->hide();
    connect(m_restore, &QAbstractButton::clicked, this, [this] { restoreFromCloudWithConfirm(); });
    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        // The button is shown even without a service, so the click has to test for one.
        if (m_services.service)
            m_services.service->refreshCloudReachability();
    });

    auto* toggle = new core::TapArea([this] { toggleScenarios(); }, body);
    // The label is empty here; render writes its text along with the arrow for open or closed.
    m_scenarioToggle = core::makeLabel(QString(), 13, 600, core::colors::primaryBlue, 0, toggle);
    core::makeRow(toggle)->addWidget(m_scenarioToggle);
    column->addWidget(toggle);
    m_scenarios = new QWidget(body);
    auto* scenarioColumn = core::makeColumn(m_scenarios, 4);
    for (const auto& [situation, answer] : QList<std::pair<QString, QString>> {
             { QStringLiteral("Günlük satış"), QStringLiteral("SQLite (anında, internetsiz)") },
             { QStringLiteral("İnternet kesildi"), QStringLiteral("SQLite + yerel dosya yedeği (15 dk)") },
             { QStringLiteral("PC arızalandı"), QStringLiteral("Yeni kurulum → Supabase'ten geri yükle") },
             { QStringLiteral("Çoklu kasa"), QStringLiteral("Her PC kendi cihaz kodu ile ayrı bulut yedeği") } }) {
        auto* line = core::makeLabel(QStringLiteral("✓ ") + situation + QStringLiteral(": ") + answer, 13, 400, core::colors::darkInk, 0, m_scenarios);
        scenarioColumn->addWidget(line);
    }
    m_scenarios->hide();
    column->addWidget(m_scenarios);

    // Without a service no signal arrives, and the card is drawn again just after its own actions.
    if (m_services.service)
        connect(m_services.service, &BackupService::changed, this, &DataFlowCard::render);

    core::SectionCard::Fields fields;
    fields.title = QStringLiteral("Veri Akışı");
    fields.icon = core::KitIcon::named(QStringLiteral("account_tree"));
    fields.child = body;
    core::makeColumn(this)->addWidget(new core::SectionCard(std::move(fields), this));
    // The card is drawn before the code is asked for: loadDeviceCode can finish without waiting
    // and then calls render itself, so every widget must exist by now.
    render();
    loadDeviceCode();
}

// Reads the current code first and then, where it can be asked, the one it replaced. The card is
// drawn once after both, so the code and its note appear together.
QCoro::Task<> DataFlowCard::loadDeviceCode()
{
    if (!m_services.deviceCode)
        co_return;
    QPointer<DataFlowCard> self(this);
    try {
        auto reading = m_services.deviceCode();
        const QString code = co_await reading;
        if (!self)
            co_return;
        m_deviceCode = code;
        if (m_services.replacedDeviceCode) {
            auto asking = m_services.replacedDeviceCode();
            const std::optional<QString> replaced = co_await asking;
            // Tested a second time because the card can also close during this second wait.
            if (!self)
                co_return;
            m_replacedCode = replaced;
        }
        render();
    } catch (...) {
        // The line keeps "Yükleniyor..."; the code is read again when the card opens next.
    }
}

// Safe to call at any time after construction: it sets each widget from the current state and
// relies on nothing from the previous call.
void DataFlowCard::render()
{
    m_values.value(QStringLiteral("Ana veri"))->setText(QStringLiteral("SQLite (bu bilgisayar)"));
    m_values.value(QStringLiteral("Cihaz kodu"))->setText(m_deviceCode.value_or(QStringLiteral("Yükleniyor...")));
    // An empty code counts like a missing one and offers nothing to copy.
    m_copy->setVisible(m_deviceCode && !m_deviceCode->isEmpty());
    if (m_deviceCode && m_replacedCode && !m_replacedCode->isEmpty()) {
        // Both codes go into one arg call, which fills %1 and %2 in a single pass, so a percent
        // sign inside the first code cannot disturb the second.
        m_codeNote->setText(QStringLiteral("%1 kodu bulutta başka bir kurulumda kayıtlı olduğu için bu kurulumun kodu %2 olarak değiştirildi.")
                                .arg(*m_replacedCode, *m_deviceCode));
        m_codeNote->show();
    } else {
        m_codeNote->hide();
    }
    const BackupService* service = m_services.service;
    m_values.value(QStringLiteral("Yerel dosya yedeği"))->setText(service ? localBackupStatusText(*service) : QStringLiteral("Henüz yerel yedek yok"));
    m_values.value(QStringLiteral("Supabase bulut yedeği"))->setText(service ? cloudBackupStatusText(*service) : QStringLiteral("Henüz bulut yüklemesi yok"));
    const bool reachable = service && service->cloudReachable();
    QString connection;
    // Missing configuration is named first, whatever the service reports; reachability counts only
    // once the cloud is set up.
    if (!m_services.cloudConfigured)
        connection = QStringLiteral("Yapılandırma eksik");
    else
        connection = reachable ? QStringLiteral("Erişilebilir") : QStringLiteral("Kontrol edilmedi veya çevrimdışı");
    m_values.value(QStringLiteral("Supabase bağlantısı"))->setText(connection);
    // Green needs both a configured and a reachable cloud. The colour goes on the title, while the
    // value keeps its own.
    const QColor connectionColor = reachable && m_services.cloudConfigured ? core::colors::success : kBackupCardOrange;
    m_titles.value(QStringLiteral("Supabase bağlantısı"))->setColor(connectionColor);
    // The flag alone drives the button and its spinner, so a change of m_restoring shows only
    // after the next render.
    m_restore->setEnabled(!m_restoring);
    if (m_restoring) {
        m_restore->setContentWidget(m_restoreSpinner);
    } else {
        m_restore->setContentWidget(nullptr);
        m_restoreSpinner->hide();
    }
    m_scenarioToggle->setText(QStringLiteral("Senaryolar (ne zaman hangi kaynak?) ") + (m_scenariosOpen ? QStringLiteral("▲") : QStringLiteral("▼")));
    m_scenarios->setVisible(m_scenariosOpen);
}

// A title that is not on the card gives an empty text instead of a null label.
QString DataFlowCard::statusValue(const QString& title) const
{
    core::KitLabel* label = m_values.value(title);
    return label ? label->text() : QString();
}

QStringList DataFlowCard::scenarioTexts() const
{
    QStringList texts;
    // Goes by the open flag and not by visibility, so the answer also holds while the card itself
    // is not shown.
    if (!m_scenariosOpen)
        return texts;
    for (core::KitLabel* label : m_scenarios->findChildren<core::KitLabel*>())
        texts.append(label->text());
    return texts;
}

void DataFlowCard::toggleScenarios()
{
    m_scenariosOpen = !m_scenariosOpen;
    render();
}

void DataFlowCard::copyDeviceCodeFromCard()
{
    // Tests the code again although the button is hidden without one, because the dereferences
    // below depend on it.
    if (!m_deviceCode || m_deviceCode->isEmpty())
        return;
    QGuiApplication::clipboard()->setText(*m_deviceCode);
    core::showColoredSnackBar(this, QStringLiteral("Cihaz kodu kopyalandı: ") + *m_deviceCode, core::colors::primaryBlue);
}

QCoro::Task<> DataFlowCard::restoreFromCloudWithConfirm()
{
    // A click during a running restore is ignored, and so is one when no restore function was
    // supplied.
    if (m_restoring || !m_services.restoreFromCloud)
        co_return;
    QPointer<DataFlowCard> self(this);
    // A supplied confirm function takes the place of the dialog in this file. Both give a task
    // with the yes or no answer.
    auto asking = m_services.confirm ? m_services.confirm(this) : confirmCloudRestoreDialog(this);
    const bool confirmed = co_await asking;
    if (!confirmed || !self)
        co_return;
    // Set only after a yes, so a cancelled question leaves the card as it was. From here on each
    // way back to a living card must clear it.
    m_restoring = true;
    render();
    try {
        // Copied into the coroutine, so the function and what it captured stay alive while its
        // task runs, even if the card and m_services go.
        const auto restore = m_services.restoreFromCloud;
        auto restoring = restore();
        const BackupSyncResult result = co_await restoring;
        // The restore itself has finished by then; a closed card only means that nobody is told.
        if (!self)
            co_return;
        if (result.ok) {
            // The date is added when it is known and not empty. Both texts advise a restart, since
            // screens already open may hold earlier data.
            const QString text = result.backupDate && !result.backupDate->isEmpty()
                ? QStringLiteral("Supabase yedeği yüklendi (") + *result.backupDate + QStringLiteral("). Uygulamayı yeniden başlatmanız önerilir.")
                : QStringLiteral("Supabase yedeği yüklendi. Uygulamayı yeniden başlatmanız önerilir.");
            core::showColoredSnackBar(this, text, core::colors::success);
        } else {
            core::showColoredSnackBar(this, result.message.value_or(QStringLiteral("Bulut yedeği uygulanamadı.")), kBackupCardOrange);
        }
    } catch (const std::exception& error) {
        if (self)
            core::showColoredSnackBar(this, QStringLiteral("Geri yükleme hatası: ") + QString::fromUtf8(error.what()), core::colors::error);
    }
    // A success, a refusal and a reported exception all meet here, so the button is given back
    // after each, provided the card still exists.
    if (!self)
        co_return;
    m_restoring = false;
    render();
}

QCoro::Task<bool> confirmCloudRestoreDialog(QWidget* parent)
{
    // Created on the heap with the card as parent, so it goes when the card goes.
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("cloudRestoreConfirm"));
    dialog->setWindowTitle(QStringLiteral("Supabase'ten geri yükle?"));
    auto* column = core::makeColumn(dialog, 14);
    column->setContentsMargins(24, 20, 24, 16);
    column->addWidget(core::makeLabel(QStringLiteral("Supabase'ten geri yükle?"), 17, 700, core::colors::darkInk, 0, dialog));
    auto* text = core::makeLabel(QStringLiteral("Bu PC'deki SQLite verisi, buluttaki son yedekle değiştirilecek.\n\nYerel satışlar ve kayıtlar bulut "
                                                "yedeği ile değiştirilir."),
        14, 400, core::colors::darkInk, 0, dialog);
    column->addWidget(text);
    auto* buttons = core::makeRow(10);
    buttons->addStretch(1);
    auto* cancel = new core::KitButton(QStringLiteral("İptal"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, dialog);
    cancel->setObjectName(QStringLiteral("cloudRestoreCancel"));
    auto* confirm = new core::KitButton(QStringLiteral("Geri Yükle"), core::KitButtonStyle::filled(core::colors::primaryBlue), {}, dialog);
    confirm->setObjectName(QStringLiteral("cloudRestoreConfirmButton"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    // Escape also ends a QDialog through reject, so leaving that way counts like the cancel
    // button.
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
    dialog->setMinimumWidth(420);
    // The wait suspends this coroutine and returns to the event loop, so the rest of the program
    // keeps running until the dialog is answered.
    auto waiting = core::openDialogAndWait(dialog);
    co_return co_await waiting;
}

} // namespace tarvo::backup::ui
