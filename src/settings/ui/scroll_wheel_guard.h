#pragma once

class QWidget;

namespace tarvo::settings::ui {

// The drop-downs, sliders and number fields under root take the mouse wheel only once they have the
// focus; before that the wheel scrolls the page they stand on. Scrolling through a long settings page
// must never change a sector or the text size on its way.
void keepWheelForScrolling(QWidget* root);

} // namespace tarvo::settings::ui
