/*
 * Edits the recipe of one product in a dialog: its ingredient rows with their unit cost, and
 * buttons to save or delete it. The constructor shows a spinner and starts loading; once products
 * and recipe items have arrived, the rows are filled and the buttons open up. Saving and deleting
 * both lock the dialog, ask for the right to write, call the recipe store and close the dialog on
 * success, or unlock it and stay open. Two flags, loading and saving, decide what is visible and
 * enabled, and refresh() applies them.
 */
#include "catalog/ui/recipe_editor_dialog.h"

#include "catalog/product_store.h"
#include "catalog/recipe_editing.h"
#include "catalog/recipe_store.h"
#include "catalog/ui/card_list_pages.h"
#include "catalog/ui/editor_dialog_parts.h"
#include "catalog/ui/product_list_dialogs.h"
#include "catalog/ui/recipe_rows_editor.h"
#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"

#include <QCoroFuture>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>

namespace tarvo::catalog::ui {

RecipeEditorDialog::RecipeEditorDialog(CatalogEditorServices services, ProductRecord product, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_product(std::move(product))
{
    setObjectName(QStringLiteral("recipeEditorDialog"));
    auto* column = editorDialogFrame(this,
        QStringLiteral("Reçete: ") + (m_product.name.isEmpty() ? QStringLiteral("Ürün") : m_product.name), 520);
    // Moves the heading that the frame made into a row with an icon. It leaves the column first,
    // because the new row takes its place at the top.
    if (auto* heading = findChild<QLabel*>(QStringLiteral("dialogHeading"))) {
        auto* titleRow = core::makeRow(10);
        column->removeWidget(heading);
        titleRow->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("restaurant_menu")), 22, core::colors::primaryBlue, this));
        titleRow->addWidget(heading, 1);
        column->insertLayout(0, titleRow);
    }
    m_body = new QStackedWidget(this);
    QWidget* spinner = centredSpinner(m_body);
    spinner->setFixedHeight(120);
    auto* content = new QWidget;
    auto* contentColumn = core::makeColumn(content, 12);
    contentColumn->addWidget(editorText(QStringLiteral("Satışta bu ürünün stoğu yerine malzemelerden düşüm yapılır."), 13,
        core::colors::slateText, content));
    m_rows = new RecipeRowsEditor(content);
    contentColumn->addWidget(m_rows);
    auto* costBox = new core::DecoratedBox(core::BoxDecoration { core::colors::lightBlue, 10, std::nullopt, 0, {} }, content);
    auto* costRow = core::makeRow(costBox);
    costRow->setContentsMargins(14, 10, 14, 10);
    m_cost = core::makePlainLabel({}, 15, 700, core::colors::headingInk, costBox);
    m_cost->setObjectName(QStringLiteral("recipeCost"));
    costRow->addWidget(m_cost);
    contentColumn->addWidget(costBox);
    contentColumn->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    // The order matters: refresh() picks page 0, the spinner, while loading and page 1, the
    // content, afterwards.
    m_body->addWidget(spinner);
    m_body->addWidget(scroll);
    column->addWidget(new core::DialogSizeBox(m_body, 520, 460, this), 1);

    auto* buttons = editorButtonRow(column);
    m_cancel = editorTextButton(QStringLiteral("İptal"), this);
    m_delete = new core::KitButton(QStringLiteral("Reçeteyi Sil"), core::KitButtonStyle::text(core::colors::error), {}, this);
    m_save = editorFilledButton(QStringLiteral("Kaydet"), core::colors::primaryBlue, this);
    m_saveSpinner = new core::BusySpinner(18, 2, Qt::white, m_save);
    m_saveSpinner->hide();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_save);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QAbstractButton::clicked, this, [this] { deleteRecipeFromDialog(); });
    connect(m_save, &QAbstractButton::clicked, this, [this] { saveRecipeFromDialog(); });
    // A change in the rows affects only the cost text, so the rest of refresh() isn't needed here.
    connect(m_rows, &RecipeRowsEditor::rowsChanged, this, [this] {
        m_cost->setText(QStringLiteral("Birim maliyet: ") + recipeCostText(m_rows->cost()));
    });
    refresh();
    // The coroutine starts running at once and goes straight on past a future that is already
    // finished, so it must come after all widgets are built.
    loadRecipeEditor();
}

RecipeEditorDialog::~RecipeEditorDialog() { m_hooks.close(); }

// Sets every state from the two flags, so call it after changing either. The delete button appears
// once loading is over, whether or not any rows came back.
void RecipeEditorDialog::refresh()
{
    m_body->setCurrentIndex(m_loading ? 0 : 1);
    m_cost->setText(QStringLiteral("Birim maliyet: ") + recipeCostText(m_rows->cost()));
    m_delete->setVisible(!m_loading);
    m_delete->setEnabled(!m_saving);
    m_cancel->setEnabled(!m_saving);
    m_save->setEnabled(!m_loading && !m_saving);
    m_rows->setEditable(!m_saving);
}

