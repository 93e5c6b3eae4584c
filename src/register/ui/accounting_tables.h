#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStyledItemDelegate>
#include <QVariantMap>

#include <functional>

namespace tarvo::cashregister::ui {

// Today's journal rows of the accounting screen: "Tarih", "Başlık", "Kategori", "Tip",
// "Kasa/Banka", "Tutar", "İşlem". The last column offers "Sil" for the rows that may go.
class AccountingEntriesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kActionColumn = 6;
    enum Role { deletableRole = Qt::UserRole + 1 };

    using QAbstractTableModel::QAbstractTableModel;
    // mayDelete: the user's right; a row is offered for deletion only with it and when it is a manual
    // or review row.
    void setRows(QList<QVariantMap> rows, bool mayDelete);
    const QVariantMap& rowAt(int row) const { return m_rows.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<QVariantMap> m_rows;
    QList<bool> m_deletable;
};

// The day-end history: "Tarih", "Sistem Nakit", "Sayılan Nakit", "Sistem POS", "POS Z Raporu",
// "Fark", "Not".
class DayEndHistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(QList<QVariantMap> rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<QVariantMap> m_rows;
};

// Paints the red delete icon in the action cells that offer it and runs onDelete(row) for a click
// on it.
class DeleteCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    DeleteCellDelegate(std::function<void(int row)> onDelete, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

private:
    std::function<void(int row)> m_onDelete;
};

} // namespace tarvo::cashregister::ui
