#pragma once

#include "register/z_report_run.h"

class QWidget;

namespace tarvo::cashregister {
class ShiftService;
}

namespace tarvo::cashregister::ui {

// The screen side of the day-end run for a sales screen: shown while the screen lives and is
// visible, the close-register dialog over it and its 2-second message bar. The shift service must
// outlive every run.
void bindZReportScreen(ZReportRunContext& context, QWidget* screen, ShiftService& shifts);

} // namespace tarvo::cashregister::ui
