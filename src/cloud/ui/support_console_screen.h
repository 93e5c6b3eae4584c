#pragma once

#include "cloud/support_targets.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tarvo::core {
class BusySpinner;
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::cloud {
class SupportConsole;
struct SupportActionResult;
}

namespace tarvo::cloud::ui {

// What the screen works with. The console must outlive it; makeTargetProducts builds the remote-edit
// products view over a register's working copy.
struct SupportConsoleScreenServices {
    SupportConsole* console = nullptr;
    std::function<QCoro::Task<QString>()> deviceCode;
    std::function<QWidget*(const QString& code, QWidget* parent)> makeTargetProducts;
};

// "Destek Konsolu": the managed customer registers on the left, the chosen register's products for
// remote editing on the right, with the download and the send back. The data work is the console's;
// the screen only shows its results while it is still open.
class SupportConsoleScreen : public QWidget {
    Q_OBJECT
public:
    explicit SupportConsoleScreen(SupportConsoleScreenServices services, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    const QList<ManagedTarget>& targets() const { return m_targets; }
    const std::optional<ManagedTarget>& selected() const { return m_selected; }
    QWidget* productsView() const { return m_products; }
    QString deviceCodeText() const;

    QCoro::Task<> loadTargets();
    QCoro::Task<> pullTarget(ManagedTarget target);
    QCoro::Task<> pushSelected();
    QCoro::Task<> removeTarget(ManagedTarget target);
    QCoro::Task<> addByCode();
    QCoro::Task<> searchByEmail();
    QCoro::Task<> addRegister(QString name, QString code);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> readDeviceCode();
    void fitHeader();
    // After a pull or push: not busy, the list read again, the result's message.
    QCoro::Task<> finishAction(SupportActionResult result);
    void showTargets();
    void rebuildList();
    void rebuildRight();
    void refreshControls();
    QWidget* makeTargetRow(const ManagedTarget& target);
    QWidget* makeExplanation();
    QWidget* makeTargetView(const ManagedTarget& target);

    SupportConsoleScreenServices m_services;
    bool m_loading = true;
    bool m_busy = false;
    QList<ManagedTarget> m_targets;
    std::optional<ManagedTarget> m_selected;

    QStackedWidget* m_pages = nullptr;
    core::KitLabel* m_deviceCode = nullptr;
    QString m_code; // empty until known
    core::KitButton* m_searchButton = nullptr;
    core::KitButton* m_addCodeButton = nullptr;
    QVBoxLayout* m_listColumn = nullptr;
    QList<QWidget*> m_rowControls;
    QStackedWidget* m_right = nullptr;
    QWidget* m_rightPage = nullptr;
    QWidget* m_products = nullptr;
    core::KitButton* m_pullButton = nullptr;
    core::KitButton* m_pushButton = nullptr;
    core::BusySpinner* m_headerSpinner = nullptr;
    QBoxLayout* m_headerLayout = nullptr;
};

// "E-posta ile müşteri ara": searches the customer's registers by e-mail and closes with the one
// tapped.
class SupportEmailSearchDialog : public QDialog {
    Q_OBJECT
public:
    SupportEmailSearchDialog(SupportConsole& console, QWidget* parent = nullptr);

    const std::optional<FoundRegister>& chosen() const { return m_chosen; }
    bool isSearching() const { return m_searching; }
    const QList<FoundRegister>& results() const { return m_results; }
    QString errorText() const;

    QCoro::Task<> search();

private:
    void showResults();

    SupportConsole& m_console;
    QLineEdit* m_email = nullptr;
    core::KitButton* m_searchButton = nullptr;
    core::BusySpinner* m_searchSpinner = nullptr;
    core::KitLabel* m_error = nullptr;
    QWidget* m_resultsBox = nullptr;
    core::KitLabel* m_count = nullptr;
    QScrollArea* m_resultsScroll = nullptr;
    QVBoxLayout* m_resultsColumn = nullptr;
    bool m_searching = false;
    QList<FoundRegister> m_results;
    std::optional<FoundRegister> m_chosen;
};

// "Müşteri kasası ekle": the register code and the business name.
class SupportAddCodeDialog : public QDialog {
    Q_OBJECT
public:
    explicit SupportAddCodeDialog(QWidget* parent = nullptr);
    QString code() const;
    QString name() const;

private:
    QLineEdit* m_code = nullptr;
    QLineEdit* m_name = nullptr;
};

} // namespace tarvo::cloud::ui
