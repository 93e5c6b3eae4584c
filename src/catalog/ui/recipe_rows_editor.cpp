/*
 * Keeps the ingredient lines of a recipe as two parallel lists, m_rows for the data and m_widgets
 * for the controls, where the same index means the same line. User edits are written to m_rows
 * first and then announced with rowsChanged, so a listener that reads rows() or cost() sees the
 * new state. The lines share one candidate model, which turns product ids into list rows and back.
 * The owner should call setProducts() before setRows(), because new lines take their selection and
 * unit from the products already set.
 */
#include "catalog/ui/recipe_rows_editor.h"

#include "catalog/product_dialog_model.h"
#include "catalog/ui/editor_dialog_parts.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>

namespace tarvo::catalog::ui {

// The positions must be valid indexes into products->products(). With positions {4, 9}, row 0
// shows product 4 of the shared list and row 1 product 9, and m_rows maps their ids back to 0 and
// 1. The changes stay between the reset calls so that attached views never read a half-replaced
// list.
void RecipeProductListModel::setProducts(std::shared_ptr<const RecipeProductIndex> products, QList<int> positions)
{
    beginResetModel();
    m_products = std::move(products);
    m_positions = std::move(positions);
    m_rows.clear();
    m_rows.reserve(m_positions.size());
    for (int row = 0; row < m_positions.size(); ++row)
        m_rows.insert(m_products->products()[m_positions[row]].id, row);
    endResetModel();
}

// A flat list: an entry, given as a valid parent, has no children.
int RecipeProductListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_positions.size()); }

QVariant RecipeProductListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_positions.size())
        return {};
    const ProductRecord& product = m_products->products()[m_positions[index.row()]];
    // The tooltip repeats the name because the drop-down cuts long names short.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return product.name.isEmpty() ? QStringLiteral("—") : product.name;
    if (role == Qt::UserRole)
        return product.id;
    return {};
}

int RecipeProductListModel::rowOfProduct(qint64 id) const { return m_rows.value(id, -1); }

// Returns 0 for a row outside the list, such as the -1 of a box without a selection; callers treat
// 0 as no product.
qint64 RecipeProductListModel::productAt(int row) const
{
    return row >= 0 && row < m_positions.size() ? m_products->products()[m_positions[row]].id : 0;
}

// Only builds the controls. RecipeRowsEditor fills them and connects their signals, so a line
// knows nothing of its own index.
RecipeRowWidget::RecipeRowWidget(RecipeProductListModel* candidates, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("recipeRow"));
    auto* row = core::makeRow(this, 10);
    auto* ingredientColumn = core::makeColumn(4);
    ingredientColumn->addWidget(core::makePlainLabel(QStringLiteral("Malzeme"), 12, 600, core::colors::slateText, this));
    m_ingredient = new QComboBox(this);
    m_ingredient->setAccessibleName(QStringLiteral("Malzeme"));
    // The width comes from the layout, not from measuring every entry of a big catalogue.
    m_ingredient->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_ingredient->setMinimumContentsLength(12);
    auto* view = new QListView(m_ingredient);
    view->setUniformItemSizes(true);
    view->setTextElideMode(Qt::ElideRight);
    m_ingredient->setView(view);
    m_ingredient->setModel(candidates);
    m_ingredient->setPlaceholderText(QStringLiteral("—"));
    m_ingredient->setCurrentIndex(-1);
    ingredientColumn->addWidget(m_ingredient);
    row->addLayout(ingredientColumn, 3);
    auto* quantityColumn = core::makeColumn(4);
    m_caption = core::makePlainLabel(QStringLiteral("Miktar"), 12, 600, core::colors::slateText, this);
    quantityColumn->addWidget(m_caption);
    m_quantity = new QLineEdit(this);
    m_quantity->setAccessibleName(QStringLiteral("Miktar"));
    // A hint for on-screen keyboards, not a validator: other text can still be entered and is
    // stored in the row as typed.
    m_quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_quantity->setMinimumHeight(30);
    quantityColumn->addWidget(m_quantity);
    row->addLayout(quantityColumn, 1);
    m_remove = editorIconButton(QStringLiteral("delete"), QStringLiteral("Satırı kaldır"), core::colors::error, this);
    // Bottom alignment puts the button beside the fields rather than the captions above them.
    row->addWidget(m_remove, 0, Qt::AlignBottom);
}

RecipeRowsEditor::RecipeRowsEditor(QWidget* parent)
    : QWidget(parent)
    , m_candidates(new RecipeProductListModel(this))
{
    setObjectName(QStringLiteral("recipeRowsEditor"));
    auto* column = core::makeColumn(this, 10);
    m_list = core::makeColumn(10);
    column->addLayout(m_list);
    m_add = new core::KitButton(QStringLiteral("Malzeme Ekle"), core::KitButtonStyle::text(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("add")), this);
    auto* addRow = core::makeRow(0);
    addRow->addWidget(m_add);
    addRow->addStretch(1);
    column->addLayout(addRow);
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        // The row must exist before its widget, because appendWidget() reads m_rows at that index.
        m_rows.append(RecipeIngredientRow {});
        appendWidget(int(m_rows.size()) - 1);
        refreshRemoveButtons();
        emit rowsChanged();
    });
}

