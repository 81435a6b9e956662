#include "modules/stash/jobs/notices.hpp"

#include <fmt/format.h>

#include <limits>

#include "platform/names.hpp"

namespace quorvantel::modules::stash::jobs {
std::string path_display_name(const std::filesystem::path& path) {
  // "a/b/" names b, as a dropped folder given with its separator does.
  const auto last = path.has_filename() ? path.filename()
                    : path.has_relative_path() ? path.parent_path().filename()
                                               : std::filesystem::path();
  if (!last.empty())
    if (auto text = platform::path_to_unicode(last)) return *text;
  return platform::path_to_display(path);
}

std::string size_change_text(std::uint64_t old_size, std::uint64_t new_size) {
  if (old_size == 0) return "done";
  // In 128 bits the difference of two sizes times 100 cannot overflow; the quotient saturates.
  const __int128 percent = (static_cast<__int128>(new_size) - old_size) * 100 / old_size;
  constexpr auto lo = std::numeric_limits<std::int64_t>::min(), hi = std::numeric_limits<std::int64_t>::max();
  return fmt::format("{:+}%", static_cast<std::int64_t>(percent < lo ? lo : percent > hi ? hi : percent));
}

std::string busy_message(std::string_view name) { return fmt::format("\"{}\" is busy with another operation.", name); }

}  // namespace quorvantel::modules::stash::jobs
