#pragma once
// The one current settings tree, shared by every thread. Readers take a shared copy of the
// pointer under the read lock and release it at once; the writer swaps in a whole new value.
// An old value lives until its last holder lets go of it.

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "platform/shared_mutex.hpp"
#include "preferences/preferences.hpp"

namespace quorvantel::state {

class SharedPreferences {
 public:
  explicit SharedPreferences(preferences::Preferences initial = preferences::Preferences::defaults())
      : current_(std::make_shared<const preferences::Preferences>(std::move(initial))) {}

  SharedPreferences(const SharedPreferences&) = delete;
  SharedPreferences& operator=(const SharedPreferences&) = delete;

  std::shared_ptr<const preferences::Preferences> get() const {
    std::shared_lock lock(mutex_);
    return current_;
  }

  void replace(preferences::Preferences next) {
    // Built before the lock is taken; the old value is let go after it is released.
    auto fresh = std::make_shared<const preferences::Preferences>(std::move(next));
    {
      std::unique_lock lock(mutex_);
      current_.swap(fresh);
    }
  }

 private:
  mutable platform::SharedMutex mutex_;
  std::shared_ptr<const preferences::Preferences> current_;
};

}  // namespace quorvantel::state
