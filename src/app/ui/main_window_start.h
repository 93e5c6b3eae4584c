#pragma once

#include <QCoroTask>
#include <QStringList>

namespace tarvo::app {

class AppContext;

namespace ui {

class MainWindowFrame;

// What main runs once the context exists: the layout of this run (start option or saved choice), the
// start-up steps, then the frame shows the root application on its screen's available area, or the
// customer display in a display window.
QCoro::Task<> startMainWindow(AppContext* context, MainWindowFrame* frame, QStringList arguments);

} // namespace ui
} // namespace tarvo::app
