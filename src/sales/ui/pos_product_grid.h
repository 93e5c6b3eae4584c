#pragma once

#include "sales/pos_product.h"

#include <QAbstractListModel>
#include <QList>
#include <QStackedWidget>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class QListView;

namespace tarvo::core {
class BusySpinner;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::sales::ui {

// The products the grid shows, in their order.
class PosProductGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ProductIdRole = Qt::UserRole + 1, PriceRole, CategoryRole, ImagePathRole, RestaurantRole };

    using QAbstractListModel::QAbstractListModel;

    void setProducts(QList<PosProduct> products);
    // The next page of the same list, appended below what is shown.
    void appendProducts(const QList<PosProduct>& products);
    const QList<PosProduct>& products() const { return m_products; }
    // The list comes a page at a time: more() says whether another page exists, fetch() asks for it
    // (it arrives later through appendProducts). Both may be empty: one page only.
    void setMoreSource(std::function<bool()> more, std::function<void()> fetch);
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    const PosProduct& productAt(int row) const { return m_products.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<PosProduct> m_products;
    std::function<bool()> m_more;
    std::function<void()> m_fetch;
};

// A product card: picture (or the category's symbol), restaurant badge, name on two lines and the
// price chip. Painted, so a grid of thousands costs only the visible cards.
class PosProductCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The picture file of a stored image path, none when it is missing or outside the data folder.
    using ImageResolver = std::function<std::optional<QString>(const QString& storedPath)>;

    explicit PosProductCardDelegate(ImageResolver images = {}, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Every card fills its grid cell.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setCellSize(QSize size) { m_cell = size; }

private:
    ImageResolver m_images;
    QSize m_cell { 180, 220 };
};

// The catalogue grid with its states: a spinner while the catalogue loads, a grey notice when there is
// nothing to show, else the cards (at most 220 wide, 16 apart, width to height 0.88).
class PosProductGrid : public QStackedWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTileWidth = 220;
    // A view too short for two rows of full tiles takes narrower ones, down to this width.
    static constexpr int kMinTileWidth = 104;
    static constexpr int kRowsInView = 2;
    static constexpr int kSpacing = 16;
    static constexpr double kAspect = 0.88;

    explicit PosProductGrid(PosProductCardDelegate::ImageResolver images = {}, QWidget* parent = nullptr);

    // Loading wins over everything; an empty notice shows the text instead of the cards.
    void showLoading();
    void showNotice(const QString& text);
    void showProducts(QList<PosProduct> products);
    void appendProducts(const QList<PosProduct>& products);

    bool isLoading() const;
    // The notice shown, empty while the cards or the spinner are shown.
    QString noticeText() const;
    PosProductGridModel* model() const { return m_model; }
    QListView* view() const { return m_view; }
    QSize tileSize() const { return m_tileSize; }

signals:
    void productTapped(const tarvo::sales::PosProduct& product);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateTileSize();

    core::BusySpinner* m_spinner;
    core::KitLabel* m_notice;
    QListView* m_view;
    PosProductGridModel* m_model;
    PosProductCardDelegate* m_delegate;
    QSize m_tileSize;
};

} // namespace tarvo::sales::ui