void RecipeRowsEditor::setProducts(std::shared_ptr<const RecipeProductIndex> products, QList<int> candidatePositions)
{
    // A null argument becomes an empty index, so products() and cost() can always dereference
    // m_products.
    m_products = products ? std::move(products) : std::make_shared<RecipeProductIndex>();
    m_candidates->setProducts(m_products, std::move(candidatePositions));
    // The model reset loses the selection of the boxes, and units may have changed, so each line
    // is set again from its row. No rowsChanged is sent here; the owner has to refresh a cost it
    // shows.
    for (int i = 0; i < m_widgets.size(); ++i)
        refreshRow(i);
}

void RecipeRowsEditor::setRows(QList<RecipeIngredientRow> rows)
{
    // The old lines go once control is back in the event loop: one of them may be sending a signal.
    for (RecipeRowWidget* widget : std::as_const(m_widgets)) {
        // Hidden at once, since deleteLater() would leave the old line visible among the new ones
        // until the event loop runs.
        widget->hide();
        widget->deleteLater();
    }
    // A late signal from an old line now gets -1 from indexOf() and is ignored.
    m_widgets.clear();
    m_rows = std::move(rows);
    for (int i = 0; i < m_rows.size(); ++i)
        appendWidget(i);
    refreshRemoveButtons();
    // Sent once for the whole replacement, even when the new list is empty.
    emit rowsChanged();
}

void RecipeRowsEditor::setEditable(bool editable)
{
    m_add->setEnabled(editable);
    for (RecipeRowWidget* widget : std::as_const(m_widgets)) {
        widget->ingredientBox()->setEnabled(editable);
        widget->quantityField()->setReadOnly(!editable);
    }
    // Remove buttons cannot simply be switched on with the rest, as a single remaining line must
    // keep its button disabled.
    if (editable)
        refreshRemoveButtons();
    else
        for (RecipeRowWidget* widget : std::as_const(m_widgets))
            widget->removeButton()->setEnabled(false);
}

int RecipeRowsEditor::indexOf(const RecipeRowWidget* widget) const
{
    for (int i = 0; i < m_widgets.size(); ++i) {
        if (m_widgets[i] == widget)
            return i;
    }
    return -1;
}

// The index must be that of the next widget, equal to m_widgets.size() on entry, with its row
// already in m_rows. Otherwise the two lists no longer match.
void RecipeRowsEditor::appendWidget(int index)
{
    auto* widget = new RecipeRowWidget(m_candidates, this);
    m_list->addWidget(widget);
    m_widgets.append(widget);
    // Filled before textChanged is connected, so showing stored text does not count as an edit.
    widget->quantityField()->setText(m_rows[index].quantityText);
    refreshRow(index);
    connect(widget->ingredientBox(), &QComboBox::activated, this, [this, widget](int row) {
        const int at = indexOf(widget);
        if (at < 0)
            return;
        const qint64 id = m_candidates->productAt(row);
        // An id of 0 from productAt() clears the ingredient instead of storing an id that names no
        // product.
        m_rows[at].ingredientId = id > 0 ? std::optional<qint64>(id) : std::nullopt;
        refreshRow(at);
        emit rowsChanged();
    });
    connect(widget->quantityField(), &QLineEdit::textChanged, this, [this, widget](const QString& text) {
        const int at = indexOf(widget);
        if (at < 0)
            return;
        m_rows[at].quantityText = text;
        emit rowsChanged();
    });
    connect(widget->removeButton(), &QAbstractButton::clicked, this, [this, widget] {
        const int at = indexOf(widget);
        // The same limit of two lines as in refreshRemoveButtons(), checked again so that the last
        // line stays however the click came about.
        if (at < 0 || m_rows.size() < 2)
            return;
        m_rows.removeAt(at);
        m_widgets.removeAt(at);
        widget->hide();
        // The widget's own button is still sending this click, so it must not be deleted directly.
        widget->deleteLater();
        refreshRemoveButtons();
        emit rowsChanged();
    });
}

void RecipeRowsEditor::refreshRow(int index)
{
    RecipeRowWidget* widget = m_widgets[index];
    const RecipeIngredientRow& row = m_rows[index];
    // An ingredient that is not among the candidates gives -1: the box shows its placeholder, but
    // the row keeps its id, and the caption below still looks up its unit.
    const int listed = row.ingredientId ? m_candidates->rowOfProduct(*row.ingredientId) : -1;
    // setCurrentIndex() does not send activated, so this cannot loop back into the handler that
    // called it.
    if (widget->ingredientBox()->currentIndex() != listed)
        widget->ingredientBox()->setCurrentIndex(listed);
    QString caption = QStringLiteral("Miktar");
    if (row.ingredientId) {
        const ProductRecord* ingredient = m_products->find(*row.ingredientId);
        caption += QStringLiteral(" (") + unitWord(ingredient ? ingredient->unitType : QString()) + QLatin1Char(')');
    }
    widget->quantityCaption()->setText(caption);
}

// Needed after each change in the number of lines: going from one to two also enables the button
// of the first.
void RecipeRowsEditor::refreshRemoveButtons()
{
    for (RecipeRowWidget* widget : std::as_const(m_widgets))
        widget->removeButton()->setEnabled(m_rows.size() >= 2);
}

// QString::number() ignores the locale: 1234.5 becomes "1234.50 ₺", with a point and no thousands
// separator.
QString recipeCostText(double cost) { return QString::number(cost, 'f', 2) + QStringLiteral(" ₺"); }

} // namespace tarvo::catalog::ui
