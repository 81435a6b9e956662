/*
 * Builds the display text of an error by visiting its variant. std::visit needs an overload for
 * every alternative, so adding one to the variant without a matching operator() here fails to
 * compile.
 */
#include "modules/augment/error.hpp"

namespace quorvantel::modules::augment {

std::string AugmentError::text() const {
  struct Visitor {
    std::string operator()(const Io& e) const { return "I/O error: " + e.error.message; }
    std::string operator()(const Image& e) const { return "image processing error: " + e.text; }
    std::string operator()(const Zip& e) const { return "zip error: " + e.text; }
    std::string operator()(const UnsupportedKind&) const { return "unsupported item type for this augmentation"; }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace quorvantel::modules::augment
