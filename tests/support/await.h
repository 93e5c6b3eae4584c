#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace tarvo::test {

// Runs the event loop until a task or future is done and gives its result, rethrowing its exception.
// QCoro::waitFor alone never returns when the awaited work throws, so the exception is carried out
// through a wrapper that always finishes.
namespace detail {

template <typename T>
using Slot = std::conditional_t<std::is_void_v<T>, bool, T>;

template <typename Awaitable, typename T>
QCoro::Task<bool> settle(Awaitable awaitable, std::shared_ptr<std::optional<Slot<T>>> out,
    std::shared_ptr<std::exception_ptr> error)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(awaitable);
            *out = true;
        } else {
            *out = co_await std::move(awaitable);
        }
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}

template <typename T, typename Awaitable>
T run(Awaitable awaitable)
{
    auto out = std::make_shared<std::optional<Slot<T>>>();
    auto error = std::make_shared<std::exception_ptr>();
    QCoro::waitFor(settle<Awaitable, T>(std::move(awaitable), out, error));
    if (*error)
        std::rethrow_exception(*error);
    if constexpr (!std::is_void_v<T>)
        return std::move(**out);
}

} // namespace detail

template <typename T>
T await(QCoro::Task<T> task)
{
    return detail::run<T>(std::move(task));
}

template <typename T>
T await(QFuture<T> future)
{
    return detail::run<T>(std::move(future));
}

} // namespace tarvo::test
