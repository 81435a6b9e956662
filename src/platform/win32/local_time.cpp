/*
 * Reads the wall clock in the machine's own time zone, down to the millisecond.
 */
#include "platform/local_time.hpp"

#include <windows.h>

namespace quorvantel::platform {

LocalTime local_now() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

}  // namespace quorvantel::platform
