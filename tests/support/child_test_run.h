#pragma once

#include <QProcessEnvironment>

namespace tarvo::test {

// The environment for this test program started again as a child to run one of its own tests:
// this process's, without the variables that make a run one shard of a sharded suite. A child that
// kept them would run only its shard's part of its filter (often nothing) and write the parent's
// shard status file.
inline QProcessEnvironment childTestEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE" })
        environment.remove(QString::fromLatin1(name));
    return environment;
}

} // namespace tarvo::test
