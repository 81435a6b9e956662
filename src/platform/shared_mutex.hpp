#pragma once
// A reader-writer lock, for std::shared_lock and std::unique_lock. The program's own rather than
// std::shared_mutex: under mingw-w64 that sits on winpthreads' read-write lock, whose first use
// by two threads at once can fail, and libstdc++ goes on as though the lock were held (a reader
// then runs beside a writer, and its unlock spoils the lock for good). Windows has its slim
// reader-writer lock; Linux keeps std::shared_mutex. Neither is recursive.

#include <cstddef>

namespace quorvantel::platform {

class SharedMutex {
 public:
  SharedMutex() noexcept;
  ~SharedMutex();
  SharedMutex(const SharedMutex&) = delete;
  SharedMutex& operator=(const SharedMutex&) = delete;

  void lock();
  bool try_lock();
  void unlock();
  void lock_shared();
  bool try_lock_shared();
  void unlock_shared();

 private:
  // Room for either target's lock (glibc's read-write lock is the larger, 56 bytes).
  alignas(void*) std::byte storage_[56];
};

}  // namespace quorvantel::platform
