/*
 * Settles on one installation id per state folder for the life of the process: the remembered id,
 * else a valid stored one, else a new UUID. The lock is held throughout, so a second caller waits
 * and gets the first one's id.
 */
#include "modules/bug_report/installation.hpp"

#include <map>
#include <mutex>

#include "log/log.hpp"
#include "modules/bug_report/report.hpp"
#include "modules/persistence/loader.hpp"
#include "util/uuid.hpp"

namespace quorvantel::modules::bug_report {

std::string installation_id(persistence::Persister& persister) {
  // Two first uploads at once must not make two ids.
  static std::mutex lock_;
  static std::map<std::string, std::string, std::less<>> made_;  // by state folder
  std::lock_guard lock(lock_);
  std::string& made = made_[persister.folder()];
  if (!made.empty()) return made;
  auto stored = persistence::load<InstallationId>(persister.folder(), kInstallationFile);
  if (stored && util::is_uuid(stored->id)) {
    made = stored->id;
    return made;
  }
  // Remembered before saving, so a failed queue_save still leaves the same id for the rest of this
  // run.
  made = util::new_uuid_v4();
  if (auto queued = persister.queue_save(kInstallationFile, InstallationId{made}); !queued) {
    log::warn(kTarget, "bug_report: failed to queue the installation id: {}", queued.error());
  }
  return made;
}

std::string install_tag(std::string_view id) { return std::string(id.substr(0, kInstallTagChars)); }

}  // namespace quorvantel::modules::bug_report
