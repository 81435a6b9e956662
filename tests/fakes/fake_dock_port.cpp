/*
 * Port operations append an entry to `calls` and then update the state a test reads back, such as
 * visibility, armed timers and the last frame. Clearing `calls` leaves that other state as it was.
 * Nothing here takes a lock, so calls and reads must not overlap across threads.
 */
#include "fakes/fake_dock_port.hpp"

#include <algorithm>
#include <cstring>

namespace quorvantel::fakes {

std::size_t FakeDockPort::count(Call::Kind kind) const {
  return static_cast<std::size_t>(std::ranges::count_if(calls, [&](const Call& c) { return c.kind == kind; }));
}

std::vector<FakeDockPort::Call> FakeDockPort::calls_of(Call::Kind kind) const {
  std::vector<Call> out;
  for (const auto& c : calls)
    if (c.kind == kind) out.push_back(c);
  return out;
}

void FakeDockPort::present(const modules::native_dock::render::Pixmap& canvas, std::int32_t x, std::int32_t y) {
  using modules::native_dock::render::Pixmap;
  calls.push_back({Call::Kind::present, x, y, canvas.width(), canvas.height(), 0, {}});
  last_x = x;
  last_y = y;
  if (!keep_frames) return;
  // A copy the size of the canvas in memory that is reused while it is large enough (a
  // window's back buffer).
  if (!last_frame || last_frame->width() != canvas.width() || last_frame->height() != canvas.height()) {
    // Four bytes per pixel, multiplied as size_t because the first factor is widened.
    const std::size_t need = std::size_t{canvas.width()} * canvas.height() * 4;
    std::shared_ptr<modules::native_dock::render::PixelStore> store;
    if (last_frame && last_frame->store() && last_frame->store()->capacity() >= need) store = last_frame->store();
    // The local `store` keeps reusable memory alive while the old frame goes.
    last_frame.reset();
    // The extra quarter lets small growth reuse the memory: 100x100 needs 40000 bytes and asks for
    // 50000, so a later 110x110 (48400) still fits.
    if (!store) store = modules::native_dock::render::PixelStore::create(need + need / 4);
    last_frame = Pixmap::create_in(std::move(store), canvas.width(), canvas.height());
  }
  if (!last_frame) return;
  const auto from = canvas.bytes();
  std::memcpy(last_frame->bytes().data(), from.data(), from.size());
  last_frame->mark_dirty();
}

void FakeDockPort::show_no_activate() {
  calls.push_back({Call::Kind::show});
  window_visible = true;
}

void FakeDockPort::hide() {
  calls.push_back({Call::Kind::hide});
  window_visible = false;
}

void FakeDockPort::set_timer(std::uint32_t id, std::chrono::milliseconds period) {
  calls.push_back({Call::Kind::set_timer, 0, 0, 0, 0, id, period});
  // Arming an armed id replaces its period, while `calls` keeps both entries.
  armed[id] = period;
}

void FakeDockPort::kill_timer(std::uint32_t id) {
  calls.push_back({Call::Kind::kill_timer, 0, 0, 0, 0, id, {}});
  armed.erase(id);
}

}  // namespace quorvantel::fakes
