// Stands in until the real document conversion replaces this file.
#include "modules/augment/convert/document/convert_document.hpp"

namespace quorvantel::modules::augment::convert::document {

std::expected<state::StashItem, AugmentError> convert_document(const state::StashItem&, std::string_view,
                                                               state::DocumentFormat, const std::filesystem::path&) {
  return std::unexpected(AugmentError::unsupported_kind());
}

}  // namespace quorvantel::modules::augment::convert::document
