#pragma once
// One global input event as a hook listener reports it. Events carry no text: translating
// keys inside a low-level hook disturbs dead keys in other applications, and nothing reads it.

#include <cstdint>

#include "modules/activation/engine/keys.hpp"

namespace quorvantel::modules::activation::hooks {

enum class InputKind : std::uint8_t { KeyDown, KeyUp, ButtonDown, ButtonUp, PointerMove, Wheel };
enum class MouseButton : std::uint8_t { none, left, right, middle, other };

struct InputEvent {
  InputKind kind = InputKind::PointerMove;
  engine::HookKey key;               // KeyDown, KeyUp
  MouseButton button = MouseButton::none;  // ButtonDown, ButtonUp
  double x = 0;                      // PointerMove: screen pixels
  double y = 0;

  static InputEvent key_down(engine::HookKey k) { return {InputKind::KeyDown, k, MouseButton::none, 0, 0}; }
  static InputEvent key_up(engine::HookKey k) { return {InputKind::KeyUp, k, MouseButton::none, 0, 0}; }
  static InputEvent button_down(MouseButton b) { return {InputKind::ButtonDown, {}, b, 0, 0}; }
  static InputEvent button_up(MouseButton b) { return {InputKind::ButtonUp, {}, b, 0, 0}; }
  static InputEvent move(double x, double y) { return {InputKind::PointerMove, {}, MouseButton::none, x, y}; }
  static InputEvent wheel() { return {InputKind::Wheel, {}, MouseButton::none, 0, 0}; }
};

}  // namespace quorvantel::modules::activation::hooks
