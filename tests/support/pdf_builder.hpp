#pragma once
// A tiny PDF writer for tests: one page of text lines in Helvetica, image XObjects with
// the dictionaries and stored bytes a test asks for, and a cross-reference table that
// can be broken on purpose.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvantel::test {

struct PdfImageObject {
  std::string dict;  // entries besides /Type, /Subtype and /Length, e.g. "/Width 2 /Height 2 ..."
  std::string data;  // the stored bytes
};

struct PdfSpec {
  std::vector<std::string> lines{};      // page text, top to bottom
  std::vector<PdfImageObject> images{};  // objects in this order; the page draws them last first
  std::string padding{};                 // bytes of an unused stream, to set the file size
  bool broken_xref = false;             // every offset in the table written as 0
};

inline std::string zlib_compress(std::string_view data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), 9);
  out.resize(size);
  return out;
}

inline std::string pdf_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

inline std::string build_pdf(const PdfSpec& spec) {
  std::vector<std::string> objects;  // object n is objects[n - 1]
  auto stream = [](std::string dict, std::string_view data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + std::string(data) +
           "\nendstream";
  };
  std::string content = "BT /F1 12 Tf 72 740 Td 14 TL\n";
  for (const auto& line : spec.lines) content += "(" + pdf_escape(line) + ") Tj T*\n";
  content += "ET\n";
  std::string xobjects;
  const int first_image = 6;
  for (std::size_t i = spec.images.size(); i-- > 0;) {
    const std::string name = "/Im" + std::to_string(i + 1);
    xobjects += name + " " + std::to_string(first_image + static_cast<int>(i)) + " 0 R ";
    content += "q 50 0 0 50 " + std::to_string(72 + 60 * i) + " 300 cm " + name + " Do Q\n";
  }
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 4 "
                    "0 R >> /XObject << " + xobjects + ">> >> >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  objects.push_back(stream("", content));
  for (const auto& image : spec.images) objects.push_back(stream("/Type /XObject /Subtype /Image " + image.dict, image.data));
  if (!spec.padding.empty()) objects.push_back(stream("", spec.padding));

  std::string out = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", spec.broken_xref ? std::size_t{0} : offset);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace quorvantel::test
