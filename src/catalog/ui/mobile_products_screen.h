/*
 * Declares the phone's product page and the model that feeds its list view. The screen keeps the
 * loaded product list, the search text and the loading, lock and error state, and the model gets a
 * shared pointer to a list together with the positions to show. Reading, the product forms and the
 * search sheet are coroutines, so the screen's state can change between their steps.
 */
#pragma once

#include "catalog/phone_product_list.h"
#include "catalog/ui/phone_catalog_services.h"
#include "core/ui/mobile_page_stack.h"
#include "core/ui/report_blocks.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QVariantMap>

#include <memory>
#include <optional>

class QListView;
class QStackedWidget;
class QVBoxLayout;

namespace tarvo::core {
class HeaderActionButton;
class MobilePageScaffold;
} // namespace tarvo::core

namespace tarvo::catalog::ui {

// The shown products of the phone list, painted by its delegate.
class MobileProductsModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Qt::UserRole is 256, so these custom roles run from 257 to 260 and stay clear of Qt's own.
    enum Role { CategoryRole = Qt::UserRole + 1, StockRole, PriceRole, CriticalRole };

    using QAbstractListModel::QAbstractListModel;
    // Sharing ownership of a const list keeps the records alive for the model even after the
    // screen has moved on to a newer list.
    void show(std::shared_ptr<const PhoneProductList> list, QList<int> positions);
    // Hands out a reference, not a copy; copy the record before anything that may replace the
    // list, such as a co_await.
    const ProductRecord& productAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::shared_ptr<const PhoneProductList> m_list;
    QList<int> m_positions;
};

// "Ürünler": every product of an active category, searched by name or barcode; a tap opens the
// phone product form, "+" adds one.
class MobileProductsScreen : public core::MobileStackPage {
    Q_OBJECT
public:
    static constexpr qint64 kCriticalStock = 10;
    static inline const QString kLoadFailed = QStringLiteral("Ürünler yüklenemedi. Tekrar deneyin.");

    MobileProductsScreen(PhoneCatalogServices services, QVariantMap user, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool catalogueEditable() const { return m_editable; }
    std::optional<QString> errorText() const { return m_error; }
    QString searchText() const { return m_search; }
    void setSearchText(const QString& text);

    bool canAddMobileProduct() const;
    bool canEditMobileProduct() const;
    // The products shown now, in list order.
    QList<ProductRecord> filterMobileProducts() const;
    QString shownCategory(const ProductRecord& product) const;
    // The lines the card of that row writes the name in at the list's present width.
    QStringList shownNameLines(int row) const;

    QListView* listView() const { return m_view; }
    MobileProductsModel* model() const { return m_model; }
    core::EmptyStateView* emptyView() const { return m_emptyView; }
    core::ErrorBanner* errorBanner() const { return m_banner; }
    core::HeaderActionButton* addAction() const { return m_add; }
    core::HeaderActionButton* searchAction() const { return m_searchAction; }
    core::MobilePageScaffold* scaffold() const { return m_scaffold; }

    QCoro::Task<> reloadProductsList();
    // The product is taken by value, so the coroutine frame owns its copy while the form is open.
    QCoro::Task<> openProductFormForEdit(ProductRecord product);
    QCoro::Task<> openProductFormForNew();
    QCoro::Task<> showProductSearchSheet();

signals:
    void loaded();
    void rendered();

private:
    QCoro::Task<> readCatalogueLock();
    void render();
    void showError(bool shown);

    PhoneCatalogServices m_services;
    QVariantMap m_user;
    bool m_loading = true;
    bool m_editable = true;
    std::optional<QString> m_error;
    QString m_search;
    // Starts as an empty list, not a null pointer, so it can be read before the first load ends.
    std::shared_ptr<const PhoneProductList> m_list = std::make_shared<PhoneProductList>();

    core::MobilePageScaffold* m_scaffold;
    core::HeaderActionButton* m_searchAction;
    core::HeaderActionButton* m_add = nullptr;
    QVBoxLayout* m_bannerSlot;
    // A QPointer turns null when the banner is destroyed, so test it before use.
    QPointer<core::ErrorBanner> m_banner;
    QStackedWidget* m_states;
    QListView* m_view;
    MobileProductsModel* m_model;
    QWidget* m_emptyPage;
    QPointer<core::EmptyStateView> m_emptyView;
};

} // namespace tarvo::catalog::ui
