#pragma once

#include "cloud/ui/account_phone_pages.h"

#include <QHash>
#include <QPointer>
#include <QStackedWidget>

#include <functional>

namespace tarvo::mobile::ui {

// The page stack of the phone layout: pages are pushed over the current one, closed back to the one
// under them, or put in place of others. The back arrow of a pushed page's header closes it; the first
// page has nowhere to go back to and stays.
class MobileNavigator : public QStackedWidget, public cloud::ui::AccountNavigator {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget*(QWidget* parent)>;

    explicit MobileNavigator(QWidget* first = nullptr, QWidget* parent = nullptr);
    ~MobileNavigator() override;

    // The staff sign-in with what guards it; what signing out and the business choice lead to.
    void setStaffSignIn(PageFactory make) { m_staffSignIn = std::move(make); }

    // The navigator nearest to the widget, and the outermost one holding it.
    static MobileNavigator* of(const QWidget* widget);
    static MobileNavigator* outermost(const QWidget* widget);

    // Shows the page over the current one; closed runs once the page has been closed or went away.
    void push(QWidget* page, std::function<void()> closed = {});
    // Closes the page and every page above it; false for the first page or a page not held here.
    bool pop(QWidget* page);
    // Puts the page in place of an existing one (and of every page above it).
    void replace(QWidget* existing, QWidget* page);
    // The page becomes the only one.
    void replaceAll(QWidget* page);

    QWidget* top() const { return currentWidget(); }
    int depth() const { return count(); }

    // AccountNavigator
    QWidget* messageHost() override { return this; }
    void openPage(QWidget* page) override { push(page); }
    bool closePage(QWidget* page) override { return pop(page); }
    void replaceWithStaffSignIn(QWidget* page) override;
    void resetToStaffSignIn() override;

signals:
    void pageClosed(QWidget* page);

private:
    void adopt(QWidget* page);
    void drop(QWidget* page);
    void removeFrom(int index);
    QWidget* makeStaffSignIn();

    PageFactory m_staffSignIn;
    // The staff sign-in pages this navigator made and still holds.
    QList<QPointer<QWidget>> m_staffSignInPages;
    QHash<QWidget*, std::function<void()>> m_onClosed;
};

} // namespace tarvo::mobile::ui
