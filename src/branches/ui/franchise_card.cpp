/*
 * Shows the franchise settings as a card with two pages, a spinner and a form, and lets the user
 * store them or exchange the catalogue. reload() is the one path from the stored settings into the
 * controls: it runs at the start, after a save or a catalogue action, and when the branch service
 * reports a change. The chosen catalogue mode decides which catalogue button is visible. The
 * actions wait for their reload before they show a message, so the card is up to date by then.
 * Each coroutine can outlive the card and therefore tests a QPointer to it after its waits.
 */
#include "branches/ui/franchise_card.h"

#include "branches/branch_network.h"
#include "branches/branch_service.h"
#include "branches/franchise_operations.h"
#include "branches/ui/branch_widgets.h"
#include "branches/ui/franchise_actions.h"
#include "core/kit_colors.h"
#include "core/refusals.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "platform/log.h"

#include <QComboBox>
#include <QPointer>
#include <QStackedLayout>

namespace tarvo::branches::ui {

FranchiseCard::FranchiseCard(BranchScreenServices services, QWidget* parent)
    : core::DecoratedBox({}, parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("franchiseCard"));
    core::BoxDecoration box = core::cardDecoration();
    box.radius = 12;
    box.shadows = { { core::colors::withOpacity(Qt::black, 0.08), 6, { 0, 1 } } };
    setDecoration(box);
    // Pages are addressed by index: the spinner is added first, so it is page 0 and shows at once,
    // and reload() switches to page 1.
    m_stack = new QStackedLayout(this);

    auto* loading = new QWidget(this);
    auto* loadingColumn = core::makeColumn(loading);
    loadingColumn->setContentsMargins(20, 28, 20, 28);
    loadingColumn->addWidget(new core::BusySpinner(28, 3, core::colors::primaryBlue, loading), 0, Qt::AlignCenter);
    m_stack->addWidget(loading);

    auto* content = new QWidget(this);
    auto* column = core::makeColumn(content, 8);
    column->setContentsMargins(20, 20, 20, 20);
    auto* heading = core::makeRow(10);
    heading->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("apartment")), 24, core::colors::primaryBlue, content));
    heading->addWidget(core::makeLabel(QStringLiteral("Franchise Yönetimi"), 16, 700, core::colors::headingInk, 0, content), 1);
    column->addLayout(heading);
    auto* explanation = core::makeLabel(
        QStringLiteral("Merkezi ürün kataloğu ve şube stoğu modları. Katalog sürümü: şubeler pull ile günceller."), 13, 400,
        QColor(0x60, 0x7D, 0x8B), 0, content);
    column->addWidget(explanation);
    column->addSpacing(6);
    // The version is a placeholder until reload() writes the stored one.
    m_modeLabel = core::makeLabel(QStringLiteral("Katalog modu (v0)"), 13, 600, core::colors::darkInk, 1, content);
    column->addWidget(m_modeLabel);
    m_catalogMode = new QComboBox(content);
    m_catalogMode->setObjectName(QStringLiteral("catalogModeBox"));
    // The second argument is the key that is read and stored; the first is only shown.
    // showChoice(), reload() and saveAction() work with the keys, so a renamed key would no longer
    // match a stored setting. The first item is also what reload() falls back to for an unknown
    // key.
    m_catalogMode->addItem(QStringLiteral("Yerel — her şube düzenler"), QStringLiteral("local"));
    m_catalogMode->addItem(QStringLiteral("Merkez HQ — yalnızca ana şube düzenler"), QStringLiteral("central_hq"));
    m_catalogMode->addItem(QStringLiteral("Şube — merkezden katalog çeker"), QStringLiteral("central_branch"));
    m_catalogMode->setMinimumHeight(36);
    column->addWidget(m_catalogMode);
    column->addWidget(core::makeLabel(QStringLiteral("Stok modu"), 13, 600, core::colors::darkInk, 1, content));
    m_stockMode = new QComboBox(content);
    m_stockMode->setObjectName(QStringLiteral("stockModeBox"));
    m_stockMode->addItem(QStringLiteral("Ortak stok"), QStringLiteral("shared"));
    m_stockMode->addItem(QStringLiteral("Şubeye özel stok"), QStringLiteral("branch"));
    m_stockMode->setMinimumHeight(36);
    column->addWidget(m_stockMode);
    column->addSpacing(6);

    auto* buttons = new QWidget(content);
    auto* flow = new core::FlowLayout(buttons, 8, 8);
    m_save = new core::KitButton(QStringLiteral("Kaydet"), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("save")), buttons);
    m_publish = new core::KitButton(QStringLiteral("Kataloğu Yayınla"),
        core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("upload")), buttons);
    m_pull = new core::KitButton(QStringLiteral("Kataloğu Çek"),
        core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("download")), buttons);
    m_panel = new core::KitButton(QStringLiteral("Franchise Paneli"), core::KitButtonStyle::text(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("open_in_new")), buttons);
    // Both catalogue buttons are always in the layout; showChoice() only switches their
    // visibility.
    for (core::KitButton* button : { m_save, m_publish, m_pull, m_panel })
        flow->addWidget(button);
    column->addWidget(buttons);
    column->addStretch(1);
    m_stack->addWidget(content);

    // A choice changes only the card until "Kaydet"; the catalogue buttons follow it at once.
    connect(m_catalogMode, &QComboBox::currentIndexChanged, this, [this] { showChoice(); });
    connect(m_save, &QAbstractButton::clicked, this, [this] { saveAction(); });
    connect(m_publish, &QAbstractButton::clicked, this, [this] { catalogAction(CatalogAction::publish); });
    connect(m_pull, &QAbstractButton::clicked, this, [this] { catalogAction(CatalogAction::pull); });
    connect(m_panel, &QAbstractButton::clicked, this, [this] {
        if (m_services.openFranchisePanel)
            m_services.openFranchisePanel(this);
    });
    // The box chose its first item while it was being filled, before the signal was connected, so
    // the buttons are matched to it by hand. That item is "local", which hides both.
    showChoice();
    // A restore or a pull may bring other settings; the branches are read again after each, and the
    // card reads its settings again with them, so "Kaydet" never writes back what it showed before.
    if (m_services.branches)
        connect(m_services.branches, &core::BranchSummarySource::changed, this, [this] {
            // A notice during a catalogue action can be skipped because the action reloads when it
            // is done, and one during the first load because that load is still to fill the card.
            if (!m_busy && !m_loading)
                reload();
        });
    // The task is not awaited: a QCoro task starts at once and runs on after its handle is
    // dropped.
    reload();
}

