/*
 * Replaces images in Markdown source by data URIs while leaving the other text as it was. A real
 * parser first decides what is an image, collecting its URL, title and description; since it gives
 * no positions, a text search then finds each image's range, bounded by the texts seen around it.
 * The source is copied in order behind a cursor that only moves forward, so images must be handled
 * in document order.
 */
#include "media/markdown_embed.h"

#include <md4c.h>

#include <vector>

#include "base/encoding.h"
#include "base/text.h"

namespace quovix {
namespace {

/// An outermost image. md4c reports no positions, but the texts that it hands out point into the
/// source; the image lies after the last of them that came before it.
struct Image {
  // The end of the last source text before the image, so the search for it can start here.
  size_t not_before = 0;
  // The end of the last text inside the description; the closing bracket must lie beyond it.
  size_t description_end = 0;
  std::string url;
  std::string title;
  std::string alt;
};

// What the parser's callbacks share. `depth` counts the images that are open at the moment, as a
// description may itself hold images.
struct Scan {
  std::string_view source;
  size_t position = 0;
  size_t depth = 0;
  std::vector<Image> images;
};

std::string text_of(const MD_ATTRIBUTE& attribute) {
  return attribute.size > 0 ? std::string(attribute.text, attribute.size) : "";
}

// Zero lets the parser go on; another value would stop it.
int on_block(MD_BLOCKTYPE, void*, void*) { return 0; }

int on_enter_span(MD_SPANTYPE type, void* detail, void* state) {
  auto& scan = *static_cast<Scan*>(state);
  // Only the outermost image is recorded. In `![a ![b](v)](u)` that is `u`, and the text of the
  // inner one joins its description.
  if (type == MD_SPAN_IMG && scan.depth++ == 0) {
    const auto& image = *static_cast<MD_SPAN_IMG_DETAIL*>(detail);
    scan.images.push_back({scan.position, 0, text_of(image.src), text_of(image.title)});
  }
  return 0;
}

int on_leave_span(MD_SPANTYPE type, void*, void* state) {
  auto& scan = *static_cast<Scan*>(state);
  if (type == MD_SPAN_IMG && --scan.depth == 0) scan.images.back().description_end = scan.position;
  return 0;
}

int on_text(MD_TEXTTYPE type, const char* text, MD_SIZE size, void* state) {
  auto& scan = *static_cast<Scan*>(state);
  // Some texts, such as line breaks, come from md4c's own constants. Comparing pointers into
  // unrelated memory with `<=` has no specified result; `std::less_equal<>` gives a total order.
  std::less_equal<> not_after;
  if (not_after(scan.source.begin(), text) && not_after(text + size, scan.source.end()))
    scan.position = text + size - scan.source.begin();
  // Tags inside a description are left out of the alternative text, though they have moved the
  // position on.
  if (scan.depth == 0 || type == MD_TEXT_HTML) return 0;
  bool line_break = type == MD_TEXT_BR || type == MD_TEXT_SOFTBR;
  scan.images.back().alt += line_break ? " " : std::string_view(text, size);
  return 0;
}

std::vector<Image> find_images(std::string_view markdown) {
  Scan scan{markdown};
  MD_PARSER parser{.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS,
                   .enter_block = on_block,
                   .leave_block = on_block,
                   .enter_span = on_enter_span,
                   .leave_span = on_leave_span,
                   .text = on_text};
  md_parse(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &parser, &scan);
  return std::move(scan.images);
}

/// The position after the bracket that closes the one at `open`. Escaped brackets do not count,
/// nor those in a link's quoted title.
std::optional<size_t> skip_brackets(std::string_view text, size_t open, char closer) {
  // `text[open]` must be the opening bracket. For `[a [b] c](u)` from 0 the depth goes 1, 2, 1, 0,
  // and the result is 9, the position of the parenthesis.
  size_t depth = 0;
  bool in_title = false;
  for (size_t at = open; at < text.size(); ++at) {
    char c = text[at];
    if (c == '\\') {
      // Steps over the escaped character as well.
      ++at;
    } else if (c == '"' && closer == ')' && (in_title || text[at - 1] == ' ')) {
      // A title's first quote must follow a space, so one inside a URL does not count; the closing
      // quote may follow anything.
      in_title = !in_title;
    } else if (c == text[open] && !in_title) {
      ++depth;
    } else if (c == closer && !in_title && --depth == 0) {
      return at + 1;
    }
  }
  return std::nullopt;
}

struct Range {
  size_t begin;
  size_t end;
};

std::optional<Range> locate(std::string_view markdown, const Image& image, size_t cursor) {
  size_t begin = markdown.find("![", std::max(cursor, image.not_before));
  if (begin == std::string_view::npos) return std::nullopt;
  auto after = skip_brackets(markdown, begin + 1, ']');
  // A candidate that closes before the description's last text only looks like the image, as code
  // might.
  if (!after || *after <= image.description_end) return std::nullopt;
  auto rest = markdown.substr(*after);
  // An inline target, a reference label or neither may follow. `rest` is not updated, so at most
  // one of the two branches runs.
  if (rest.starts_with('(')) after = skip_brackets(markdown, *after, ')');
  if (rest.starts_with('[')) after = skip_brackets(markdown, *after, ']');
  if (!after) return std::nullopt;
  return Range{begin, *after};
}

std::string escape(std::string_view text, std::string_view special) {
  std::string escaped;
  for (char c : text) {
    if (special.contains(c)) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// Images written as references come out in the inline form too, with the title that the parser
// resolved.
std::string inline_image(const Image& image, const EmbeddableImage& body) {
  auto title = image.title.empty() ? "" : fmt::format(" \"{}\"", escape(image.title, "\\\""));
  return fmt::format("![{}](data:{};base64,{}{})", escape(image.alt, "[]\\"), body.mime_type,
                     base64_encode(body.bytes), title);
}

}  // namespace

std::string embed_images(std::string markdown, const ImageLookup& lookup) {
  std::string result;
  size_t cursor = 0;
  for (const auto& image : find_images(markdown)) {
    auto range = locate(markdown, image, cursor);
    // The cursor stays, so the text of an image that was not found is copied along with what comes
    // later.
    if (!range) continue;
    auto body = lookup(image.url);
    // In `a ![x](u) b` the range is 2 to 9. If `u` is known, `a ` is copied and the new image
    // follows; if not, everything up to 9 is copied unchanged.
    result.append(markdown, cursor, (body ? range->begin : range->end) - cursor);
    if (body) result += inline_image(image, *body);
    cursor = range->end;
  }
  return result.append(markdown, cursor);
}

}  // namespace quovix
