#pragma once

#include "cloud/account_session.h"

#include <QWidget>

#include <functional>

namespace tarvo::core {
class KitLabel;
}

namespace tarvo::cloud::ui {

// The colours of the account's phone pages and their messages.
inline const QColor kAccountSuccessGreen { 0x00, 0xC8, 0x96 };
inline const QColor kAccountFailureRed { 0xFF, 0x6B, 0x6B };

// One register of an account list; tappable only when the list has an action and the register runs
// on a device.
class AccountRegisterRow : public QWidget {
    Q_OBJECT
public:
    AccountRegisterRow(const AccountRegister& entry, bool compact, bool current, bool tappable, QWidget* parent = nullptr);

    const AccountRegister& accountRegister() const { return m_register; }
    bool isCurrent() const { return m_current; }
    bool isTappable() const { return m_tappable; }
    core::KitLabel* nameLabel() const { return m_name; }
    core::KitLabel* codeLabel() const { return m_code; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AccountRegister m_register;
    bool m_current;
    bool m_tappable;
    core::KitLabel* m_name;
    core::KitLabel* m_code;
};

// The account's registers under the title "İşletmelerim (n)". The register this device is paired
// with (by the main register's code) is highlighted; a code to leave out hides that register.
class AccountRegisterList : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QList<AccountRegister> registers;
        bool compact = false;
        std::function<void(const AccountRegister&)> onSelect;
        QString currentMainCode;
        QString leftOutCode;
    };
    explicit AccountRegisterList(Fields fields, QWidget* parent = nullptr);

    core::KitLabel* titleLabel() const { return m_title; }
    const QList<AccountRegisterRow*>& rows() const { return m_rows; }

private:
    core::KitLabel* m_title = nullptr;
    QList<AccountRegisterRow*> m_rows;
};

} // namespace tarvo::cloud::ui
