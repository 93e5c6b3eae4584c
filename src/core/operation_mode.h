#pragma once

namespace tarvo::core {

// How the business works; restaurant features are offered only in the restaurant mode.
enum class BusinessOperationMode { retail, restaurant, mixed };

// Where checks read the current operation mode. Read at each call, so a change applies at once.
class OperationModeSource {
public:
    virtual ~OperationModeSource() = default;
    virtual BusinessOperationMode operationMode() const = 0;
};

} // namespace tarvo::core