// Besides swapping the caption for the spinner, this locks the rows and all three buttons through
// refresh(), which therefore has to run after m_saving is set.
void RecipeEditorDialog::setSaving(bool saving)
{
    m_saving = saving;
    if (saving) {
        m_save->setContentWidget(m_saveSpinner);
    } else {
        m_save->setContentWidget(nullptr);
        m_saveSpinner->hide();
    }
    refresh();
}

void RecipeEditorDialog::say(const QString& text, const QColor& color)
{
    core::showColoredSnackBar(this, text, color, core::kLongSnackBarMs);
}

// Reads the products, then the recipe items, and fills the editor only when it has both. The
// dialog can be closed during either wait, hence the test after each.
QCoro::Task<> RecipeEditorDialog::loadRecipeEditor()
{
    QPointer<RecipeEditorDialog> self(this);
    const qint64 productId = m_product.id;
    QFuture<QList<ProductRecord>> readingProducts = m_services.products->getAllProducts();
    QList<ProductRecord> all = co_await readingProducts;
    if (!self)
        co_return;
    QFuture<QList<RecipeItemWithCost>> readingItems = m_services.recipes->getProductRecipeItems(productId);
    const QList<RecipeItemWithCost> items = co_await readingItems;
    if (!self)
        co_return;
    // The index takes over the product list and is shared with the rows editor, from which the
    // duplicate check in saveRecipeFromDialog() gets it back.
    auto products = std::make_shared<const RecipeProductIndex>(std::move(all));
    m_rows->setProducts(products, recipeIngredientPositions(*products, productId));
    m_rows->setRows(recipeRowsFromItems(items));
    m_loading = false;
    // Opens the content page and also computes the cost for the rows just set.
    refresh();
}

// The content is checked before the dialog is locked, so those early returns have nothing to undo.
// Later exits must call setSaving(false) unless the dialog is gone.
QCoro::Task<> RecipeEditorDialog::saveRecipeFromDialog()
{
    QPointer<RecipeEditorDialog> self(this);
    if (m_loading || m_saving)
        co_return;
    const QList<RecipeIngredientRow> rows = m_rows->rows();
    // Built before the first wait; the rows can't be edited while saving, so what is stored is
    // what the user sees.
    const QList<QVariantMap> items = recipeSaveItems(rows);
    if (items.isEmpty()) {
        say(kRecipeNeedsIngredient, core::colors::warning);
        co_return;
    }
    if (const std::optional<QString> duplicate = duplicateRecipeIngredient(rows, m_rows->products())) {
        say(kRecipeDuplicatePrefix + *duplicate, core::colors::warning);
        co_return;
    }
    setSaving(true);
    auto allowing = allowCatalogWrite(m_services.mayWrite, QPointer<QWidget>(this));
    const bool allowed = co_await allowing;
    if (!self)
        co_return;
    // Without the right the dialog stays open with its rows intact.
    if (!allowed) {
        setSaving(false);
        co_return;
    }
    QFuture<bool> saving = m_services.recipes->saveRecipe(items, m_product.name, m_product.id);
    const bool saved = co_await saving;
    if (!self)
        co_return;
    // Unlocks before accept(), so nothing touches the dialog after it has closed.
    setSaving(false);
    if (saved)
        accept();
    else
        say(kRecipeSaveFailed, core::colors::error);
}

// The question comes before the lock, so answering no leaves the dialog just as it was. The right
// to write is asked for only after a yes.
QCoro::Task<> RecipeEditorDialog::deleteRecipeFromDialog()
{
    QPointer<RecipeEditorDialog> self(this);
    if (m_loading || m_saving)
        co_return;
    auto asking = confirmRecipeDelete(this);
    const bool confirmed = co_await asking;
    // The dialog may have gone while the question was open, so both are tested before any member
    // is used.
    if (!confirmed || !self)
        co_return;
    setSaving(true);
    auto allowing = allowCatalogWrite(m_services.mayWrite, QPointer<QWidget>(this));
    const bool allowed = co_await allowing;
    if (!self)
        co_return;
    if (!allowed) {
        setSaving(false);
        co_return;
    }
    QFuture<RecipeDeletion> deleting = m_services.recipes->deleteRecipe(m_product.id);
    const RecipeDeletion deletion = co_await deleting;
    if (!self)
        co_return;
    setSaving(false);
    // Only an outright failure keeps the dialog open; any other result closes it the way a save
    // does.
    if (deletion == RecipeDeletion::failed)
        say(kRecipeDeleteFailed, core::colors::error);
    else
        accept();
}

// Services and product are taken by value and moved into the dialog, so the caller's own objects
// needn't last through the wait.
QCoro::Task<bool> showRecipeEditor(QWidget* parent, CatalogEditorServices services, ProductRecord product)
{
    auto waiting = core::openDialogAndWait(new RecipeEditorDialog(std::move(services), std::move(product), parent));
    co_return co_await waiting;
}

// The text names the effect on stock: sales then reduce the product itself instead of its
// ingredients.
QCoro::Task<bool> confirmRecipeDelete(QWidget* parent)
{
    auto asking = confirmProductQuestion(parent, QStringLiteral("Reçeteyi Sil"),
        QStringLiteral("Bu ürünün reçetesi silinecek. Satışlarda doğrudan ürün stoğu kullanılır."));
    co_return co_await asking;
}

} // namespace tarvo::catalog::ui
