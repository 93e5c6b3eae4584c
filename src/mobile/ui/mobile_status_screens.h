#pragma once

#include "core/ui/screen_hooks.h"
#include "mobile/qr_menu_status.h"

#include <QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;
class QVBoxLayout;

namespace tarvo::core {
class MobilePageScaffold;
}

namespace tarvo::mobile::ui {

// "QR Menü": whether the public menu has a link, its slug and table count, and the link to copy. The
// menu itself is edited on the main register only.
class MobileQrStatusScreen : public QWidget {
    Q_OBJECT
public:
    MobileQrStatusScreen(std::function<QFuture<QrMenuStatus>()> load, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const QrMenuStatus& status() const { return m_status; }
    core::MobilePageScaffold* scaffold() const { return m_scaffold; }
    QWidget* copyButton() const { return m_copy; }

    QCoro::Task<> loadQrMenuStatus();
    void copyMenuLink();

private:
    void redraw();

    std::function<QFuture<QrMenuStatus>()> m_load;
    bool m_loading = true;
    QrMenuStatus m_status;
    core::MobilePageScaffold* m_scaffold = nullptr;
    QStackedLayout* m_stack = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_copy = nullptr;
    core::ScreenHooks m_hooks { this };
};

// "Vardiya": whether the signed-in user has an open shift, with its figures. Shifts are opened and
// closed on the main register only.
class MobileShiftScreen : public QWidget {
    Q_OBJECT
public:
    using FindOpenShift = std::function<QCoro::Task<std::optional<QVariantMap>>(qint64 userId)>;
    MobileShiftScreen(QVariantMap user, FindOpenShift findOpenShift, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const std::optional<QVariantMap>& shift() const { return m_shift; }
    core::MobilePageScaffold* scaffold() const { return m_scaffold; }
    // The value shown beside a label, empty when the row is not there.
    QString rowValue(const QString& label) const;
    QString statusText() const;

    QCoro::Task<> loadOpenShiftStatus();

private:
    void redraw();

    QVariantMap m_user;
    FindOpenShift m_findOpenShift;
    bool m_loading = true;
    std::optional<QVariantMap> m_shift;
    core::MobilePageScaffold* m_scaffold = nullptr;
    QStackedLayout* m_stack = nullptr;
    QVBoxLayout* m_column = nullptr;
    core::ScreenHooks m_hooks { this };
};

// The value of a status row with this label under the widget; empty when there is none.
QString statusRowValue(const QWidget* root, const QString& label);

} // namespace tarvo::mobile::ui
