#pragma once

#include "catalog/product_record.h"
#include "catalog/stock_count_sessions.h"
#include "core/ui/mobile_page_stack.h"
#include "core/ui/report_blocks.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QScrollArea;
class QStackedWidget;

namespace tarvo::devices {
class BarcodeScannerService;
}

namespace tarvo::core {
class HeaderActionButton;
class KitButton;
class KitLabel;
class MobilePageScaffold;
} // namespace tarvo::core

namespace tarvo::catalog {
class ProductStore;
}

namespace tarvo::catalog::ui {

// What the phone stock count pages work with; every pointer outlives the pages.
struct PhoneStockCountServices {
    std::shared_ptr<StockCountSessionStore> sessions;
    ProductStore* products = nullptr;
    devices::BarcodeScannerService* scanner = nullptr; // none: codes are typed
    // Asked before a completion changes the stock (the count right of the signed-in user).
    std::function<QCoro::Task<bool>(QString rightKey)> checkProductRight;
};

// A one-field question of the count pages: the title, the field's caption and start text, and the
// two buttons. Confirmed with the field's text as it stands.
class CountTextDialog : public QDialog {
    Q_OBJECT
public:
    CountTextDialog(const QString& title, const QString& caption, const QString& start, const QString& confirm,
        QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    core::KitButton* confirmButton() const { return m_confirm; }
    core::KitButton* cancelButton() const { return m_cancel; }

private:
    QLineEdit* m_field;
    core::KitButton* m_cancel;
    core::KitButton* m_confirm;
};

// "Stok Sayımları": the stored sessions, newest first; "+" starts one.
class StockCountSessionsScreen : public core::MobileStackPage {
    Q_OBJECT
public:
    explicit StockCountSessionsScreen(PhoneStockCountServices services, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const QList<StockCountSession>& sessions() const { return m_sessions; }
    QList<QWidget*> cards() const;
    core::MobilePageScaffold* scaffold() const { return m_scaffold; }
    core::EmptyStateView* emptyView() const { return m_emptyView; }

    QCoro::Task<> reloadStockCountSessions();
    QCoro::Task<> openStockCountSession(StockCountSession session);
    QCoro::Task<> askNewStockCountSession();

signals:
    void loaded();

private:
    void render();

    PhoneStockCountServices m_services;
    bool m_loading = true;
    QList<StockCountSession> m_sessions;
    QStackedWidget* m_states;
    QScrollArea* m_list;
    QWidget* m_emptyPage;
    QPointer<core::EmptyStateView> m_emptyView;
    core::MobilePageScaffold* m_scaffold;
};

// "Stok Sayımı": the counted products of one session, each count stored at once; "Tara" adds a
// product by a scanned or typed code or its name, "Tamamla" applies the counts.
class StockCountDetailScreen : public core::MobileStackPage {
    Q_OBJECT
public:
    StockCountDetailScreen(PhoneStockCountServices services, StockCountSession session, QWidget* parent = nullptr);
    ~StockCountDetailScreen() override;

    static inline const QString kCompleted = QStringLiteral("Stok sayımı tamamlandı");
    static inline const QString kCompleteFailed = QStringLiteral("Stok sayımı tamamlanamadı. Tekrar deneyin.");
    static inline const QString kNotFound = QStringLiteral("Ürün bulunamadı.");

    const StockCountSession& session() const { return m_session; }
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    // The counted products shown, in the loaded order.
    QList<ProductRecord> countedProducts() const;
    QList<QWidget*> rows() const;
    core::KitButton* completeAction() const { return m_complete; } // null once completed
    core::KitButton* scanAction() const { return m_scan; } // null once completed
    core::MobilePageScaffold* scaffold() const { return m_scaffold; }

    QCoro::Task<> loadProducts();
    QCoro::Task<> setSessionCount(qint64 productId, double quantity);
    QCoro::Task<> enterSessionCount(ProductRecord product);
    QCoro::Task<> completeStockCountSession();
    // "Tara": asks for a code or a name, then counts the product it names.
    QCoro::Task<> scanIntoSession();
    // A code or name: the product it names gets the count dialog; none found shows the orange bar.
    QCoro::Task<> addByCodeOrName(QString typed);

signals:
    void loaded();
    void countSaved();
    void completionFinished(bool completed);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void render();
    double initialCount(const ProductRecord& product) const;

    PhoneStockCountServices m_services;
    StockCountSession m_session;
    QList<ProductRecord> m_products;
    bool m_loading = true;
    bool m_busy = false;
    QStackedWidget* m_states;
    QScrollArea* m_list;
    QWidget* m_emptyPage;
    core::KitLabel* m_status;
    core::KitButton* m_complete = nullptr;
    core::KitButton* m_scan = nullptr;
    core::MobilePageScaffold* m_scaffold;
};

} // namespace tarvo::catalog::ui
