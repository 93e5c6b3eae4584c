#pragma once

#include "catalog/recipe_editing.h"

#include <QAbstractListModel>
#include <QList>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace tarvo::core {
class KitButton;
}

namespace tarvo::catalog::ui {

// A list of products for drop-downs: some positions of one shared product list, by name ("—" for a
// product without one), the id under Qt::UserRole. Every row of an editor shares one model, so a big
// catalogue is listed once.
class RecipeProductListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setProducts(std::shared_ptr<const RecipeProductIndex> products, QList<int> positions);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    int rowOfProduct(qint64 id) const; // -1 when not listed
    qint64 productAt(int row) const;

private:
    std::shared_ptr<const RecipeProductIndex> m_products;
    QList<int> m_positions;
    QHash<qint64, int> m_rows;
};

// One ingredient line: "Malzeme", the quantity in the ingredient's unit and "Satırı kaldır".
class RecipeRowWidget : public QWidget {
    Q_OBJECT
public:
    RecipeRowWidget(RecipeProductListModel* candidates, QWidget* parent = nullptr);
    QComboBox* ingredientBox() const { return m_ingredient; }
    QLabel* quantityCaption() const { return m_caption; }
    QLineEdit* quantityField() const { return m_quantity; }
    QToolButton* removeButton() const { return m_remove; }

private:
    QComboBox* m_ingredient;
    QLabel* m_caption;
    QLineEdit* m_quantity;
    QToolButton* m_remove;
};

// The ingredient lines of a recipe with "Malzeme Ekle"; tells of every change so the owner can show
// the cost as the user types.
class RecipeRowsEditor : public QWidget {
    Q_OBJECT
public:
    explicit RecipeRowsEditor(QWidget* parent = nullptr);

    // The products of the load and the positions offered as ingredients.
    void setProducts(std::shared_ptr<const RecipeProductIndex> products, QList<int> candidatePositions);
    void setRows(QList<RecipeIngredientRow> rows);
    const QList<RecipeIngredientRow>& rows() const { return m_rows; }
    const RecipeProductIndex& products() const { return *m_products; }
    double cost() const { return recipeBomCost(m_rows, *m_products); }

    const QList<RecipeRowWidget*>& rowWidgets() const { return m_widgets; }
    core::KitButton* addButton() const { return m_add; }
    RecipeProductListModel* candidates() const { return m_candidates; }
    void setEditable(bool editable);

signals:
    void rowsChanged();

private:
    void appendWidget(int index);
    void refreshRow(int index);
    void refreshRemoveButtons();
    int indexOf(const RecipeRowWidget* widget) const;

    std::shared_ptr<const RecipeProductIndex> m_products = std::make_shared<RecipeProductIndex>();
    RecipeProductListModel* m_candidates;
    QList<RecipeIngredientRow> m_rows;
    QList<RecipeRowWidget*> m_widgets;
    QVBoxLayout* m_list;
    core::KitButton* m_add;
};

// "Birim maliyet: 12.50 ₺" and the like: the cost with two decimals and the lira sign.
QString recipeCostText(double cost);

} // namespace tarvo::catalog::ui
