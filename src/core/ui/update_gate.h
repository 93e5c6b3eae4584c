#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedLayout;

namespace tarvo::core {

// The update-required state as the root application sees it: while it holds, the start gate, the
// sign-in home and the signed-in homes show only the forced-update screen. The updater implements it.
class UpdateGate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool updateRequired() const = 0;
    virtual QWidget* makeForcedUpdateScreen(QWidget* parent) = 0;

signals:
    void requirementChanged();
};

// Shows the page that its factory makes, or the forced-update screen while the gate's requirement
// holds; decided again whenever the requirement changes. The page is made only once it may be shown,
// so nothing behind the forced screen runs meanwhile; it is kept when the requirement returns.
class UpdateGatedPage : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;
    UpdateGatedPage(UpdateGate& gate, Factory page, QWidget* parent = nullptr);

    // The factory's page, or the page itself when there is no gate.
    static QWidget* wrap(UpdateGate* gate, Factory page, QWidget* parent);

    QWidget* page() const { return m_page; }
    QWidget* forcedScreen() const { return m_forced; }
    bool showsForcedScreen() const;

private:
    void sync();

    UpdateGate& m_gate;
    Factory m_factory;
    QStackedLayout* m_stack;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_forced;
};

} // namespace tarvo::core
