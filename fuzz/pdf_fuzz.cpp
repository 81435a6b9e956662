// Every way the program reads a PDF, on arbitrary bytes: parsing, whole-document text,
// the image walk with its decoders and PNG re-encoding, and the text layouts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "log/log.hpp"
#include "modules/augment/convert/document/pdf_images.hpp"
#include "modules/augment/convert/document/pdf_layout.hpp"
#include "modules/augment/pdf/pdf.hpp"

namespace doc = quorvantel::modules::augment::convert::document;
namespace pdf = quorvantel::modules::augment::pdf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    quorvantel::log::set_console(false);
    // Debug records are built too, so their formatting is exercised.
    quorvantel::log::set_level(quorvantel::log::Level::debug);
    return true;
  }();
  (void)quiet;
  auto document = pdf::Document::open(std::string(reinterpret_cast<const char*>(data), size));
  if (!document) return 0;
  const auto text = document->text();
  const auto images = doc::extract_pdf_images(*document);
  if (text) {
    std::vector<std::string> references;
    for (std::size_t i = 0; i < images.size(); ++i) references.push_back("images/img-" + std::to_string(i + 1));
    (void)doc::pdf_text_to_markdown("fuzz", *text, references);
    (void)doc::pdf_text_to_html_page("fuzz", *text, references);
  }
  return 0;
}
