#pragma once

#include "catalog/product_record.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace tarvo::catalog {

// The size/colour variants block of the product form. It edits its own rows and hands the whole list
// over after every change; it stores and checks nothing itself.
class VariantsEditor : public QWidget {
    Q_OBJECT
public:
    static const QStringList& sizes();
    static const QStringList& colours();

    explicit VariantsEditor(const QList<ProductVariant>& variants, QWidget* parent = nullptr);

    QList<ProductVariant> variants() const; // the rows as they would be handed over
    int rowCount() const { return int(m_rows.size()); }
    QWidget* rowCard(int row) const; // its fields are named variantSize, variantColour, variantBarcode,
                                     // variantStock, variantPrice and its button variantDelete
    QLabel* emptyLine() const { return m_empty; }

signals:
    void variantsEdited(QList<ProductVariant> variants);

private:
    struct EditRow {
        qint64 id = 0;
        QString size;
        QString colour;
        QString barcode;
        qint64 stock = 0;
        std::optional<double> priceOverride;
        bool active = true;
        QWidget* card = nullptr;
    };

    void addRow(EditRow row);
    void removeRow(QWidget* card);
    EditRow* rowOf(QWidget* card);
    void changed();

    QList<EditRow> m_rows;
    QVBoxLayout* m_list = nullptr;
    QLabel* m_empty = nullptr;
};

} // namespace tarvo::catalog
