// A stand-in installer for the update tests under wine: records that it was started, with
// which arguments, and what the state file named in QV_PROBE_PREFS held at that moment.
#include <cstdlib>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
  const char* out = std::getenv("QV_PROBE_OUT");
  const char* prefs = std::getenv("QV_PROBE_PREFS");
  if (out == nullptr) return 2;
  std::ostringstream record;
  record << "arguments " << (argc - 1) << "\n";
  for (int i = 1; i < argc; ++i) record << argv[i] << "\n";
  std::ifstream in(prefs != nullptr ? prefs : "", std::ios::binary);
  if (in) {
    record << "prefs " << in.rdbuf();
  } else {
    record << "prefs missing";
  }
  // Written whole under a temporary name, so the test never reads half a record.
  const std::string temp = std::string(out) + ".part";
  std::ofstream(temp, std::ios::binary) << record.str();
  std::rename(temp.c_str(), out);
  return 0;
}
