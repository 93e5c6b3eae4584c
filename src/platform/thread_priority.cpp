/*
 * Lowers the calling thread's priority in two degrees and reads it back, through nice values on
 * Linux and thread priorities on Windows.
 */
#include "platform/thread_priority.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace tarvo::platform {

namespace {

#if defined(Q_OS_LINUX)
// On Linux a nice value belongs to a thread: setpriority() on the thread's own id changes only it.
constexpr int kBehindNice = 10;
constexpr int kLastNice = 19;

id_t thisThreadId() { return id_t(::syscall(SYS_gettid)); }
#endif

} // namespace

void yieldToOtherThreads()
{
#if defined(Q_OS_LINUX)
    const int now = currentThreadNiceness();
    // The nice value is only raised: a thread already at 15 stays there instead of moving forward
    // to 10.
    if (now < kBehindNice)
        ::setpriority(PRIO_PROCESS, thisThreadId(), kBehindNice);
#elif defined(Q_OS_WIN)
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#endif
}

void yieldToEveryOtherThread()
{
#if defined(Q_OS_LINUX)
    if (currentThreadNiceness() < kLastNice)
        ::setpriority(PRIO_PROCESS, thisThreadId(), kLastNice);
#elif defined(Q_OS_WIN)
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_LOWEST);
#endif
}

int currentThreadNiceness()
{
#if defined(Q_OS_LINUX)
    // -1 is a valid nice value as well as the error return, so errno, cleared first, tells them
    // apart.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thisThreadId());
    return errno == 0 ? nice : 0;
#elif defined(Q_OS_WIN)
    // Windows counts the other way, so below normal (-1) becomes 1.
    return -::GetThreadPriority(::GetCurrentThread());
#else
    return 0;
#endif
}

} // namespace tarvo::platform
