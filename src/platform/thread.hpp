#pragma once
// Running work on a thread with a stack of a given size (std::thread cannot ask for one).

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace quorvantel::platform {

// Runs `body` on a new thread of `stack_bytes` and waits for it to end; an error when the
// thread could not be started. `body` must not throw.
std::expected<void, std::string> run_with_stack(std::size_t stack_bytes, const std::function<void()>& body);

}  // namespace quorvantel::platform
