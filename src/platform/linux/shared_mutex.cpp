/*
 * Builds a std::shared_mutex inside the object's own storage_ bytes and forwards the locking calls
 * to it.
 */
#include "platform/shared_mutex.hpp"

#include <new>
#include <shared_mutex>

namespace quorvantel::platform {
namespace {

// Placement new checks neither size nor alignment, so a mutex that does not fit has to stop the
// build here.
static_assert(sizeof(std::shared_mutex) <= 56 && alignof(std::shared_mutex) <= alignof(void*));

// launder is needed because a pointer to the bytes is not yet a pointer to the mutex living in
// them.
std::shared_mutex& native(std::byte* storage) { return *std::launder(reinterpret_cast<std::shared_mutex*>(storage)); }

}  // namespace

SharedMutex::SharedMutex() noexcept { new (storage_) std::shared_mutex; }
// The mutex sits in raw bytes, so nothing but this explicit call would destroy it.
SharedMutex::~SharedMutex() { native(storage_).~shared_mutex(); }

void SharedMutex::lock() { native(storage_).lock(); }
bool SharedMutex::try_lock() { return native(storage_).try_lock(); }
void SharedMutex::unlock() { native(storage_).unlock(); }
void SharedMutex::lock_shared() { native(storage_).lock_shared(); }
bool SharedMutex::try_lock_shared() { return native(storage_).try_lock_shared(); }
void SharedMutex::unlock_shared() { native(storage_).unlock_shared(); }

}  // namespace quorvantel::platform
