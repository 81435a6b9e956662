#pragma once
// Independent PDF producers (Ghostscript, LibreOffice, img2pdf) and the text referee
// (pdftotext) for the document tests and the benchmark. Each returns false or nothing
// when its tool is missing, so callers can skip.

#include <optional>
#include <string>
#include <vector>

#include "support/image_tools.hpp"

namespace quorvantel::test {

// Ghostscript's PDF of a PostScript program.
inline bool ghostscript_pdf(const std::string& postscript_path, const std::string& pdf_path) {
  if (!has_tool("gs")) return false;
  return run_command("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=" + quoted(pdf_path) + " " +
                     quoted(postscript_path))
             .status == 0;
}

// LibreOffice's PDF of a document, written beside it with the extension pdf. Its profile
// lives in `profile_dir`, so parallel runs do not share one.
inline bool office_pdf(const std::string& document_path, const std::string& out_dir, const std::string& profile_dir) {
  if (!has_tool("soffice")) return false;
  return run_command("soffice -env:UserInstallation=file://" + profile_dir +
                     " --headless --convert-to pdf --outdir " + quoted(out_dir) + " " + quoted(document_path))
             .status == 0;
}

// pdftotext's text of the whole document.
inline std::optional<std::string> pdftotext(const std::string& pdf_path) {
  if (!has_tool("pdftotext")) return std::nullopt;
  auto result = run_command("pdftotext -q -enc UTF-8 " + quoted(pdf_path) + " -");
  if (result.status != 0) return std::nullopt;
  return result.output;
}

inline std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The first word of `expected` that `text` lacks in order, or none when it holds all.
inline std::optional<std::string> first_missing_word(const std::string& text, const std::string& expected) {
  const auto have = words_of(text);
  std::size_t at = 0;
  for (const auto& word : words_of(expected)) {
    while (at < have.size() && have[at] != word) ++at;
    if (at == have.size()) return word;
    ++at;
  }
  return std::nullopt;
}

}  // namespace quorvantel::test
