#pragma once
// Which of the shell's notification states hold the dock back: someone is busy in a full-screen
// application, a Direct3D game or a presentation. Every other state, and a failed query, does not.

#include <windows.h>
#include <shellapi.h>

namespace quorvantel::modules::activation::engine {

inline bool notification_state_blocks(HRESULT queried, QUERY_USER_NOTIFICATION_STATE state) {
  return SUCCEEDED(queried) &&
         (state == QUNS_BUSY || state == QUNS_RUNNING_D3D_FULL_SCREEN || state == QUNS_PRESENTATION_MODE);
}

}  // namespace quorvantel::modules::activation::engine
