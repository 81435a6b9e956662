// The application lives until the process ends: its state is held by detached threads (the
// persister, the sweeper) and by the shell's own callbacks. Tests that start the whole app
// leave it so on purpose; leak checking stays on for everything else.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:quorvantel::run\n"
         "leak:quorvantel::app_setup\n"
         "leak:quorvantel::state::AppState::create\n"
         "leak:quorvantel::testing::StartUp\n"
         // A replaced staging root stays allocated: another thread may still read it.
         "leak:override_staging_root\n";
}
