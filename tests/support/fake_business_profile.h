/*
 * Stands in for the business profile with values held in public fields, where loading runs a
 * test's hook and then signals the change.
 */
#pragma once

#include "core/business_profile_source.h"

namespace tarvo::test {

// A business profile whose mode a test sets; loading marks it loaded and notifies.
class FakeBusinessProfile final : public core::BusinessProfileSource {
public:
    // Assigning this directly is silent; setMode also emits changed, even when the mode stays the
    // same.
    core::BusinessOperationMode mode = core::BusinessOperationMode::retail;
    bool loaded = false;
    int loadCalls = 0;
    std::function<void()> onLoad; // runs inside the load, may throw

    core::BusinessOperationMode operationMode() const override { return mode; }
    bool isLoaded() const override { return loaded; }
    Labels labels() const override
    {
        switch (mode) {
        case core::BusinessOperationMode::restaurant:
            return { QStringLiteral("Restoran"), QStringLiteral("Genel"), QStringLiteral("Restoran (Genel)") };
        case core::BusinessOperationMode::mixed:
            return { QStringLiteral("Karma"), QStringLiteral("Genel"), QStringLiteral("Market") };
        case core::BusinessOperationMode::retail:
            break;
        }
        return { QStringLiteral("Perakende"), QStringLiteral("Genel"), QStringLiteral("Market") };
    }
    // Never suspends, so the work is done by the time the task is returned. If onLoad throws, the
    // call is still counted, but loaded keeps its value, changed is not emitted, and the exception
    // reaches whoever awaits the task.
    QCoro::Task<> loadBusinessProfile() override
    {
        ++loadCalls;
        if (onLoad)
            onLoad();
        loaded = true;
        emit changed();
        co_return;
    }
    QCoro::Task<> reloadBusinessProfile() override { return loadBusinessProfile(); }
    void setMode(core::BusinessOperationMode next)
    {
        mode = next;
        emit changed();
    }
};

} // namespace tarvo::test
