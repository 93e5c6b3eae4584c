#pragma once

#include <QFuture>
#include <QPromise>

#include <memory>

namespace tarvo::devices::terminal {

// A result that can be given once: the first complete() wins and every later one does nothing, so a
// sale ended by its reply, its time limit and a closing connection at once is still ended exactly once.
// Copies share the same slot.
template <typename T>
class OneShot {
public:
    OneShot()
        : m_state(std::make_shared<State>())
    {
        m_state->promise.start();
    }

    bool complete(T value) const
    {
        if (m_state->done)
            return false;
        m_state->done = true;
        m_state->promise.addResult(std::move(value));
        m_state->promise.finish();
        return true;
    }

    bool isDone() const { return m_state->done; }
    QFuture<T> future() const { return m_state->promise.future(); }

private:
    struct State {
        QPromise<T> promise;
        bool done = false;
    };
    std::shared_ptr<State> m_state;
};

} // namespace tarvo::devices::terminal
