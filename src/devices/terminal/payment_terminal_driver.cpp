/*
 * Builds an environment on the system clock and system timers, new for each call.
 */
#include "devices/terminal/payment_terminal_driver.h"

namespace tarvo::devices::terminal {

TerminalEnvironment TerminalEnvironment::system()
{
    return { std::make_shared<platform::SystemClock>(), std::make_shared<SystemTerminalTimers>() };
}

} // namespace tarvo::devices::terminal
