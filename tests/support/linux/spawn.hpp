#pragma once
// Starts a program for a black-box test: no arguments, exactly the environment given, its
// standard output to /dev/null.

#include <fcntl.h>
#include <spawn.h>

#include <string>
#include <vector>

namespace quorvantel::testing {

// The child's pid, or 0 when it could not be started.
inline pid_t spawn_with_env(const char* program, std::vector<std::string> env) {
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, program, &actions, nullptr, argv, envp.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace quorvantel::testing
