/*
 * Replaces the process's heap and lock functions with versions that add to a counter and then
 * forward to the C library. Heap calls forward to glibc's __libc_ entry points, lock calls to
 * addresses looked up through dlsym. Counting happens only between Arm and Disarm, so a test arms,
 * runs the code under test, disarms and reads counts(). The counters are process-wide atomics,
 * which means calls from other threads in that span are included.
 */
#include "realtime/CallCounter.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstdlib>
#include <new>

extern "C" {
// glibc's own entry points under other names. Calling malloc from the malloc defined below would
// recurse without end, and dlsym may itself allocate, so it is no way to find these.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {

// Constant-initialised, so they are valid even for allocations made before any dynamic initialiser
// has run.
std::atomic<bool> armed{false};
std::atomic<int64_t> allocations{0};
std::atomic<int64_t> frees{0};
std::atomic<int64_t> locks{0};
std::atomic<int64_t> unlocks{0};

// Runs inside malloc and the lock functions, so it must neither allocate nor lock. Relaxed order
// is enough because the counters guard no other data.
void Count(std::atomic<int64_t>& counter) noexcept {
  if (armed.load(std::memory_order_relaxed)) counter.fetch_add(1, std::memory_order_relaxed);
}

void* Allocate(size_t size) noexcept {
  Count(allocations);
  return __libc_malloc(size);
}

void* AllocateAligned(size_t alignment, size_t size) noexcept {
  Count(allocations);
  return __libc_memalign(alignment, size);
}

void Release(void* p) noexcept {
  Count(frees);
  __libc_free(p);
}

// The C library's own lock functions, found once before any test runs.
template <typename Function>
Function Next(const char* name) {
  // RTLD_NEXT starts the search after the object containing this code, so it finds the C library's
  // function and not the replacement of the same name below.
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using MutexFn = int (*)(pthread_mutex_t*);
using RwFn = int (*)(pthread_rwlock_t*);
using SpinFn = int (*)(pthread_spinlock_t*);
using CondWaitFn = int (*)(pthread_cond_t*, pthread_mutex_t*);
using CondTimedFn = int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
using SemFn = int (*)(sem_t*);

struct RealLocks {
  MutexFn mutexLock = Next<MutexFn>("pthread_mutex_lock");
  MutexFn mutexTryLock = Next<MutexFn>("pthread_mutex_trylock");
  MutexFn mutexUnlock = Next<MutexFn>("pthread_mutex_unlock");
  RwFn rdLock = Next<RwFn>("pthread_rwlock_rdlock");
  RwFn wrLock = Next<RwFn>("pthread_rwlock_wrlock");
  RwFn rwUnlock = Next<RwFn>("pthread_rwlock_unlock");
  SpinFn spinLock = Next<SpinFn>("pthread_spin_lock");
  SpinFn spinUnlock = Next<SpinFn>("pthread_spin_unlock");
  CondWaitFn condWait = Next<CondWaitFn>("pthread_cond_wait");
  CondTimedFn condTimedWait = Next<CondTimedFn>("pthread_cond_timedwait");
  SemFn semWait = Next<SemFn>("sem_wait");
};

// A function-local static, so a lock call from an earlier initialiser still finds the table filled
// in, whatever the order of initialisation.
const RealLocks& Real() {
  static const RealLocks real;
  return real;
}
// Resolved while the program starts, not inside the first counted call.
[[maybe_unused]] const RealLocks& resolvedAtStart = Real();

}  // namespace

namespace quelmar_test {

// The counters are cleared before the flag goes up; the other way round, calls made in between
// would be counted and then wiped.
void CallCounter::Arm() noexcept {
  allocations.store(0);
  frees.store(0);
  locks.store(0);
  unlocks.store(0);
  armed.store(true);
}

// Leaves the counters as they are, so they can be read afterwards.
void CallCounter::Disarm() noexcept { armed.store(false); }

// Four separate loads, not one snapshot: while armed, other threads may add between them.
CallCounter::Counts CallCounter::counts() noexcept {
  return Counts{allocations.load(), frees.load(), locks.load(), unlocks.load()};
}

}  // namespace quelmar_test

extern "C" {

void* malloc(size_t size) { return Allocate(size); }
void* calloc(size_t count, size_t size) {
  Count(allocations);
  return __libc_calloc(count, size);
}
// Counts as one allocation and no free, even when the block moves and the old one is released.
void* realloc(void* p, size_t size) {
  Count(allocations);
  return __libc_realloc(p, size);
}
// A free of null counts as well, so frees may exceed the blocks really released.
void free(void* p) { Release(p); }
void* memalign(size_t alignment, size_t size) { return AllocateAligned(alignment, size); }
void* aligned_alloc(size_t alignment, size_t size) { return AllocateAligned(alignment, size); }
// Reports failure through its return value, as POSIX requires, and leaves *out untouched then.
int posix_memalign(void** out, size_t alignment, size_t size) {
  void* p = AllocateAligned(alignment, size);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}

int pthread_mutex_lock(pthread_mutex_t* m) {
  Count(locks);
  return Real().mutexLock(m);
}
// The attempt is what counts: a try that finds the mutex busy adds one too, with no unlock to
// match.
int pthread_mutex_trylock(pthread_mutex_t* m) {
  Count(locks);
  return Real().mutexTryLock(m);
}
int pthread_mutex_unlock(pthread_mutex_t* m) {
  Count(unlocks);
  return Real().mutexUnlock(m);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
  Count(locks);
  return Real().rdLock(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
  Count(locks);
  return Real().wrLock(l);
}
int pthread_rwlock_unlock(pthread_rwlock_t* l) {
  Count(unlocks);
  return Real().rwUnlock(l);
}
int pthread_spin_lock(pthread_spinlock_t* l) {
  Count(locks);
  return Real().spinLock(l);
}
int pthread_spin_unlock(pthread_spinlock_t* l) {
  Count(unlocks);
  return Real().spinUnlock(l);
}
// The wait releases and retakes the mutex inside the C library, yet adds a single lock and no
// unlock here. Locks and unlocks therefore need not balance.
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
  Count(locks);
  return Real().condWait(c, m);
}
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) {
  Count(locks);
  return Real().condTimedWait(c, m, t);
}
int sem_wait(sem_t* s) {
  Count(locks);
  return Real().semWait(s);
}

}  // extern "C"

// operator new and delete count themselves and take memory straight from the C
// library, so that an allocation counts once.
void* operator new(size_t size) {
  // operator new must return a non-null pointer even for size 0, while malloc(0) may return null,
  // which the next line would take for exhaustion. Asking for one byte avoids that.
  void* p = Allocate(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
// Forwards to the single-object form, which does the counting; counting here too would double it.
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size == 0 ? 1 : size);
}
void* operator new(size_t size, std::align_val_t a) {
  void* p = AllocateAligned(static_cast<size_t>(a), size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t size, std::align_val_t a) { return operator new(size, a); }
// All the delete forms end in Release. Plain and aligned blocks come from the same C library heap,
// so its free needs neither the size nor the alignment.
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Release(p); }
