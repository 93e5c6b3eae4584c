/*
 * Lets the user tick which modifier groups belong to one product and writes the ticks back as a
 * whole. The constructor builds a spinner, a hint and a list page, then starts the load, which
 * reads the active groups first and the product's present links second. showState() redraws from
 * the flags and lists, the check boxes edit m_selected directly, and saving sends the chosen ids
 * and accepts the dialog on success. After each wait the coroutines check that the dialog still
 * exists before they touch a member.
 */
#include "catalog/ui/modifier_assignment_dialog.h"

#include "catalog/modifier_forms.h"
#include "catalog/modifier_service.h"
#include "catalog/product_store.h"
#include "catalog/ui/card_list_pages.h"
#include "catalog/ui/editor_dialog_parts.h"
#include "catalog/ui/modifier_groups_screen.h"
#include "core/kit_colors.h"
#include "core/record_reader.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"

#include <QCheckBox>
#include <QCoroFuture>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>

namespace tarvo::catalog::ui {

ModifierAssignmentDialog::ModifierAssignmentDialog(CatalogEditorServices services, ProductRecord product, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_product(std::move(product))
{
    setObjectName(QStringLiteral("modifierAssignmentDialog"));
    auto* column = editorDialogFrame(this, QStringLiteral("Modifier — ") + m_product.name, 480);
    m_body = new QStackedWidget(this);
    m_spinner = centredSpinner(m_body);
    m_spinner->setFixedHeight(120);
    m_hint = editorText(QStringLiteral("Önce Ayarlar → Modifier Yönetimi'nden grup oluşturun."), 14, core::colors::slateText, m_body);
    m_hint->setObjectName(QStringLiteral("modifierAssignmentHint"));
    auto* scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Made without a parent because QScrollArea::setWidget() below takes ownership of it.
    m_listPage = new QWidget;
    m_list = core::makeColumn(m_listPage, 4);
    m_list->setAlignment(Qt::AlignTop);
    scroll->setWidget(m_listPage);
    m_body->addWidget(m_spinner);
    m_body->addWidget(m_hint);
    // The scroll area must stay the third page: it has no member pointer, and showState() reaches
    // it as index 2.
    m_body->addWidget(scroll);
    column->addWidget(new core::DialogSizeBox(m_body, 480, std::nullopt, this), 1);
    auto* buttons = editorButtonRow(column);
    m_cancel = editorTextButton(QStringLiteral("İptal"), this);
    m_save = editorFilledButton(QStringLiteral("Kaydet"), core::colors::primaryBlue, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_save, &QAbstractButton::clicked, this, [this] { saveProductModifierGroups(); });
    // Has to come after both buttons exist, since showState() sets them. With m_loading still true
    // it shows the spinner and hides Save.
    showState();
    // A QCoro task starts at the call and runs on although the returned task is dropped.
    loadModifierAssignment();
}

ModifierAssignmentDialog::~ModifierAssignmentDialog() { m_hooks.close(); }

void ModifierAssignmentDialog::showState()
{
    // Each box is a child of its row widget, so deleting the parent removes the box, its labels
    // and its place in the list. The pointers in m_boxes dangle from then until clear().
    for (QCheckBox* box : std::as_const(m_boxes))
        delete box->parentWidget();
    m_boxes.clear();
    // Save is visible only when loading has ended well and there is at least one group; a save
    // under way leaves it visible but disabled.
    const bool offered = !m_loading && !m_loadFailed && !m_groups.isEmpty();
    m_save->setVisible(offered);
    m_save->setEnabled(offered && !m_saving);
    m_cancel->setEnabled(!m_saving);
    if (m_loading) {
        m_body->setCurrentWidget(m_spinner);
        return;
    }
    if (!offered) {
        m_body->setCurrentWidget(m_hint);
        return;
    }
    for (const QVariantMap& group : std::as_const(m_groups)) {
        const qint64 id = core::readInt(group, QStringLiteral("id"), 0);
        auto* row = new QWidget(m_listPage);
        auto* line = core::makeRow(row, 10);
        line->setContentsMargins(4, 6, 4, 6);
        auto* box = new QCheckBox(row);
        box->setAccessibleName(core::readText(group, QStringLiteral("name")));
        // Set before toggled is connected, so restoring a tick does not run the handler below.
        box->setChecked(m_selected.contains(id));
        line->addWidget(box, 0, Qt::AlignTop);
        auto* texts = core::makeColumn(2);
        texts->addWidget(core::makePlainLabel(core::readText(group, QStringLiteral("name")), 15, 600, core::colors::headingInk, row));
        texts->addWidget(core::makePlainLabel(modifierGroupMaxSubtitle(group), 13, 400, core::colors::slateText, row));
        line->addLayout(texts, 1);
        m_list->addWidget(row);
        m_boxes.append(box);
        // The id is captured by value because the loop's group reference is gone by the time the
        // user clicks.
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
            if (on)
                m_selected.insert(id);
            else
                m_selected.remove(id);
        });
    }
    m_body->setCurrentIndex(2);
}

