#pragma once

#include <QCoroTask>
#include <QFrame>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class QToolButton;

namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::core {
class KitButton;
}

namespace tarvo::restaurant::ui {

// The look of the hosted menu: theme colours, the brand, the language and the time-based menu. The
// values reach guests with the next publish.
class QrMenuPremiumCard : public QFrame {
    Q_OBJECT
public:
    explicit QrMenuPremiumCard(data::DatabaseService* database, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    QCoro::Task<> loadPremiumMenuSettings();
    QCoro::Task<> saveQrMenuPremiumSettings();

private:
    void redraw();

    data::DatabaseService* m_database;
    bool m_loading = true;
    bool m_saving = false;
    bool m_expanded = false;

    QStackedWidget* m_stack = nullptr;
    QToolButton* m_header = nullptr;
    QWidget* m_body = nullptr;
    QLineEdit* m_primary = nullptr;
    QLineEdit* m_accent = nullptr;
    QLineEdit* m_hero = nullptr;
    QCheckBox* m_hideBrand = nullptr;
    QRadioButton* m_turkish = nullptr;
    QRadioButton* m_english = nullptr;
    QCheckBox* m_timeBased = nullptr;
    core::KitButton* m_save = nullptr;
};

} // namespace tarvo::restaurant::ui
