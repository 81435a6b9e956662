#pragma once
// The drag sentinel: an invisible band over the dwell zone that tells the engine whether the
// drag under way offers files. It is raised only while a trigger needs to know (its band
// refuses every drop), sits directly beneath the dock window, and is lowered as soon as a
// trigger fires or the drag ends. Windows: a layered window with an OLE drop target on the
// dock thread; Linux: an XdndAware input window served by `quorvantel-dnd`.

#include <cstdint>
#include <memory>

#include "modules/activation/engine/ports.hpp"
#include "shell/app.hpp"
#include "state/shared_preferences.hpp"

namespace quorvantel::modules::activation::drag_sentinel {

// What the dock thread that made the sentinel keeps while it runs, and drops on that thread.
// On Windows the band's window belongs to that thread: dropping the keeper takes the band down,
// and the process is without a sentinel until the next create. Linux's band has a thread of
// its own and stays for the process, so there the keeper holds nothing.
class Keeper {
 public:
  virtual ~Keeper() = default;
};

// From the dock's start, on the dock thread; every failure is logged and leaves no sentinel.
// While a sentinel exists another create makes none. Empty when nothing is to be kept.
[[nodiscard]] std::unique_ptr<Keeper> create(std::shared_ptr<state::SharedPreferences> preferences, shell::App app);
void raise(const engine::DwellZone::Rect& zone, std::uintptr_t dock_window);
void lower();
// Puts a raised band back directly beneath the dock (after the dock moved or the settings changed).
void reposition();
bool available();
bool file_drag_over_edge();
// The band's window (HWND on Windows, the X window id on Linux); 0 without a sentinel.
std::uintptr_t window();

// The sentinel as the engine sees it; none when no sentinel was created.
std::shared_ptr<engine::SentinelPort> engine_port();

}  // namespace quorvantel::modules::activation::drag_sentinel
