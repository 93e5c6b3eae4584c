#pragma once

#include "cari_screens_fixture.h"

#include "accounts/ui/supplier_screen_services.h"
#include "catalog/product_store.h"
#include "core/ui/snack_bar.h"
#include "support/scripted_date_picker.h"
#include "support/waits.h"

#include <QDialog>
#include <QLineEdit>

namespace tarvo::test {

// The supplier and purchase screens over the account fixture: a real product store on the same
// database, a scripted date picker and a new-product hook the test answers.
class SupplierScreensTest : public CariScreensTest {
protected:
    accounts::ui::SupplierScreenServices supplierServices()
    {
        accounts::ui::SupplierScreenServices s;
        s.cari = services();
        s.purchases = &invoices;
        s.products = &products;
        s.datePicker = &picker;
        auto* made = &definedProduct;
        s.defineProduct = [made](QWidget*) -> QCoro::Task<std::optional<QVariantMap>> { co_return *made; };
        QSet<QString>* granted = &sessionRights;
        s.hasPermission = [granted](const QVariantMap& user, const QString& module, const QString& key) {
            return user.value(QStringLiteral("role")).toString() == QLatin1String("ADMIN")
                || granted->contains(module + QLatin1Char('.') + key);
        };
        return s;
    }
    qint64 addSupplier(const QString& name, double balance = 0)
    {
        const qint64 id = await(suppliers.addSupplier(name));
        if (balance != 0)
            exec(QStringLiteral("UPDATE suppliers SET balance = %1 WHERE id = %2; UPDATE cari_accounts SET balance = %3 WHERE id = %4")
                     .arg(balance, 0, 'f', 10)
                     .arg(id)
                     .arg(-balance, 0, 'f', 10)
                     .arg(id + 1000000));
        return id;
    }
    qint64 addPricedProduct(const QString& name, double buyPrice, int vatRate, qint64 stock = 0, const QString& barcode = {})
    {
        return onDb([=](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO products (name, barcode, stock, is_stock_tracked, buy_price, vat_rate, price) "
                                             "VALUES (?, ?, ?, 1, ?, ?, 100)"),
                { name, barcode.isEmpty() ? QVariant() : QVariant(barcode), stock, buyPrice, vatRate });
        });
    }
    // Lets the page's message bars show on a dialog or page of its own.
    void recordBarsOn(QWidget* page) { page->installEventFilter(bars.get()); }
    template <typename Dialog>
    Dialog* waitForTopDialog(int timeoutMs = kWaitLimitMs)
    {
        Dialog* found = nullptr;
        (void)waitFor(
            [&] {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    for (Dialog* dialog : widget->findChildren<Dialog*>()) {
                        if (dialog->isVisible())
                            found = dialog;
                    }
                    if (auto* self = qobject_cast<Dialog*>(widget); self && self->isVisible())
                        found = self;
                }
                return found != nullptr;
            },
            timeoutMs);
        return found;
    }
    // Types key by key; letters the test keyboard lacks are inserted as typed text.
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        edit->del();
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(edit, char(c.unicode()));
            else
                edit->insert(QString(c));
        }
    }
    // Brings up at once every message bar waiting on the page, so the recorder has seen them all, and
    // gives the text of the last one shown.
    QString lastBar(QWidget* page)
    {
        for (int i = 0; i < 50; ++i) {
            core::SnackBarHost* host = core::SnackBarHost::existingFor(page);
            if (!host || (!host->visibleBar() && host->waitingCount() == 0))
                break;
            delete host->visibleBar();
            fireTimer(host, QLatin1String(core::kSnackBarTimerName));
            drainEvents(1);
        }
        return bars->bars.isEmpty() ? QString() : bars->bars.last().text;
    }
    QColor lastBarColor() const { return bars->bars.isEmpty() ? QColor() : bars->bars.last().color; }

    catalog::ProductStore products { *db, notifier, clock, folders.dataFolder() };
    ScriptedDatePicker picker;
    std::optional<QVariantMap> definedProduct;
};

inline const QStringList kAllSupplierRights { QStringLiteral("firmalar.tedarikci_ekleyebilir"),
    QStringLiteral("firmalar.tedarikci_duzenleyebilir"), QStringLiteral("firmalar.odeme_yapabilir"),
    QStringLiteral("firmalar.alis_faturasi_olusturabilir"), QStringLiteral("firmalar.liste_gorebilir") };

} // namespace tarvo::test
