/*
 * Converts between Markdown, HTML and plain text on whole strings in memory. The two Markdown
 * functions share one path: make_parser attaches extensions, parse hands over a tree, and then
 * either the tree is walked for its literals or cmark renders it as HTML. HTML to text does
 * without a parser, dropping tags character by character before it decodes entities and thins out
 * blank lines. The cmark objects sit in owning pointers declared in the order parser, tree,
 * iterator, so they are freed in reverse.
 */
#include "modules/augment/convert/document/text_transforms.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "modules/augment/convert/document/unicode.hpp"

namespace quorvantel::modules::augment::convert::document {

namespace {

struct ParserFree {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeFree {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};
struct IterFree {
  void operator()(cmark_iter* i) const { cmark_iter_free(i); }
};
using Parser = std::unique_ptr<cmark_parser, ParserFree>;
using Node = std::unique_ptr<cmark_node, NodeFree>;

// The extension registry is process-wide; filling it is not safe to race.
void register_extensions() {
  static std::once_flag once;
  std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

// Registration must come first, since the lookup finds extensions by name in that registry. A name
// it does not find is passed over, and the parser then works without that syntax.
Parser make_parser(int options, std::initializer_list<const char*> extensions) {
  register_extensions();
  Parser parser(cmark_parser_new(options));
  for (const char* name : extensions) {
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) cmark_parser_attach_syntax_extension(parser.get(), ext);
  }
  return parser;
}

// Finishing closes the blocks still open and gives up the tree, which the returned pointer then
// owns apart from the parser.
Node parse(cmark_parser* parser, std::string_view text) {
  cmark_parser_feed(parser, text.data(), text.size());
  return Node(cmark_parser_finish(parser));
}

// Nodes that carry no string give null, which adds nothing.
void append_literal(std::string& out, cmark_node* node) {
  if (const char* literal = cmark_node_get_literal(node)) out += literal;
}

// A paragraph in an item of a tight list is no block of its own: its end adds no line.
bool in_tight_item(cmark_node* paragraph) {
  cmark_node* item = cmark_node_parent(paragraph);
  if (item == nullptr || cmark_node_get_type(item) != CMARK_NODE_ITEM) return false;
  cmark_node* list = cmark_node_parent(item);
  return list != nullptr && cmark_node_get_list_tight(list) != 0;
}

// Ends a line, but leaves at most one blank one when nested blocks close together: for a tight
// list of "a" and "b" the item ends give "a\nb\n", the list end adds a second line feed, and the
// end of an enclosing quote adds nothing.
void end_block(std::string& out) {
  if (out.size() >= 2 && out.ends_with("\n\n")) return;
  out += '\n';
}

// `from` must not be empty: an empty match would leave `start` in place and the loop would not
// end. Inserted text is not searched again within the same call.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(from, start)) != std::string::npos; start = at + from.size()) {
    out.append(text, start, at - start);
    out += to;
  }
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

// One pass gives what replacing "&" first and then the others would.
void append_escaped(std::string& out, std::string_view text, bool quotes) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // Without `quotes` the character falls through and is copied; element text may hold it bare,
      // a double-quoted attribute value may not.
      case '"':
        if (quotes) {
          out += "&quot;";
          break;
        }
        [[fallthrough]];
      default: out += c;
    }
  }
}

}  // namespace

std::string markdown_to_text(std::string_view markdown) {
  Parser parser = make_parser(CMARK_OPT_DEFAULT, {"table", "strikethrough"});
  Node doc = parse(parser.get(), markdown);
  std::string out;
  std::unique_ptr<cmark_iter, IterFree> iter(cmark_iter_new(doc.get()));
  for (cmark_event_type ev; (ev = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
    cmark_node* node = cmark_iter_get_node(iter.get());
    const cmark_node_type type = cmark_node_get_type(node);
    if (ev == CMARK_EVENT_ENTER) {
      switch (type) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
        case CMARK_NODE_HTML_BLOCK: append_literal(out, node); break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK: out += '\n'; break;
        case CMARK_NODE_CODE_BLOCK:
          // A leaf here: its text and its end in one step.
          append_literal(out, node);
          end_block(out);
          break;
        default: break;
      }
      continue;
    }
    // Leaves produce no exit event, so just the container nodes get here.
    switch (type) {
      case CMARK_NODE_PARAGRAPH:
        if (!in_tight_item(node)) end_block(out);
        break;
      case CMARK_NODE_HEADING:
      case CMARK_NODE_BLOCK_QUOTE:
      case CMARK_NODE_LIST:
      case CMARK_NODE_ITEM: end_block(out); break;
      default: break;
    }
  }
  out.resize(trim_end(out).size());
  return out;
}

std::string markdown_to_html(std::string_view markdown) {
  // CMARK_OPT_UNSAFE makes the renderer write raw HTML instead of a placeholder comment, while
  // CMARK_OPT_FOOTNOTES acts during parsing, so parser and renderer are given the same set.
  const int options = CMARK_OPT_DEFAULT | CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES;
  Parser parser = make_parser(options, {"table", "strikethrough", "tasklist"});
  Node doc = parse(parser.get(), markdown);
  char* html = cmark_render_html(doc.get(), options, cmark_parser_get_syntax_extensions(parser.get()));
  std::string out;
  if (html != nullptr) {
    out.reserve(markdown.size() + markdown.size() / 2);
    out += html;
    // The rendered buffer belongs to the caller, so it is copied and then freed here.
    std::free(html);
  }
  return out;
}

std::string html_to_text(std::string_view html) {
  std::string stripped;
  stripped.reserve(html.size());
  bool in_tag = false;
  for (char c : html) {
    if (c == '<') {
      in_tag = true;
    } else if (c == '>') {
      in_tag = false;
    } else if (!in_tag) {
      stripped += c;
    }
  }
  // Decoding waits until the tags are gone: decoded earlier, the "<" from "a &lt; b" would have
  // opened a tag and swallowed the text after it.
  replace_all(stripped, "&nbsp;", " ");
  replace_all(stripped, "&amp;", "&");
  replace_all(stripped, "&lt;", "<");
  replace_all(stripped, "&gt;", ">");
  replace_all(stripped, "&quot;", "\"");
  replace_all(stripped, "&apos;", "'");

  std::string out;
  out.reserve(stripped.size());
  // Counts blank lines since the last text: of three in a row the third is dropped, leaving two.
  int blank_run = 0;
  for_each_line(stripped, [&](std::string_view line) {
    line = trim_end(line);
    if (!line.empty()) {
      out += line;
      out += '\n';
      blank_run = 0;
    } else if (++blank_run <= 2) {
      out += '\n';
    }
  });
  out.resize(trim_end(out).size());
  return out;
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  append_escaped(out, text, true);
  return out;
}

std::string text_to_html_page(std::string_view text) {
  std::string out = "<!DOCTYPE html>\n<html>\n<body>\n<pre>\n";
  out.reserve(out.size() + text.size() + text.size() / 8 + 32);
  append_escaped(out, text, false);
  out += "\n</pre>\n</body>\n</html>\n";
  return out;
}

}  // namespace quorvantel::modules::augment::convert::document
