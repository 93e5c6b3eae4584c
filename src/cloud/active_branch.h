#pragma once

#include <QFuture>

#include <functional>

// The cloud subsystem owns the active branch; until its branch service lands, users of the active
// branch take this function injected.
namespace tarvo::cloud {

// Gives the active branch id, 0 when the business has no branch at all. Never fails: the branch
// service logs its own errors and answers 0.
using ActiveBranchResolver = std::function<QFuture<qint64>()>;

} // namespace tarvo::cloud
