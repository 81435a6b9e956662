// Text extraction and conversion of PDFs written by independent producers, with
// pdftotext as the referee of the words and their order.
#include <gtest/gtest.h>

#include "modules/augment/convert/document/convert_document.hpp"
#include "modules/augment/convert/document/pdf_layout.hpp"
#include "modules/augment/convert/document/text_transforms.hpp"
#include "modules/augment/convert/image/encode.hpp"
#include "modules/augment/pdf/pdf.hpp"
#include "modules/augment/convert/document/pdf_images.hpp"
#include "support/pdf_builder.hpp"
#include "support/pdf_referees.hpp"
#include "support/output_folder.hpp"

namespace quorvantel::test {
namespace {

namespace doc = modules::augment::convert::document;
namespace pdf = modules::augment::pdf;
using quorvantel::testing::write;

// A failure is recorded with EXPECT and an empty string comes back, so the calling test runs on
// and its own word checks then fail as well.
std::string text_of(const std::string& path) {
  auto document = pdf::open_file(path);
  EXPECT_TRUE(document) << (document ? "" : document.error());
  if (!document) return {};
  auto text = document->text();
  EXPECT_TRUE(text);
  return text ? *text : std::string();
}

std::string read_text(const std::filesystem::path& path) {
  auto bytes = read_bytes(path.string());
  return std::string(bytes.begin(), bytes.end());
}

// The vertical positions decide the paragraphs. The lines at 690 and 676 are 14 points apart,
// normal spacing for 12 point type, and belong together; the next one at 630 is 46 points lower
// and starts a new paragraph. The two lines in capitals are the headings, and the second showpage
// makes a second page.
constexpr const char* report_postscript = R"(%!PS
/Helvetica-Bold findfont 16 scalefont setfont
72 720 moveto (QUARTERLY REPORT) show
/Times-Roman findfont 12 scalefont setfont
72 690 moveto (The first paragraph starts here and) show
72 676 moveto (goes on over a second line.) show
72 630 moveto (Another paragraph follows, in the same serif face.) show
/Helvetica-Bold findfont 16 scalefont setfont
72 580 moveto (KEY FINDINGS) show
/Times-Roman findfont 12 scalefont setfont
72 550 moveto (Sales rose; costs fell.) show
showpage
/Times-Roman findfont 12 scalefont setfont
72 720 moveto (Second page text.) show
showpage
)";

TEST(PdfReferee, GhostscriptOutputHoldsTheRefereeWordsAndHeadings) {
  ScratchDir dir;
  write(dir / "report.ps", report_postscript);
  // The helper's failure is taken to mean that the tool is absent, so the test is skipped and not
  // failed. The same goes for pdftotext below.
  if (!ghostscript_pdf(dir.file("report.ps"), dir.file("report.pdf"))) GTEST_SKIP() << "gs is not installed";
  auto referee = pdftotext(dir.file("report.pdf"));
  if (!referee) GTEST_SKIP() << "pdftotext is not installed";
  const std::string text = text_of(dir.file("report.pdf"));
  EXPECT_EQ(first_missing_word(text, *referee), std::nullopt) << text << "\n--- referee:\n" << *referee;
  // The check above finds words that were lost; equal counts also catch words that were added,
  // doubled or split in two.
  EXPECT_EQ(words_of(text).size(), words_of(*referee).size());

  // The converter gets plain text without font sizes, so the headings have to be recognised from
  // the text itself, here from short lines in capitals. The name passed first becomes the top
  // heading, which puts those found in the text at the second level.
  const std::string markdown = doc::pdf_text_to_markdown("report", text, {});
  EXPECT_TRUE(markdown.starts_with("# report\n\n## QUARTERLY REPORT\n\n")) << markdown;
  EXPECT_NE(markdown.find("\n## KEY FINDINGS\n\n"), std::string::npos) << markdown;
  // A single newline between the two lines shows that the 14 point step was read as a line break
  // within one paragraph and not as a blank line between two.
  EXPECT_NE(markdown.find("The first paragraph starts here and\ngoes on over a second line.\n"), std::string::npos)
      << markdown;
  EXPECT_NE(markdown.find("\nSecond page text."), std::string::npos) << markdown;

  state::StashItem item;
  auto html = testing::convert_document_in(item, dir.file("report.pdf"), state::DocumentFormat::html, dir / "root");
  ASSERT_TRUE(html) << html.error().text();
  // Without pictures the staged path is the page itself, not a folder. Comparing it with the page
  // built from the text extracted above ties the whole conversion to the same extraction that the
  // referee has just checked.
  EXPECT_EQ(read_text(*html->stagedPath), doc::text_to_html_page(text));
}

TEST(PdfReferee, OfficeDocumentWithTwoFontsAndATable) {
  ScratchDir dir;
  // The office suite's HTML import leaves out the first paragraph, so a spare one leads.
  write(dir / "letter.html", R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<p>Status letter.</p>
<p style="font-family: 'DejaVu Sans'; font-size: 20pt"><b>PROJECT STATUS</b></p>
<p style="font-family: 'DejaVu Serif'">The build runs on two targets, and the tests pass on both of them.</p>
<p style="font-family: 'DejaVu Sans Mono'">Monospaced remark: größer als erwartet.</p>
<table border="1"><tr><th>Item</th><th>Owner</th></tr><tr><td>Parser</td><td>Alice</td></tr>
<tr><td>Renderer</td><td>Bob</td></tr></table>
</body></html>
)");
  // The profile folder lies inside the scratch folder, which keeps this run apart from the user's
  // own office settings and from an office that is already open.
  if (!office_pdf(dir.file("letter.html"), dir.path().string(), (dir / "profile").string())) {
    GTEST_SKIP() << "soffice is not installed or could not convert";
  }
  auto referee = pdftotext(dir.file("letter.pdf"));
  if (!referee) GTEST_SKIP() << "pdftotext is not installed";
  const std::string text = text_of(dir.file("letter.pdf"));
  EXPECT_EQ(first_missing_word(text, *referee), std::nullopt) << text << "\n--- referee:\n" << *referee;
  // These words come from different places: the heading in one font, the remark in another, and
  // cells from the header's column on both table rows. The word with the umlaut and the sharp s
  // shows that letters outside ASCII arrive as the UTF-8 that this source file holds.
  for (const char* word : {"PROJECT", "größer", "Parser", "Alice", "Renderer", "Bob"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word;
  }
  const std::string markdown = doc::pdf_text_to_markdown("letter", text, {});
  // The heading has to be found in the output of a second producer too, where fonts are embedded
  // and text is placed differently from the hand-written PostScript.
  EXPECT_NE(markdown.find("## PROJECT STATUS\n\n"), std::string::npos) << markdown;
}

TEST(PdfReferee, TwoJpegsFromImg2pdfBecomeTheReportFolder) {
  if (!has_tool("img2pdf")) GTEST_SKIP() << "img2pdf is not installed";
  ScratchDir dir;
  // Different sizes, 40 by 30 and 20 by 50, give different files, so the comparison below can tell
  // which picture landed under which name.
  const auto a = *img::encode_jpeg(pattern(40, 30), 85);
  const auto b = *img::encode_jpeg(pattern(20, 50), 85);
  write_bytes(dir.file("a.jpg"), a);
  write_bytes(dir.file("b.jpg"), b);
  ASSERT_EQ(run_command("img2pdf " + quoted(dir.file("a.jpg")) + " " + quoted(dir.file("b.jpg")) + " -o " +
                        quoted(dir.file("report.pdf")))
                .status,
            0);
  state::StashItem item;
  auto out = testing::convert_document_in(item, dir.file("report.pdf"), state::DocumentFormat::html, dir / "root");
  ASSERT_TRUE(out) << out.error().text();
  // Pictures change the shape of the result: the page needs files beside it, so the item becomes a
  // folder named after the PDF, with the page and an images folder inside.
  EXPECT_EQ(out->kind, state::StashItemKind::folder);
  const std::filesystem::path folder = *out->stagedPath;
  EXPECT_EQ(folder.filename(), "report");
  // img2pdf writes a linearised file, whose object numbers need not follow the pages; the
  // files are numbered by object number.
  const auto first = read_bytes((folder / "images/img-001.jpg").string());
  const auto second = read_bytes((folder / "images/img-002.jpg").string());
  // Whole files are compared, so the JPEG data must come out of the PDF byte for byte; decoding
  // and encoding again would fail here even if the picture looked the same.
  EXPECT_TRUE((first == a && second == b) || (first == b && second == a));
  const std::string page = read_text(folder / "report.html");
  EXPECT_NE(page.find("<h1>report</h1>\n"), std::string::npos);
  // The figures follow the file numbers, and the links are relative to the page, so the folder can
  // be moved as a whole.
  EXPECT_NE(page.find("<h2>Images</h2>\n<figure><img src=\"images/img-001.jpg\" alt=\"Image 1\"/></figure>\n"
                      "<figure><img src=\"images/img-002.jpg\" alt=\"Image 2\"/></figure>\n"),
            std::string::npos)
      << page;
}

TEST(PdfReferee, ObjectStreamsAndEmptyUserPasswordReadAsThePlainFile) {
  if (!has_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  ScratchDir dir;
  const auto jpeg = *img::encode_jpeg(pattern(12, 9), 85);
  const std::string jpeg_text(jpeg.begin(), jpeg.end());
  // The dictionary has to describe the stream that follows it: 12 by 9 pixels, 8 bits a channel,
  // and DCTDecode because the bytes are a finished JPEG file.
  write(dir / "plain.pdf",
        build_pdf({.lines = {"Object streams and encryption"},
                   .images = {{"/Width 12 /Height 9 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                               jpeg_text}}}));
  const std::string plain = quoted(dir.file("plain.pdf"));
  // Packs objects into compressed streams, so the reader has to unpack those before it can find
  // the pages and the fonts.
  ASSERT_EQ(run_command("qpdf --object-streams=generate " + plain + " " + quoted(dir.file("objstm.pdf"))).status, 0);
  // The arguments are user password, owner password and key length. With an empty user password
  // the contents are still encrypted, but a reader may open the file without asking, so the
  // extraction has to decrypt it by itself.
  ASSERT_EQ(run_command("qpdf --encrypt '' owner-secret 256 -- " + plain + " " + quoted(dir.file("locked.pdf"))).status,
            0);
  for (const char* name : {"objstm.pdf", "locked.pdf"}) {
    auto document = pdf::open_file(dir.file(name));
    ASSERT_TRUE(document) << name << ": " << document.error();
    EXPECT_EQ(*document->text(), "Object streams and encryption\n\n") << name;
    auto images = doc::extract_pdf_images(*document);
    ASSERT_EQ(images.size(), 1u) << name;
    // The JPEG must equal the input exactly: a stream left encrypted, or decrypted with the wrong
    // key, would differ from the first bytes on.
    EXPECT_EQ(std::string(images[0].bytes.begin(), images[0].bytes.end()), jpeg_text) << name << ": decrypted";
  }
  // With a user password that is not empty the file must be refused on opening, with a clear
  // message, instead of yielding unreadable text.
  ASSERT_EQ(run_command("qpdf --encrypt user-secret owner-secret 256 -- " + plain + " " + quoted(dir.file("pw.pdf"))).status,
            0);
  auto locked = pdf::open_file(dir.file("pw.pdf"));
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error(), "the document is encrypted with a password");
}

}  // namespace
}  // namespace quorvantel::test
