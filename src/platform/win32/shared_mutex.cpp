/*
 * Implements a reader-writer lock as a Windows slim lock built inside the object's own bytes. The
 * lock is not recursive, so a thread must not take it again while holding it, and each release
 * must match the mode that was taken.
 */
#include "platform/shared_mutex.hpp"

#include <windows.h>

#include <new>

namespace quorvantel::platform {
namespace {

// The lock is built in raw storage, so the build must stop if it would not fit.
static_assert(sizeof(SRWLOCK) <= 56 && alignof(SRWLOCK) <= alignof(void*));

SRWLOCK* native(std::byte* storage) { return std::launder(reinterpret_cast<SRWLOCK*>(storage)); }

}  // namespace

// A slim lock needs no set-up beyond its zero value and holds nothing to release.
SharedMutex::SharedMutex() noexcept { new (storage_) SRWLOCK(SRWLOCK_INIT); }
SharedMutex::~SharedMutex() = default;

void SharedMutex::lock() { AcquireSRWLockExclusive(native(storage_)); }
bool SharedMutex::try_lock() { return TryAcquireSRWLockExclusive(native(storage_)) != 0; }
void SharedMutex::unlock() { ReleaseSRWLockExclusive(native(storage_)); }
void SharedMutex::lock_shared() { AcquireSRWLockShared(native(storage_)); }
bool SharedMutex::try_lock_shared() { return TryAcquireSRWLockShared(native(storage_)) != 0; }
void SharedMutex::unlock_shared() { ReleaseSRWLockShared(native(storage_)); }

}  // namespace quorvantel::platform
