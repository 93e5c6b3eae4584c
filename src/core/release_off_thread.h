#pragma once

#include <QThreadPool>

#include <utility>

namespace tarvo::core {

// Destroys a large value on the thread pool: taking apart a tree of hundreds of thousands of nodes
// (a whole table as JSON, a backup document) holds up whichever thread does it, and the UI thread
// must not be the one.
template <typename T>
void releaseOffThread(T value)
{
    QThreadPool::globalInstance()->start([held = std::move(value)]() mutable { T gone = std::move(held); });
}

} // namespace tarvo::core
