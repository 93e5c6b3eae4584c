/*
 * Declares a widget that loads supplier movements in a coroutine and shows them in a table. A
 * reload fills the row list and the loading flag, the private render step draws from them, and a
 * signal then tells that the new rows are on screen.
 */
#pragma once

#include "accounts/ui/supplier_screen_services.h"

#include <QCoroTask>
#include <QList>
#include <QVariantMap>
#include <QWidget>

class QStackedWidget;
class QTableWidget;
class QToolButton;

namespace tarvo::core {
class KitLabel;
}

namespace tarvo::accounts::ui {

// "Tüm Tedarikçi Hareketleri": the newest 200 movements of all suppliers that still exist, read only.
class SupplierMovementsScreen : public QWidget {
    Q_OBJECT
public:
    // Each reload passes this to the listing as its limit.
    static constexpr int kRowLimit = 200;

    explicit SupplierMovementsScreen(SupplierScreenServices services, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    // Refers to the live list, which the next finished reload replaces; copy it to keep it.
    const QList<QVariantMap>& rows() const { return m_rows; }
    QTableWidget* table() const { return m_table; }
    QToolButton* refreshButton() const { return m_refresh; }
    core::KitLabel* emptyLabel() const { return m_empty; }

    QCoro::Task<> reloadSupplierMovements();

signals:
    // Emitted after the rows are drawn, and not at all when the screen is destroyed during the
    // wait.
    void loaded();

private:
    void render();

    SupplierScreenServices m_services;
    // Starts true so that the first render shows the spinner.
    bool m_loading = true;
    QList<QVariantMap> m_rows;
    QStackedWidget* m_states = nullptr;
    QTableWidget* m_table = nullptr;
    QToolButton* m_refresh = nullptr;
    core::KitLabel* m_empty = nullptr;
};

} // namespace tarvo::accounts::ui
