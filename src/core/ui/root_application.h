#pragma once

#include "core/layout_choice.h"
#include "core/ui/main_shell.h"

#include <QCoroTask>
#include <QPointer>
#include <QStackedWidget>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

namespace tarvo::core {

class PosPreferences;
class TextScaleApplier;
class UpdateGate;
class WelcomePage;

// The pages of the root application, registered by the subsystems that own them.
struct RootPages {
    // The desktop sign-in page. It puts the signed-in home in its own place when a user signs in.
    std::function<QWidget*(QWidget* parent)> desktopSignIn;
    // The phone sign-in flow and the phone homes; while they are missing every width is desktop.
    std::function<QWidget*(QWidget* parent)> phoneSignIn;
    std::function<QWidget*(const QVariantMap& user, QWidget* parent)> phoneHome;
    // The automatic update check: calls fetched once its answer is in; the overlay clears when it
    // returns in any outcome. While it is missing the overlay clears at once.
    std::function<QCoro::Task<>(std::function<void()> fetched)> runStartupUpdateCheck;
    // While its requirement holds, the start gate, the sign-in homes and the signed-in homes show only
    // the forced-update screen. Without it nothing is gated. Must outlive the root application.
    UpdateGate* updateGate = nullptr;
    // The phone layout at every width, or by the width of the window.
    LayoutChoice layout = LayoutChoice::byWidth;
};

// Covers its child with a dimmed overlay and "Güncelleme kontrol ediliyor..." while the update check runs.
class UpdateCheckWrapper : public QWidget {
    Q_OBJECT
public:
    UpdateCheckWrapper(QWidget* child, std::function<QCoro::Task<>(std::function<void()>)> check, QWidget* parent = nullptr);
    bool updateCheckRunning() const { return m_running; }
    QWidget* overlay() const { return m_overlay; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void finish();

    QWidget* m_child;
    QWidget* m_overlay;
    bool m_running = true;
};

// The welcome page until its button is pressed, then the sign-in home in the same place.
class StartGate : public QWidget {
    Q_OBJECT
public:
    StartGate(std::function<QWidget*(QWidget* parent)> signInHome, QWidget* parent = nullptr);
    bool welcomePassed() const { return m_welcomePassed; }
    WelcomePage* welcomePage() const { return m_welcome; }
    QWidget* signInHome() const { return m_signInHome; }
    void passWelcome();

private:
    std::function<QWidget*(QWidget*)> m_makeSignInHome;
    bool m_welcomePassed = false;
    WelcomePage* m_welcome = nullptr;
    QWidget* m_signInHome = nullptr;
};

// Chooses a page by the available width: the phone page for 0 < width < 600 (at every width when the
// phone layout is chosen), the desktop page otherwise (and always while no phone page is registered). Decided again on every resize; the page
// is made anew when the choice changes. A page may put another page in its place in the inner stack
// (a sign-in does); the width rule then no longer applies and handedOver() tells the owner.
class WidthSwitch : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;
    WidthSwitch(Factory desktop, Factory phone, QWidget* parent = nullptr, LayoutChoice layout = LayoutChoice::byWidth);

    QWidget* currentPage() const;
    bool showsPhonePage() const { return m_showsPhone; }

signals:
    void handedOver(QWidget* page);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void choose(qreal width);

    Factory m_desktopFactory;
    Factory m_phoneFactory;
    QStackedWidget* m_stack;
    QPointer<QWidget> m_made;
    LayoutChoice m_layout;
    bool m_showsPhone = false;
    bool m_handedOver = false;
};

// The single top-level view of the main window: the page stack with the update-check wrapper around
// the start gate as its first page, and the global text scale.
class RootApplication : public QWidget {
    Q_OBJECT
public:
    RootApplication(PosPreferences& preferences, RootPages pages, ShellServices shell, QWidget* parent = nullptr);
    ~RootApplication() override;

    // The navigator: one page at a time.
    QStackedWidget* pages() const { return m_pages; }
    QWidget* currentPage() const { return m_pages->currentWidget(); }
    UpdateCheckWrapper* updateCheckWrapper() const { return m_wrapper; }
    // None while the forced-update screen has stood in for it from the start.
    StartGate* startGate() const { return m_gate; }

    // The desktop sign-in or the phone sign-in flow, by the width.
    QWidget* buildSignInHome(QWidget* parent);
    // The signed-in home for the user: the main shell on a desktop width, the phone home below.
    QWidget* buildUserHome(const QVariantMap& user, QWidget* parent);
    // Puts the page in place of the page that holds the widget; drops it when that page has gone.
    void replacePageOf(QWidget* widget, QWidget* page);

private:
    QWidget* pageHolding(QWidget* widget) const;

    RootPages m_pageFactories;
    ShellServices m_shell;
    std::unique_ptr<TextScaleApplier> m_textScale;
    QStackedWidget* m_pages;
    QPointer<UpdateCheckWrapper> m_wrapper;
    QPointer<StartGate> m_gate;
};

} // namespace tarvo::core
