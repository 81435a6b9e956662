// The process's one sentinel, started with the dock and kept until the process ends.

#include <atomic>

#include "modules/activation/drag_sentinel/drag_sentinel.hpp"
#include "modules/activation/drag_sentinel/linux/xdnd_sentinel.hpp"

namespace quorvantel::modules::activation::drag_sentinel {
namespace {

// Written once by `create`, before any engine can start; never freed (threads still read it
// while the process leaves).
std::atomic<XdndSentinel*> g_sentinel{nullptr};

}  // namespace

std::unique_ptr<Keeper> create(std::shared_ptr<state::SharedPreferences>, shell::App) {
  if (g_sentinel.load() == nullptr) g_sentinel.store(XdndSentinel::start().release());
  return nullptr;
}

void raise(const engine::DwellZone::Rect& zone, std::uintptr_t dock_window) {
  if (auto* sentinel = g_sentinel.load()) sentinel->raise(zone, dock_window);
}

void lower() {
  if (auto* sentinel = g_sentinel.load()) sentinel->lower();
}

void reposition() {
  if (auto* sentinel = g_sentinel.load()) sentinel->reposition();
}

bool available() { return g_sentinel.load() != nullptr; }

bool file_drag_over_edge() {
  auto* sentinel = g_sentinel.load();
  return sentinel != nullptr && sentinel->file_drag_over_edge();
}

std::uintptr_t window() {
  auto* sentinel = g_sentinel.load();
  return sentinel != nullptr ? sentinel->window() : 0;
}

}  // namespace quorvantel::modules::activation::drag_sentinel
