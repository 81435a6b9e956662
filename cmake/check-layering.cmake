# Checks which top-level folder of src/ may include which, and that no thread starts outside
# the platform's spawn functions. The exceptions are today's; the list may only shrink.
#   cmake -DSRC=<repo>/src -P check-layering.cmake
cmake_minimum_required(VERSION 3.25)

# Folder -> the other folders it may include. "app" is the entry, lib.* and app_context.*.
set(allowed_util log platform)
set(allowed_log platform)
set(allowed_platform log util)
set(allowed_json util)
set(allowed_preferences json util)
set(allowed_shell json log platform util)
set(allowed_state json log platform preferences util)
set(allowed_modules json log platform preferences shell state util)
set(allowed_commands json log modules platform preferences shell state util)
set(allowed_app commands json log modules platform preferences shell state util)

# Files allowed beyond their folder's row, each with the include it may make.
set(exceptions
  # AppState bundles the stash and the persister, and is handed to the shell.
  "state/app_state.hpp|modules/" "state/app_state.hpp|shell/" "state/app_state.cpp|modules/"
  # The history saves itself through the persister.
  "state/notification_history.hpp|modules/" "state/notification_history.cpp|modules/"
  # The conversion settings hold the conversion targets of the shared records.
  "preferences/conversion_settings.hpp|state/"
  # The stash calls commands::notify for its notices.
  "modules/stash/jobs/context.cpp|commands/" "modules/stash/ttl_sweeper.cpp|commands/"
  "modules/stash/jobs/conversion_job.cpp|commands/"
  # The on-demand windows read their settings from the one table beside the entry.
  "commands/windows.cpp|app/")

# Only the command layer, the entry and these look AppState up.
set(app_state_users modules/stash/jobs/conversion_job.cpp modules/stash/ttl_sweeper.cpp
    modules/activation/slot.hpp modules/activation/slot.cpp  # the engine lives in its AppState slot
    modules/tray/tray.cpp)  # the tray's menu works the dock and engine slots

# Where std::shared_mutex may stand: mingw-w64's can let a reader in beside a writer, so the
# program takes platform::SharedMutex.
set(shared_mutex_users platform/shared_mutex.hpp platform/linux/shared_mutex.cpp)

# Where threads may start.
set(thread_starters platform/thread.hpp platform/thread.cpp platform/linux/thread.cpp platform/win32/thread.cpp)

file(GLOB_RECURSE sources RELATIVE ${SRC} ${SRC}/*.cpp ${SRC}/*.hpp)
set(faults "")
foreach(file IN LISTS sources)
  string(REGEX MATCH "^[^/]+/" top "${file}")
  if(top STREQUAL "")
    set(top app)
  else()
    string(REPLACE "/" "" top "${top}")
  endif()
  file(STRINGS ${SRC}/${file} includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" inc "${line}")
    if(inc MATCHES "^(lib|app_context)\\.hpp$")
      set(itop app)
    elseif(inc MATCHES "^([^/]+)/")
      set(itop "${CMAKE_MATCH_1}")
    else()
      continue()
    endif()
    if(inc STREQUAL "state/app_state.hpp" AND NOT top MATCHES "^(app|commands|state)$" AND NOT file IN_LIST app_state_users)
      list(APPEND faults "${file} looks up AppState")
    endif()
    if(itop STREQUAL top OR itop IN_LIST allowed_${top} OR "${file}|${itop}/" IN_LIST exceptions)
      continue()
    endif()
    list(APPEND faults "${file} (${top}) includes ${inc}")
  endforeach()
  if(NOT file IN_LIST thread_starters)
    file(STRINGS ${SRC}/${file} starts
         REGEX "std::j?thread[ \t]*[({]|std::j?thread[ \t]+[A-Za-z_]+[ \t]*[({]|pthread_create|CreateThread|_beginthread|std::async")
    foreach(line IN LISTS starts)
      list(APPEND faults "${file} starts a thread outside spawn_named: ${line}")
    endforeach()
  endif()
  if(NOT file IN_LIST shared_mutex_users)
    file(STRINGS ${SRC}/${file} takes REGEX "std::shared_(timed_)?mutex")
    foreach(line IN LISTS takes)
      list(APPEND faults "${file} takes std::shared_mutex, not platform::SharedMutex: ${line}")
    endforeach()
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "layering:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "layering: ${count} files keep to the table")
