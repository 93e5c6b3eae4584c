#pragma once

namespace tarvo::devices {

// The connection state of one point-of-sale device, as the status chips show it.
enum class HardwareConnectionStatus { connected, connecting, disconnected };

} // namespace tarvo::devices
