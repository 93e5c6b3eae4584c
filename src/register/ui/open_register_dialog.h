#pragma once

#include <QCoroTask>
#include <QDialog>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;

namespace tarvo::core {
class KitButton;
}

namespace tarvo::cashregister {
class ShiftService;
}

namespace tarvo::cashregister::ui {

class BusyButton;

// Asks for the opening balance and opens the cashier's shift. It has no cancel and ignores Escape
// and the window's close button: it ends only with a shift id. A user who already has an open shift
// gets that shift, and the typed amount is not stored.
class OpenRegisterDialog : public QDialog {
    Q_OBJECT
public:
    OpenRegisterDialog(ShiftService& shifts, qint64 userId, QWidget* parent = nullptr);
    ~OpenRegisterDialog() override;

    std::optional<qint64> shiftId() const { return m_shiftId; }
    bool isBusy() const { return m_busy; }
    QLineEdit* amountEdit() const { return m_amount; }
    core::KitButton* openButton() const;
    QString errorText() const;

    // The button and the Enter key of the amount field.
    QCoro::Task<> submitOpenRegister();

    void done(int result) override;
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setBusy(bool busy);

    ShiftService& m_shifts;
    qint64 m_userId;
    QLineEdit* m_amount;
    QLabel* m_error;
    std::unique_ptr<BusyButton> m_openButton;
    bool m_busy = false;
    bool m_finished = false;
    std::optional<qint64> m_shiftId;
};

// Shows the dialog over the parent without blocking and gives the shift id it ended with (nothing
// only when the parent went away first).
QCoro::Task<std::optional<qint64>> showOpenRegisterDialog(QWidget* parent, ShiftService& shifts, qint64 userId);

} // namespace tarvo::cashregister::ui
