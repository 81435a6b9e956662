#pragma once
// Waiting for a state that another thread, process or window system brings about: the
// condition is polled until it holds or a limit passes. The limit is only how long a test
// gives a failure before reporting it; a condition that holds ends the wait at once.

#include <chrono>
#include <thread>

#ifdef _WIN32
// As <windows.h> declares it, without all that header brings.
extern "C" __declspec(dllimport) void __stdcall Sleep(unsigned long milliseconds);
#endif

namespace quorvantel::testing {

// The short pause between two polls. On Windows the system's own: the standard library's sleep
// there goes through winpthreads, whose timed wait repeats until the tick count has moved on, and
// under wine a test has twice been found in that loop minutes after its 10 ms were up.
inline void pause_between_polls() {
#ifdef _WIN32
  ::Sleep(10);
#else
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
#endif
}

// A start of the program under the sanitizers beside a full parallel run has taken over ten
// seconds; a wait that passes costs no more for the margin.
inline constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(30);

// Polls `done` until it holds or `limit` passes, calling `pump` between polls: it runs what is
// queued for this thread (a main context, a message queue) and says whether it ran anything;
// when it ran nothing there is a short pause before the next poll.
template <class Done, class Pump>
bool eventually(Done&& done, std::chrono::milliseconds limit, Pump&& pump) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    if (!pump()) pause_between_polls();
  }
}

// Polls `done` until it holds or `limit` passes; true when it held.
template <class Done>
bool eventually(Done&& done, std::chrono::milliseconds limit = kPatience) {
  return eventually(done, limit, [] { return false; });
}

}  // namespace quorvantel::testing
