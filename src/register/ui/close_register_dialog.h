#pragma once

#include "register/shift_record.h"
#include "register/z_report_run.h"

#include <QCoroTask>
#include <QDialog>

#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tarvo::core {
class KitButton;
}

namespace tarvo::cashregister {
class ShiftService;
}

namespace tarvo::cashregister::ui {

class BusyButton;
class FittingScrollArea;

// Shows a shift's totals and expected cash, takes the counted cash, shows the surplus or deficit
// while it is typed and closes the shift. Ends with the closed shift, or with nothing when cancelled.
// The close goes through closeShift when one is given (a caller that must learn of a close written
// after the dialog went keeps it), else straight through the shift service.
class CloseRegisterDialog : public QDialog {
    Q_OBJECT
public:
    enum class View { loading, notFound, shift };

    CloseRegisterDialog(ShiftService& shifts, qint64 shiftId, QWidget* parent = nullptr, CloseShiftWrite closeShift = {});
    ~CloseRegisterDialog() override;

    std::optional<ShiftRecord> closedShift() const { return m_closed; }
    // The shift as the last reload read it.
    const std::optional<ShiftRecord>& shownShift() const { return m_record; }
    View view() const { return m_view; }
    bool isBusy() const { return m_busy; }
    QLineEdit* countedEdit() const { return m_counted; }
    core::KitButton* closeButton() const;
    core::KitButton* cancelButton() const { return m_cancel; }
    QString errorText() const;
    // The surplus or deficit line; empty while the field holds no amount.
    QString differenceText() const;
    QColor differenceColor() const;

    // Reads the shift again; runs when the dialog opens and at the start of every submit.
    QCoro::Task<> reloadShift();
    // The close button.
    QCoro::Task<> submitCloseRegister();

    void done(int result) override;
    // Escape cancels, except while the shift is being closed.
    void reject() override;

private:
    QWidget* buildShiftPage();
    QWidget* buildNotFoundPage();
    void showView(View view);
    void showRecord();
    void updateDifference();
    void setBusy(bool busy);

    ShiftService& m_shifts;
    qint64 m_shiftId;
    CloseShiftWrite m_closeShift;
    View m_view = View::loading;
    std::optional<ShiftRecord> m_record;
    std::optional<ShiftRecord> m_closed;
    bool m_busy = false;
    bool m_submitting = false;
    bool m_finished = false;

    QWidget* m_loadingPage = nullptr;
    QWidget* m_notFoundPage = nullptr;
    QWidget* m_shiftPage = nullptr;
    FittingScrollArea* m_scroll = nullptr;
    QLabel* m_openingValue = nullptr;
    QLabel* m_cashValue = nullptr;
    QLabel* m_cardValue = nullptr;
    QLabel* m_returnsValue = nullptr;
    QLabel* m_cashInValue = nullptr;
    QLabel* m_cashOutValue = nullptr;
    QLabel* m_expectedValue = nullptr;
    QLineEdit* m_counted = nullptr;
    QFrame* m_differenceBox = nullptr;
    QLabel* m_differenceLabel = nullptr;
    QLabel* m_error = nullptr;
    core::KitButton* m_cancel = nullptr;
    std::unique_ptr<BusyButton> m_closeButton;
};

// Shows the dialog over the parent without blocking and gives the closed shift, or nothing when it
// was cancelled (or the parent went away first).
QCoro::Task<std::optional<ShiftRecord>> showCloseRegisterDialog(
    QWidget* parent, ShiftService& shifts, qint64 shiftId, CloseShiftWrite closeShift = {});

} // namespace tarvo::cashregister::ui
