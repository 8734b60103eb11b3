// Built into the tests only with ThreadSanitizer (ZELK_SANITIZE=thread).
//
// Debian's Qt is not built with the checker. A QThread ends, and a QFuture
// finishes, under a Qt mutex that waits on a futex the checker does not see:
// for it, nothing a worker did comes before QThread::wait() or
// QFuture::result() returning, and every read of a worker's results after it
// would be reported. These definitions stand in front of Qt's own (the
// program's symbols come first) and tell the checker that order, then call
// Qt's: a thread's `finished` signal, the last thing it runs of ours, and a
// future's reportFinished() release the object; a wait that sees the end
// acquires it. A QReadWriteLock (logLock()) is told to the checker as the
// reader-writer lock it is. A QFutureWatcher tells its end through a posted event to a
// local event loop: a future's end also releases one key for all, which a
// QEventLoop::exec() acquires when it returns, for the futures that ended
// before. Any other order between threads still has to come from locks and
// atomics that the checker sees.
#include <QEventLoop>
#include <QFutureInterfaceBase>
#include <QReadWriteLock>
#include <QThread>

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>

#include <algorithm>
#include <utility>
#include <vector>

extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);

namespace {

// Qt's definition of the function of that mangled name.
template <typename Function>
Function qtDefinition(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The QReadWriteLocks this thread holds, and whether for reading, so that
// an unlock tells the checker which side it releases.
thread_local std::vector<std::pair<const void*, bool>> heldLocks;

bool releasesRead(const void* lock)
{
    const auto held = std::find_if(heldLocks.rbegin(), heldLocks.rend(),
                                   [lock](const auto& entry) { return entry.first == lock; });
    if (held == heldLocks.rend())
        return false;
    const bool read = held->second;
    heldLocks.erase(std::next(held).base());
    return read;
}

// Released by every future that ends, acquired by every event loop that returns.
char futuresEnded;

// What the release and acquire name: the same for every copy of a future.
void* futureKey(QFutureInterfaceBase* future)
{
    return &future->resultStoreBase();
}

}  // namespace

void QThread::start(Priority priority)
{
    static const auto qt = qtDefinition<void (*)(QThread*, Priority)>("_ZN7QThread5startENS_8PriorityE");
    // Direct: on the thread itself, after run(), before wait() can see its end.
    connect(this, &QThread::finished, this, [this] { __tsan_release(this); },
            Qt::DirectConnection);
    qt(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto qt = qtDefinition<bool (*)(QThread*, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = qt(this, deadline);
    if (ended)
        __tsan_acquire(this);
    return ended;
}

bool QThread::wait(unsigned long time)
{
    static const auto qt = qtDefinition<bool (*)(QThread*, unsigned long)>("_ZN7QThread4waitEm");
    const bool ended = qt(this, time);
    if (ended)
        __tsan_acquire(this);
    return ended;
}

bool QThread::isFinished() const
{
    static const auto qt = qtDefinition<bool (*)(const QThread*)>("_ZNK7QThread10isFinishedEv");
    const bool ended = qt(this);
    if (ended)
        __tsan_acquire(const_cast<QThread*>(this));
    return ended;
}

void QFutureInterfaceBase::reportFinished()
{
    static const auto qt = qtDefinition<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase14reportFinishedEv");
    __tsan_release(futureKey(this));
    __tsan_release(&futuresEnded);
    qt(this);
}

bool QFutureInterfaceBase::isFinished() const
{
    static const auto qt = qtDefinition<bool (*)(const QFutureInterfaceBase*)>("_ZNK20QFutureInterfaceBase10isFinishedEv");
    const bool ended = qt(this);
    if (ended)
        __tsan_acquire(futureKey(const_cast<QFutureInterfaceBase*>(this)));
    return ended;
}

void QFutureInterfaceBase::waitForFinished()
{
    static const auto qt = qtDefinition<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase15waitForFinishedEv");
    qt(this);
    if (isFinished())
        __tsan_acquire(futureKey(this));
}

void QFutureInterfaceBase::waitForResult(int resultIndex)
{
    static const auto qt = qtDefinition<void (*)(QFutureInterfaceBase*, int)>("_ZN20QFutureInterfaceBase13waitForResultEi");
    qt(this, resultIndex);
    if (isFinished())
        __tsan_acquire(futureKey(this));
}

int QEventLoop::exec(ProcessEventsFlags flags)
{
    static const auto qt = qtDefinition<int (*)(QEventLoop*, ProcessEventsFlags)>(
        "_ZN10QEventLoop4execE6QFlagsINS_17ProcessEventsFlagEE");
    const int result = qt(this, flags);
    __tsan_acquire(&futuresEnded);
    return result;
}

// A pool task is started by its future (QtConcurrent::run) on the caller's
// thread and handed to a pool thread under Qt's mutex; the task's first act
// there is to ask whether it was cancelled.
void QFutureInterfaceBase::reportStarted()
{
    static const auto qt = qtDefinition<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase13reportStartedEv");
    qt(this);
    __tsan_release(futureKey(this));
}

bool QFutureInterfaceBase::isCanceled() const
{
    static const auto qt = qtDefinition<bool (*)(const QFutureInterfaceBase*)>("_ZNK20QFutureInterfaceBase10isCanceledEv");
    __tsan_acquire(futureKey(const_cast<QFutureInterfaceBase*>(this)));
    return qt(this);
}

void QReadWriteLock::lockForRead()
{
    static const auto qt = qtDefinition<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock11lockForReadEv");
    __tsan_mutex_pre_lock(this, __tsan_mutex_read_lock);
    qt(this);
    __tsan_mutex_post_lock(this, __tsan_mutex_read_lock, 0);
    heldLocks.emplace_back(this, true);
}

void QReadWriteLock::lockForWrite()
{
    static const auto qt = qtDefinition<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock12lockForWriteEv");
    __tsan_mutex_pre_lock(this, 0);
    qt(this);
    __tsan_mutex_post_lock(this, 0, 0);
    heldLocks.emplace_back(this, false);
}

namespace {

template <typename TryLock>
bool annotatedTry(QReadWriteLock* lock, bool read, TryLock tryLock)
{
    const unsigned side = read ? __tsan_mutex_read_lock : 0;
    __tsan_mutex_pre_lock(lock, side | __tsan_mutex_try_lock);
    const bool locked = tryLock();
    __tsan_mutex_post_lock(lock, side | __tsan_mutex_try_lock | (locked ? 0 : __tsan_mutex_try_lock_failed), 0);
    if (locked)
        heldLocks.emplace_back(lock, read);
    return locked;
}

}  // namespace

bool QReadWriteLock::tryLockForRead()
{
    static const auto qt = qtDefinition<bool (*)(QReadWriteLock*)>("_ZN14QReadWriteLock14tryLockForReadEv");
    return annotatedTry(this, true, [this] { return qt(this); });
}

bool QReadWriteLock::tryLockForRead(int timeout)
{
    static const auto qt = qtDefinition<bool (*)(QReadWriteLock*, int)>("_ZN14QReadWriteLock14tryLockForReadEi");
    return annotatedTry(this, true, [this, timeout] { return qt(this, timeout); });
}

bool QReadWriteLock::tryLockForWrite()
{
    static const auto qt = qtDefinition<bool (*)(QReadWriteLock*)>("_ZN14QReadWriteLock15tryLockForWriteEv");
    return annotatedTry(this, false, [this] { return qt(this); });
}

bool QReadWriteLock::tryLockForWrite(int timeout)
{
    static const auto qt = qtDefinition<bool (*)(QReadWriteLock*, int)>("_ZN14QReadWriteLock15tryLockForWriteEi");
    return annotatedTry(this, false, [this, timeout] { return qt(this, timeout); });
}

void QReadWriteLock::unlock()
{
    static const auto qt = qtDefinition<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock6unlockEv");
    const unsigned side = releasesRead(this) ? __tsan_mutex_read_lock : 0;
    __tsan_mutex_pre_unlock(this, side);
    qt(this);
    __tsan_mutex_post_unlock(this, side);
}