QCoro::Task<> ModifierAssignmentDialog::loadModifierAssignment()
{
    // Turns null if the dialog is destroyed during a wait; the check after each co_await must come
    // before any use of a member.
    QPointer<ModifierAssignmentDialog> self(this);
    QFuture<QList<QVariantMap>> readingGroups = m_services.products->getModifierGroups(true);
    QList<QVariantMap> groups = co_await readingGroups;
    if (!self)
        co_return;
    QFuture<std::optional<QList<qint64>>> readingLinks = m_services.modifiers->getProductModifierGroupIds(m_product.id);
    const std::optional<QList<qint64>> linked = co_await readingLinks;
    if (!self)
        co_return;
    m_loading = false;
    if (!linked) {
        // Without the current links a save would wipe them: nothing is offered.
        m_loadFailed = true;
        core::showColoredSnackBar(this, QStringLiteral("Modifier grupları okunamadı"), core::colors::error, core::kLongSnackBarMs);
    } else {
        m_groups = std::move(groups);
        // Ticks come from the stored links, and later toggles change this set, not the database.
        m_selected = QSet<qint64>(linked->begin(), linked->end());
    }
    showState();
}

QCoro::Task<> ModifierAssignmentDialog::saveProductModifierGroups()
{
    QPointer<ModifierAssignmentDialog> self(this);
    // Guards the method itself, because it is public and can be called without the button.
    if (m_loading || m_saving || m_loadFailed)
        co_return;
    // Taken before the first wait, so a box toggled while the permission or the write is pending
    // does not change what is written.
    const QList<qint64> ids = selectedGroupIdsInShownOrder(m_groups, m_selected);
    m_saving = true;
    m_save->setEnabled(false);
    m_cancel->setEnabled(false);
    auto allowing = allowCatalogWrite(m_services.mayWrite, QPointer<QWidget>(this));
    const bool allowed = co_await allowing;
    if (!self)
        co_return;
    bool saved = false;
    // A refusal leaves saved false: nothing is written, the buttons come back and the dialog stays
    // open with its ticks.
    if (allowed) {
        QFuture<bool> saving = m_services.modifiers->replaceProductModifierGroups(m_product.id, ids);
        saved = co_await saving;
        if (!self)
            co_return;
        if (!saved)
            core::showColoredSnackBar(this, kModifierWriteFailed, core::colors::error, core::kLongSnackBarMs);
    }
    m_saving = false;
    m_save->setEnabled(true);
    m_cancel->setEnabled(true);
    // Closing comes last and only after a successful write, so a failed one can be retried from
    // the same dialog.
    if (saved)
        accept();
}

QCoro::Task<bool> showModifierAssignment(QWidget* parent, CatalogEditorServices services, ProductRecord product)
{
    auto waiting = core::openDialogAndWait(new ModifierAssignmentDialog(std::move(services), std::move(product), parent));
    co_return co_await waiting;
}

} // namespace tarvo::catalog::ui