// At most one of the two buttons is visible, and neither in the "local" mode. It reads the box,
// not the stored setting, so a choice that has not been saved counts too.
void FranchiseCard::showChoice()
{
    const QString mode = m_catalogMode->currentData().toString();
    m_publish->setVisible(mode == QLatin1String("central_hq"));
    m_pull->setVisible(mode == QLatin1String("central_branch"));
}

void FranchiseCard::setBusy(bool busy)
{
    m_busy = busy;
    // The list type is spelled out because the pointers are of different classes and could not be
    // deduced. Enabling is separate from visibility, so a hidden catalogue button stays hidden.
    for (QWidget* control : std::initializer_list<QWidget*> { m_catalogMode, m_stockMode, m_save, m_publish, m_pull, m_panel })
        control->setEnabled(!busy);
}

QCoro::Task<> FranchiseCard::reload()
{
    QPointer<FranchiseCard> self(this);
    FranchiseOperations* franchise = m_services.franchise;
    if (!franchise)
        co_return;
    // These values stand for whatever could not be read. If the catalogue mode reads as
    // "central_hq" and the stock mode then throws, the card shows "central_hq", "shared" and v0,
    // as the version is no longer asked for.
    QString catalog = QStringLiteral("local");
    QString stock = QStringLiteral("shared");
    qint64 version = 0;
    try {
        auto readingCatalog = franchise->readFranchiseCatalogMode();
        catalog = co_await readingCatalog;
        if (!self)
            co_return;
        auto readingStock = franchise->readFranchiseStockMode();
        stock = co_await readingStock;
        if (!self)
            co_return;
        auto readingVersion = franchise->readProductSyncVersion();
        version = co_await readingVersion;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Franchise ayarları okunamadı: "));
    }
    // Covers the last wait as well as the way out of the handler, where the card may also be gone.
    if (!self)
        co_return;
    m_version = version;
    m_modeLabel->setText(QStringLiteral("Katalog modu (v") + QString::number(version) + QStringLiteral(")"));
    // findData() gives -1 for an unknown key, and qMax turns that into the first item. With -1 the
    // box would have no selection and its key would be empty.
    m_catalogMode->setCurrentIndex(qMax(0, m_catalogMode->findData(catalog)));
    m_stockMode->setCurrentIndex(qMax(0, m_stockMode->findData(stock)));
    // The box signals only when its index really changes, so the buttons are set here in any case.
    showChoice();
    m_loading = false;
    m_stack->setCurrentIndex(1);
}

QCoro::Task<> FranchiseCard::saveAction()
{
    QPointer<FranchiseCard> self(this);
    FranchiseOperations* franchise = m_services.franchise;
    BranchService* branches = m_services.branches;
    if (!franchise || !branches || m_busy || m_loading)
        co_return;
    // Both choices are taken before the first wait, because a reload in the meantime may put other
    // values into the boxes.
    const QString catalog = m_catalogMode->currentData().toString();
    const QString stock = m_stockMode->currentData().toString();
    auto permitting = branches->mayRunFranchiseActions();
    const bool permitted = co_await permitting;
    bool saved = false;
    if (permitted) {
        auto savingCatalog = franchise->saveFranchiseCatalogMode(catalog);
        saved = co_await savingCatalog;
        // The stock mode is written only after the catalogue mode went through, so saved means
        // that both did. If only the second write fails, the first stays stored; the message then
        // reports a failure and the reload shows the mixed state.
        if (saved) {
            auto savingStock = franchise->saveFranchiseStockMode(stock);
            saved = co_await savingStock;
        }
    }
    if (!self)
        co_return;
    // The card always shows what is stored afterwards, also when a write failed.
    auto reloading = reload();
    co_await reloading;
    if (!self)
        co_return;
    // The missing right is tested first, since it leaves saved false as well and would otherwise
    // be reported as a failed write.
    if (!permitted)
        showBranchMessage(this, core::kNoRightText, BranchMessageTone::failure);
    else if (!saved)
        showBranchMessage(this, QStringLiteral("Franchise ayarları kaydedilemedi."), BranchMessageTone::failure);
    else
        showBranchMessage(this, QStringLiteral("Franchise ayarları kaydedildi."), BranchMessageTone::success);
}

QCoro::Task<> FranchiseCard::catalogAction(CatalogAction action)
{
    QPointer<FranchiseCard> self(this);
    if (!m_services.network || m_busy)
        co_return;
    // Disables the controls and turns away a second action until this one has its result.
    setBusy(true);
    auto running = runCatalogAction(m_services.network, action);
    const CatalogSyncResult result = co_await running;
    if (!self)
        co_return;
    setBusy(false);
    // Reloads explicitly, because change notices that came in during the action were skipped while
    // the card was busy. The version and modes are then current when the message appears.
    auto reloading = reload();
    co_await reloading;
    if (self)
        showCatalogOutcome(this, action, result);
}

} // namespace tarvo::branches::ui
