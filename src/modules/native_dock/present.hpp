#pragma once
// One visible frame of the dock from its state: per-frame bookkeeping (busy tracking, tile
// counts, menu labels, quick-look latch, hover-card height), one animation step, the painter,
// the window's place, the copy onto the screen, the hit lists for the pointer and click code,
// and finally the window's visibility and the timers. Dock thread only.

#include "modules/native_dock/dock_port.hpp"
#include "modules/native_dock/dock_state.hpp"

namespace quorvantel::modules::native_dock {

void present_dock_frame(DockWindowPort& port, DockState& state);

// The hover card's height for the rich card over these items: 168 for pictures and for
// documents with a preview, 48 otherwise, at least 34.
float rich_card_height(std::span<const state::StashItem> items);

}  // namespace quorvantel::modules::native_dock
