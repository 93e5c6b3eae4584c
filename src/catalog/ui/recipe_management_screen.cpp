/*
 * Drives the page on which a main product is picked and its recipe is loaded, edited, saved or
 * deleted. The constructor builds the widgets and starts the first load. From then on, changes of
 * state go through refresh(), which derives what is visible and enabled from m_chosen, m_loading,
 * m_saving and m_everLoaded. The work runs in coroutines, so members may be touched after a
 * co_await only once the QPointer shows that the page still exists. A load replaces the shared
 * product index first, then the candidates, then the rows. A finished save or delete loads the
 * recipe again.
 */
#include "catalog/ui/recipe_management_screen.h"

#include "catalog/product_store.h"
#include "catalog/recipe_store.h"
#include "catalog/ui/card_list_pages.h"
#include "catalog/ui/editor_dialog_parts.h"
#include "catalog/ui/recipe_editor_dialog.h"
#include "catalog/ui/recipe_rows_editor.h"
#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"

#include <QComboBox>
#include <QCoroFuture>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>

namespace tarvo::catalog::ui {

namespace {

core::DecoratedBox* recipeCard(QWidget* parent)
{
    auto* card = new core::DecoratedBox(core::cardDecoration(), parent);
    card->setContentsMargins(18, 16, 18, 16);
    return card;
}

} // namespace

// The model is created before the body because the combo box is attached to it there. Products
// arrive only with the first load, so until then m_products is the empty index from the header and
// refresh() can dereference it.
RecipeManagementScreen::RecipeManagementScreen(CatalogEditorServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_mainModel(new RecipeProductListModel(this))
{
    setObjectName(QStringLiteral("recipeManagementScreen"));
    auto* column = core::makeColumn(this);
    auto* bar = new core::DecoratedBox(core::BoxDecoration { core::colors::primaryBlue, 0, std::nullopt, 0, {} }, this);
    auto* barRow = core::makeRow(bar);
    barRow->setContentsMargins(20, 14, 20, 14);
    barRow->addWidget(core::makePlainLabel(QStringLiteral("Reçete Yönetimi"), 20, 600, Qt::white, bar));
    column->addWidget(bar);

    // refresh() selects the pages by number, so the order of adding matters: 0 is the spinner, 1
    // the scrolling page.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(centredSpinner(m_stack));
    auto* scroll = new QScrollArea(m_stack);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Made without a parent because scroll->setWidget() takes ownership of it further down.
    auto* page = new QWidget;
    auto* pageColumn = core::makeColumn(page, 14);
    pageColumn->setContentsMargins(20, 20, 20, 20);

    auto* mainCard = recipeCard(page);
    auto* mainColumn = core::makeColumn(mainCard, 6);
    mainColumn->addWidget(core::makePlainLabel(QStringLiteral("Ana Ürün"), 17, 700, core::colors::headingInk, mainCard));
    mainColumn->addWidget(core::makePlainLabel(QStringLiteral("Satışta malzemelerden stok düşülecek ürün"), 13, 400,
        core::colors::slateText, mainCard));
    m_mainBox = new QComboBox(mainCard);
    m_mainBox->setAccessibleName(QStringLiteral("Ana Ürün"));
    // The width is fixed at about 20 characters, so a long product name neither widens the page
    // nor makes the box measure the whole catalogue.
    m_mainBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_mainBox->setMinimumContentsLength(20);
    auto* view = new QListView(m_mainBox);
    // With uniform sizes the view need not measure each entry, which keeps a long list quick to
    // open.
    view->setUniformItemSizes(true);
    view->setTextElideMode(Qt::ElideRight);
    m_mainBox->setView(view);
    m_mainBox->setModel(m_mainModel);
    m_mainBox->setPlaceholderText(QStringLiteral("Ürün seçin"));
    m_mainBox->setCurrentIndex(-1);
    mainColumn->addWidget(m_mainBox);
    pageColumn->addWidget(mainCard);

    m_recipeSpinner = new core::BusySpinner(28, 3, core::colors::primaryBlue, page);
    pageColumn->addWidget(m_recipeSpinner, 0, Qt::AlignHCenter);

    m_recipeArea = new QWidget(page);
    auto* area = core::makeColumn(m_recipeArea, 12);
    area->addWidget(core::makePlainLabel(QStringLiteral("Malzemeler"), 17, 700, core::colors::headingInk, m_recipeArea));
    area->addWidget(editorText(QStringLiteral("Reçete miktarı, malzemenin birimiyle aynıdır (Gr ise gram, Kg ise kilogram). "
                                              "Hammadde alış fiyatını paket toplamı olarak girdiyseniz ürün kartında "
                                              "\"Paket toplam alış\" seçeneğini kullanın."),
        13, core::colors::slateText, m_recipeArea));
    // Empty for now: the text depends on the loaded candidates and is filled in by refresh().
    m_hint = editorText({}, 13, core::colors::primaryBlue, m_recipeArea);
    m_hint->setObjectName(QStringLiteral("recipeCandidatesHint"));
    area->addWidget(m_hint);
    auto* rowsCard = recipeCard(m_recipeArea);
    m_rows = new RecipeRowsEditor(rowsCard);
    core::makeColumn(rowsCard)->addWidget(m_rows);
    area->addWidget(rowsCard);
    auto* costBox = new core::DecoratedBox(core::BoxDecoration { core::colors::lightBlue, 12, std::nullopt, 0, {} }, m_recipeArea);
    auto* costRow = core::makeRow(costBox, 10);
    costRow->setContentsMargins(16, 12, 16, 12);
    costRow->addWidget(core::makePlainLabel(QStringLiteral("Birim Maliyet (BOM)"), 14, 600, core::colors::darkInk, costBox), 1);
    m_cost = core::makePlainLabel({}, 18, 700, core::colors::primaryBlue, costBox);
    m_cost->setObjectName(QStringLiteral("recipeBomCost"));
    costRow->addWidget(m_cost);
    area->addWidget(costBox);
    auto* actions = core::makeRow(10);
    actions->addStretch(1);
    m_delete = new core::KitButton(QStringLiteral("Reçeteyi Sil"), core::KitButtonStyle::outlined(core::colors::error, core::colors::error),
        core::KitIcon::named(QStringLiteral("delete")), m_recipeArea);
    m_save = new core::KitButton(QStringLiteral("Kaydet"), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("save")), m_recipeArea);
    // A child of the save button, kept hidden until a save makes it the button's content.
    m_saveSpinner = new core::BusySpinner(18, 2, Qt::white, m_save);
    m_saveSpinner->hide();
    actions->addWidget(m_delete);
    actions->addWidget(m_save);
    area->addLayout(actions);
    pageColumn->addWidget(m_recipeArea);
    pageColumn->addStretch(1);
    scroll->setWidget(page);
    m_stack->addWidget(scroll);
    column->addWidget(m_stack, 1);

    // activated comes only from the user's choice, not from setCurrentIndex(), so putting the
    // selection back after a load does not start another one. productAt() gives 0 for a row that
    // is not listed, hence the test.
    connect(m_mainBox, &QComboBox::activated, this, [this](int row) {
        const qint64 id = m_mainModel->productAt(row);
        if (id > 0)
            chooseMainProduct(id);
    });
    connect(m_rows, &RecipeRowsEditor::rowsChanged, this, [this] { refreshCost(); });
    connect(m_save, &QAbstractButton::clicked, this, [this] { saveRecipeFromScreen(); });
    connect(m_delete, &QAbstractButton::clicked, this, [this] { deleteRecipeFromScreen(); });
    // Must come after all widgets exist, since refresh() touches nearly all of them.
    refresh();
    loadInitial();
}

// The destructor body runs before the members are destroyed, so the hooks are closed while the
// rest of the page is still whole.
RecipeManagementScreen::~RecipeManagementScreen() { m_hooks.close(); }

// Takes a non-null index, which is dereferenced at once. Call it before handing m_products to the
// rows editor, so that both work on the same products.
void RecipeManagementScreen::setProducts(std::shared_ptr<const RecipeProductIndex> products)
{
    m_products = std::move(products);
    m_mainModel->setProducts(m_products, recipeMainProductPositions(*m_products));
    // Row numbers belong to one list only, so the chosen id is looked up again in the new one. A
    // product that is no longer listed gives -1 and the box shows its placeholder.
    m_mainBox->setCurrentIndex(m_chosen ? m_mainModel->rowOfProduct(*m_chosen) : -1);
}

void RecipeManagementScreen::refresh()
{
    // The full-page spinner is for the first load only. Later loads keep the page in place and
    // show the small spinner instead of the recipe area.
    m_stack->setCurrentIndex(m_loading && !m_everLoaded ? 0 : 1);
    // With no product chosen, both the small spinner and the recipe area stay hidden; with one
    // chosen, exactly one of them shows.
    m_recipeSpinner->setVisible(m_chosen && m_loading);
    m_recipeArea->setVisible(m_chosen && !m_loading);
    m_mainBox->setEnabled(!m_saving);
    m_rows->setEditable(!m_saving);
    m_save->setEnabled(!m_saving);
    m_delete->setEnabled(!m_saving);
    // Only the first candidate is looked at, and it decides the text for the whole list. With no
    // candidates productAt(0) returns 0, and a null result from find() leads to the second text.
    const ProductRecord* first = m_products->find(m_rows->candidates()->productAt(0));
    m_hint->setText(first && first->rawMaterial ? QStringLiteral("Hammadde olarak işaretlenmiş ürünler listeleniyor.")
                                                : QStringLiteral("Hammadde işaretli ürün yok; tüm ürünler gösteriliyor."));
    refreshCost();
}

void RecipeManagementScreen::refreshCost()
{
    m_cost->setText(recipeCostText(m_rows->cost()));
    // Follows the rows on show, including what is being typed, so the button can appear or vanish
    // with each edit.
    m_delete->setVisible(hasValidRecipeRow(m_rows->rows()));
}

void RecipeManagementScreen::say(const QString& text, const QColor& color)
{
    core::showColoredSnackBar(this, text, color, core::kLongSnackBarMs);
}

QCoro::Task<> RecipeManagementScreen::loadInitial()
{
    QPointer<RecipeManagementScreen> self(this);
    // Each load takes the next number and compares it after waiting. If this load took 1 and a
    // choice then took 2, 1 != 2 makes this one stop, leaving m_loading for the newer load to
    // clear.
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    refresh();
    QFuture<QList<ProductRecord>> reading = m_services.products->getAllProducts();
    QList<ProductRecord> all = co_await reading;
    if (!self || generation != m_loadGeneration)
        co_return; // a product was chosen meanwhile: its load brings the lists
    setProducts(std::make_shared<const RecipeProductIndex>(std::move(all)));
    // 0 stands for no main product chosen yet.
    m_rows->setProducts(m_products, recipeIngredientPositions(*m_products, m_chosen.value_or(0)));
    m_loading = false;
    m_everLoaded = true;
    refresh();
}

QCoro::Task<> RecipeManagementScreen::chooseMainProduct(qint64 productId)
{
    // Set before the load starts, because loadRecipeForProduct() drops its answer when m_chosen is
    // not the product it was called for.
    m_chosen = productId;
    m_mainBox->setCurrentIndex(m_mainModel->rowOfProduct(productId));
    auto loading = loadRecipeForProduct(productId);
    co_await loading;
}

QCoro::Task<> RecipeManagementScreen::loadRecipeForProduct(qint64 productId)
{
    QPointer<RecipeManagementScreen> self(this);
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    refresh();
    QFuture<QList<ProductRecord>> readingProducts = m_services.products->getAllProducts();
    QList<ProductRecord> all = co_await readingProducts;
    // Only the page's existence matters here. Whether a newer load has taken over is checked once,
    // after the second read and before anything is shown.
    if (!self)
        co_return;
    QFuture<QList<RecipeItemWithCost>> readingItems = m_services.recipes->getProductRecipeItems(productId);
    const QList<RecipeItemWithCost> items = co_await readingItems;
    // Only the answer for the product chosen now, and only the latest one: an older, slower load must
    // not put another product's rows under this one.
    if (!self || generation != m_loadGeneration || m_chosen != productId)
        co_return;
    // The order matters: setRows() looks up each ingredient's list row and unit in the products
    // and candidates set just before, and its rowsChanged signal computes the cost from them.
    setProducts(std::make_shared<const RecipeProductIndex>(std::move(all)));
    m_rows->setProducts(m_products, recipeIngredientPositions(*m_products, productId));
    m_rows->setRows(recipeRowsFromItems(items));
    m_loading = false;
    m_everLoaded = true;
    refresh();
}

QCoro::Task<> RecipeManagementScreen::saveRecipeFromScreen()
{
    QPointer<RecipeManagementScreen> self(this);
    if (m_saving)
        co_return;
    if (!m_chosen) {
        say(kChooseProduct, core::colors::warning);
        co_return;
    }
    if (m_loading)
        co_return; // the rows on show are not this product's yet
    // Kept in a local because m_chosen may name another product by the time the write has
    // finished.
    const qint64 productId = *m_chosen;
    const QList<RecipeIngredientRow> rows = m_rows->rows();
    const QList<QVariantMap> items = recipeSaveItems(rows);
    if (items.isEmpty()) {
        say(kRecipeNeedsIngredient, core::colors::warning);
        co_return;
    }
    if (const std::optional<QString> duplicate = duplicateRecipeIngredient(rows, *m_products)) {
        say(kRecipeDuplicatePrefix + *duplicate, core::colors::warning);
        co_return;
    }
    // Cost and name are taken before the first wait. A load may replace m_products meanwhile,
    // which could leave the product pointer dangling, so the name is copied; an unknown product
    // gives an empty one.
    const double cost = recipeBomCost(rows, *m_products);
    const ProductRecord* product = m_products->find(productId);
    const QString name = product ? product->name : QString();
    // Set before the permission is awaited, so a second click during that wait returns at the top.
    m_saving = true;
    m_save->setContentWidget(m_saveSpinner);
    refresh();
    auto allowing = allowCatalogWrite(m_services.mayWrite, QPointer<QWidget>(this));
    const bool allowed = co_await allowing;
    if (!self)
        co_return;
    bool saved = false;
    if (allowed) {
        QFuture<bool> saving = m_services.recipes->saveRecipe(items, name, productId);
        saved = co_await saving;
        if (!self)
            co_return;
    }
    // The busy state is undone before the outcome is looked at, so a refusal, a failure and a
    // success all leave the page usable again.
    m_saving = false;
    m_save->setContentWidget(nullptr);
    m_saveSpinner->hide();
    refresh();
    // Nothing was written in this case, and no message is added here.
    if (!allowed)
        co_return;
    if (!saved) {
        say(kRecipeSaveFailed, core::colors::error);
        co_return;
    }
    say(QStringLiteral("Reçete kaydedildi; alış fiyatı ") + QString::number(cost, 'f', 2) + QStringLiteral(" ₺ olarak güncellendi"),
        core::colors::success);
    // Reading again brings the products as stored after the save. It is skipped when another
    // product has been chosen in the meantime, so that its rows are not replaced.
    if (m_chosen == productId) {
        auto reloading = loadRecipeForProduct(productId);
        co_await reloading;
    }
}

QCoro::Task<> RecipeManagementScreen::deleteRecipeFromScreen()
{
    QPointer<RecipeManagementScreen> self(this);
    // Returns without a message: while a load runs, the rows on show may still belong to the
    // previous product.
    if (!m_chosen || m_saving || m_loading)
        co_return;
    const qint64 productId = *m_chosen;
    auto asking = confirmRecipeDelete(this);
    const bool confirmed = co_await asking;
    // The page may have been closed while the question was open, so self is tested as well as the
    // answer.
    if (!confirmed || !self)
        co_return;
    auto allowing = allowCatalogWrite(m_services.mayWrite, QPointer<QWidget>(this));
    const bool allowed = co_await allowing;
    if (!allowed || !self)
        co_return;
    m_saving = true;
    refresh();
    QFuture<RecipeDeletion> deleting = m_services.recipes->deleteRecipe(productId);
    const RecipeDeletion deletion = co_await deleting;
    if (!self)
        co_return;
    m_saving = false;
    refresh();
    // Only this value counts as a failure; any other result is reported as deleted and followed by
    // a reload.
    if (deletion == RecipeDeletion::failed) {
        say(kRecipeDeleteFailed, core::colors::error);
        co_return;
    }
    say(QStringLiteral("Reçete silindi"), core::colors::warning);
    if (m_chosen == productId) {
        auto reloading = loadRecipeForProduct(productId);
        co_await reloading;
    }
}

// Returns at once, since open() does not block. Closing the window deletes it together with the
// screen inside, and coroutines still waiting then find their QPointer null.
void openRecipeManagementPage(const CatalogEditorServices& services, QWidget* parent)
{
    auto* window = new QDialog(parent);
    window->setObjectName(QStringLiteral("recipeManagementWindow"));
    window->setWindowTitle(QStringLiteral("Reçete Yönetimi"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Never larger than 920 by 700: a host size of 1280 by 640 gives 920 by 640.
    window->resize(core::hostWindowSize(parent).boundedTo(QSize(920, 700)));
    auto* layout = core::makeColumn(window);
    layout->addWidget(new RecipeManagementScreen(services, window));
    window->open();
}

} // namespace tarvo::catalog::ui
