#pragma once

#include <functional>

namespace tarvo::data {

// Told after every write of business data (the backup service schedules a cloud backup from it).
// Writers take one by reference; AppContext owns the real one, tests pass a counting one.
class DataChangeNotifier {
public:
    virtual ~DataChangeNotifier() = default;
    virtual void notifyDataChanged() = 0;
};

// Calls a function; the default does nothing until the backup service is wired in.
class FunctionDataChangeNotifier final : public DataChangeNotifier {
public:
    explicit FunctionDataChangeNotifier(std::function<void()> onChange = {})
        : m_onChange(std::move(onChange))
    {
    }
    void notifyDataChanged() override
    {
        if (m_onChange)
            m_onChange();
    }
    void setHandler(std::function<void()> onChange) { m_onChange = std::move(onChange); }

private:
    std::function<void()> m_onChange;
};

} // namespace tarvo::data
