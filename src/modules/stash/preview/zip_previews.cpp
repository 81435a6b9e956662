/*
 * Pulls preview material out of ZIP-based documents. For a thumbnail, the extension selects a list
 * of entry names, and the first usable entry is encoded into a data URL. For DOCX text, the main
 * document part is scanned for text runs by plain string search, without an XML parser, and
 * entities are decoded at the end. Entry reads carry a size limit.
 */
#include "modules/stash/preview/zip_previews.hpp"

#include <array>
#include <span>

#include "modules/augment/archive/zip_io.hpp"
#include "util/utf8.hpp"

namespace quorvantel::modules::stash {
namespace {

using augment::archive::ZipReader;

constexpr std::array<std::string_view, 2> open_document_thumbnails{"Thumbnails/thumbnail.png", "Thumbnails/thumbnail.jpg"};
constexpr std::array<std::string_view, 3> office_thumbnails{"docProps/thumbnail.jpeg", "docProps/thumbnail.jpg",
                                                            "docProps/thumbnail.png"};

// The order of each list is the order of preference. An empty span means the extension has no
// known thumbnail, and the caller then never opens the file.
std::span<const std::string_view> thumbnail_entries(std::string_view extension) {
  if (extension == "odt" || extension == "odp" || extension == "ods") return open_document_thumbnails;
  if (extension == "docx" || extension == "pptx" || extension == "xlsx") return office_thumbnails;
  return {};
}

std::string_view mime_of_entry(std::string_view name) { return name.ends_with(".png") ? "image/png" : "image/jpeg"; }

std::string base64(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for every started group of three bytes: 4 bytes need (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const auto v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                   static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += alphabet[(v >> shift) & 63];
  }
  // One or two bytes left over are padded to four characters: the single byte 0x4D gives the
  // indexes 19 and 16, so "TQ==".
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::size_t code_points(std::string_view text) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter counts
  // once.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

}  // namespace

std::optional<std::string> embedded_thumbnail(const std::filesystem::path& file, std::string_view extension) {
  const auto names = thumbnail_entries(extension);
  if (names.empty()) return std::nullopt;
  auto reader = ZipReader::open(file);
  if (!reader) return std::nullopt;
  for (std::string_view name : names) {
    auto bytes = reader->read_named(name, max_thumbnail_entry);
    // A missing, unreadable or empty entry only moves on to the next name.
    if (!bytes || bytes->empty()) continue;
    return "data:" + std::string(mime_of_entry(name)) + ";base64," + base64(*bytes);
  }
  return std::nullopt;
}

std::string decode_xml_entities(std::string_view text) {
  static constexpr std::pair<std::string_view, char> references[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (auto [reference, ch] : references) {
        if (text.substr(i).starts_with(reference)) {
          out += ch;
          i += reference.size();
          replaced = true;
          break;
        }
      }
    }
    // Input is consumed once and output is never rescanned, so "&amp;lt;" becomes "&lt;" and not
    // "<". An unknown reference is copied byte by byte.
    if (!replaced) out += text[i++];
  }
  return out;
}

std::optional<std::string> docx_text(const std::filesystem::path& file) {
  auto reader = ZipReader::open(file);
  if (!reader) return std::nullopt;
  auto xml = reader->read_named("word/document.xml", max_document_entry);
  if (!xml || !util::is_valid_utf8(*xml)) return std::nullopt;
  const std::string_view x = *xml;
  std::string out;
  std::size_t chars = 0;
  for (std::size_t pos = 0;;) {
    const std::size_t at = x.find("<w:t", pos);
    if (at == std::string_view::npos) break;
    const std::size_t after = at + 4;
    if (after >= x.size()) break;
    const char next = x[after];
    // An empty element, <w:t/>, holds no text and adds no space.
    if (next == '/') {
      pos = after + 1;
      continue;
    }
    if (next != ' ' && next != '>') {  // <w:tab>, <w:tbl>, <w:tc>, <w:tr> ...
      pos = after;
      continue;
    }
    const std::size_t open_end = x.find('>', after);
    if (open_end == std::string_view::npos) break;
    const std::size_t close = x.find('<', open_end + 1);
    if (close == std::string_view::npos) break;
    const std::string_view run = x.substr(open_end + 1, close - open_end - 1);
    out.append(run);
    out += ' ';
    chars += code_points(run) + 1;
    // Resumes on the '<' itself, since that may already begin the next run.
    pos = close;
    // Tested after a whole run is appended, so runs are never split and the text may exceed the
    // limit. Entities count undecoded here: "&amp;" is five.
    if (chars > docx_text_limit) break;
  }
  if (out.empty()) return std::nullopt;
  // Decoding waits until the scan is over, so a '<' produced from "&lt;" cannot be mistaken for
  // markup.
  return decode_xml_entities(out);
}

}  // namespace quorvantel::modules::stash
