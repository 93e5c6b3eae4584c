#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>

#include <optional>
#include <type_traits>

namespace tarvo::accounts {

template <typename Pending>
struct WriteAnswer;
template <typename T>
struct WriteAnswer<QFuture<T>> {
    using type = T;
};
template <typename T>
struct WriteAnswer<QCoro::Task<T>> {
    using type = T;
};

// A write that runs only once the session's right allows it: none when refused, else the write's
// own answer. `write` is called after the check, so nothing starts before the right is known.
template <typename Write>
auto writeOnceAllowed(QCoro::Task<bool> checking, Write write)
    -> QCoro::Task<std::optional<typename WriteAnswer<std::invoke_result_t<Write&>>::type>>
{
    const bool allowed = co_await checking;
    if (!allowed)
        co_return std::nullopt;
    auto writing = write();
    co_return co_await writing;
}

} // namespace tarvo::accounts
