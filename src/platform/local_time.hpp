#pragma once
// The wall-clock time of the machine's own time zone, broken down for names and log lines.

namespace quorvantel::platform {

struct LocalTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  int millisecond = 0;
};

LocalTime local_now();

}  // namespace quorvantel::platform
