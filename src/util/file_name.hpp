#pragma once
// The extension of a file's name, as the file operations and previews read it. The readers
// differ only in what a leading dot means, so that is the one choice left to the caller.

#include <optional>
#include <string>
#include <string_view>

namespace quorvantel::util {

// The last component of a path written with either slash.
std::string_view file_name_of(std::string_view path);

enum class LeadingDot {
  starts_extension,  // ".pdf" has the extension "pdf"
  belongs_to_name,   // ".png" is a name without extension (a hidden file)
};

// The text after the last '.' of the path's last component, ASCII letters lower-cased; none
// when the name has no '.' or nothing follows the last one.
std::optional<std::string> file_name_extension(std::string_view path, LeadingDot leading);

}  // namespace quorvantel::util
