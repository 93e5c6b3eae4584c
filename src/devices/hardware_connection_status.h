#pragma once

namespace tarvo::devices {

// The connection state of one point-of-sale device (scanner, printer, payment terminal), as the
// status chips show it; ordered from "not there" to "ready".
enum class HardwareConnectionStatus { disconnected, connecting, connected };

} // namespace tarvo::devices
