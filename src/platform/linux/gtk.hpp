#pragma once
// GTK on the main thread, started once by whoever needs it first.

namespace quorvantel::platform {

// Main thread only: true when GTK has a display (initialising GTK when nobody has yet).
bool ensure_gtk_display();

}  // namespace quorvantel::platform
