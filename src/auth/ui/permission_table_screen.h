#pragma once

#include <QDialog>

class QTableWidget;
class QAbstractButton;

namespace tarvo::auth::ui {

// "Yetki tablosu": which sections and rights each role template holds, read only.
class PermissionTableScreen : public QDialog {
    Q_OBJECT
public:
    explicit PermissionTableScreen(QWidget* parent = nullptr);

    QTableWidget* table() const { return m_table; }
    QAbstractButton* closeButton() const { return m_close; }

    // Opens it over the page without waiting; it deletes itself when closed.
    static PermissionTableScreen* showOver(QWidget* page);

private:
    QTableWidget* m_table = nullptr;
    QAbstractButton* m_close = nullptr;
};

} // namespace tarvo::auth::ui
