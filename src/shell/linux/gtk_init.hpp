#pragma once
// The one place GTK is initialised: on the main thread, before the loop runs, on X11 only.

namespace quorvantel::shell::linux_gtk {

// Initialises GTK once on the calling (main) thread; true when a display was opened. Later
// calls return the first answer. Without a display, windows are recorded and not shown.
bool init_gtk_on_main_thread();

// The first answer of init_gtk_on_main_thread; false before it was called.
bool gtk_ready();

}  // namespace quorvantel::shell::linux_gtk
