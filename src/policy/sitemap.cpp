/*
 * Turns one sitemap URL into a flat list of page URLs. A document is downloaded, unpacked if
 * gzipped and parsed into a listing, whose entries are walked depth first: those of an index are
 * read as child sitemaps, those of a page list go through the gate into the result. One resolver
 * carries the deadline, the URLs already seen and the pages gathered through the whole walk, so it
 * serves a single call. A failed root ends the call, while a child that cannot be read is logged
 * and skipped.
 */
#include "policy/sitemap.h"

#include <pugixml.hpp>

#include <unordered_set>

#include "base/file.h"
#include "base/gzip.h"
#include "base/log.h"
#include "base/text.h"
#include "web/mime.h"
#include "web/url.h"
#include "web/url_helpers.h"

namespace quovix {
namespace {

// Bounds the download and, separately, the unpacked body, so a small archive cannot grow without
// limit.
constexpr std::size_t kMaxBodyBytes = 50 * 1024 * 1024;
constexpr Duration kTimeLimit = 60s;
// Caps the requested depth, since each level of indexes is another level of recursion: a depth of
// 500 is walked as 100.
constexpr std::uint32_t kDeepestIndex = 100;

struct Document {
  std::string body;
  std::string content_type;
};

struct Listing {
  bool is_index = false;
  std::vector<std::string> locations;
};

std::string lower_path(std::string_view url) {
  auto parsed = Url::parse(url);
  return parsed ? ascii_lower(parsed->path) : "";
}

// An explicit format wins; otherwise the path's suffix decides, then the content type, then the
// body. The body is already unpacked here, so "/map.xml.gz" is judged as "/map.xml".
bool is_xml(SitemapFormat format, std::string_view url, const Document& document) {
  if (format != SitemapFormat::Auto) return format == SitemapFormat::Xml;
  auto path = lower_path(url);
  auto name = strip_suffix(path, ".gz").value_or(path);
  if (name.ends_with(".xml") || name.ends_with(".txt")) return name.ends_with(".xml");
  // Matches "text/xml" as well as "application/xml". A type that settles nothing, such as
  // "application/gzip", falls through to a look at the body.
  auto type = mime_essence(document.content_type);
  if (type.ends_with("xml") || type == "text/plain") return type.ends_with("xml");
  return trim_start(without_byte_order_mark(document.body)).starts_with('<');
}

// Drops a namespace prefix, so "sm:loc" gives "loc". Without a colon, find returns npos, and npos
// + 1 wraps to 0, which keeps the whole name.
std::string_view local_name(const pugi::xml_node& node) {
  std::string_view name = node.name();
  return name.substr(name.find(':') + 1);
}

/// Only a direct child counts: extensions nest elements of the same name for images and videos.
std::string location_of(const pugi::xml_node& entry) {
  auto loc =
      entry.find_child([](const pugi::xml_node& child) { return local_name(child) == "loc"; });
  // The text may be split between plain and CDATA nodes, so the pieces are joined before trimming.
  // An entry without a location has no pieces and yields an empty string.
  std::string text;
  for (const auto& piece : loc) text += piece.value();
  return std::string(trim(text));
}

Result<Listing> parse_xml(std::string_view body) {
  pugi::xml_document xml;
  // pugixml drops the document type by default; parse_doctype keeps it as a node so that the check
  // below can find it.
  auto parsed =
      xml.load_buffer(body.data(), body.size(), pugi::parse_default | pugi::parse_doctype);
  if (!parsed) return fail("invalid sitemap XML: {}", parsed.description());
  if (xml.find_child([](const pugi::xml_node& node) { return node.type() == pugi::node_doctype; }))
    return fail("sitemap XML must not have a DTD");

  auto root = xml.document_element();
  Listing listing{.is_index = local_name(root) == "sitemapindex"};
  if (!listing.is_index && local_name(root) != "urlset")
    return fail("sitemap XML has neither a <urlset> nor a <sitemapindex> root");
  // Entries of the other kind are passed over: a <url> inside an index is not collected.
  for (const auto& entry : root)
    if (local_name(entry) == (listing.is_index ? "sitemap" : "url"))
      listing.locations.push_back(location_of(entry));
  return listing;
}

// Takes one URL per line and skips lines without a scheme. It cannot fail: text without URLs gives
// an empty listing.
Listing parse_text(std::string_view body) {
  Listing listing;
  for (body = without_byte_order_mark(body); !body.empty();) {
    // A last line without a newline cannot be split, so it is taken whole and the empty rest ends
    // the loop.
    auto [line, rest] = split_once(body, "\n").value_or(std::pair(body, ""));
    if (leading_scheme(trim(line))) listing.locations.emplace_back(trim(line));
    body = rest;
  }
  return listing;
}

class Resolver {
 public:
  Resolver(const NetworkAccess& access, CaptureUrlGate& gate, const std::stop_token& stop)
      : access_(access), gate_(gate), stop_(stop) {}

  Result<std::vector<std::string>> resolve(const SitemapTarget& target) {
    // XML is forced when no format is given because parse_xml rejects a foreign root, whereas
    // parse_text would accept an ordinary page as a listing.
    auto listing = read(target.url, target.format.value_or(SitemapFormat::Xml));
    if (!listing && !target.format) {
      log::debug("Treating {} as an ordinary page: {}", target.url, listing.error());
      return std::vector<std::string>();
    }
    if (!listing) return std::unexpected(listing.error());
    // Marks the root as seen, so an index that lists itself is not read again.
    first_sighting(target.url, seen_sitemaps_);
    QUOVIX_TRY(collect(*listing, std::min(target.max_depth, kDeepestIndex)));
    if (pages_.empty()) return fail("sitemap contained no URLs");
    return std::move(pages_);
  }

 private:
  Result<Document> download(const std::string& url) {
    if (auto path = file_url_path(url)) {
      std::error_code error;
      // On failure file_size returns the largest value, which would pass for a huge file; the
      // error is ruled out here and left for read_file to report.
      if (fs::file_size(*path, error) > kMaxBodyBytes && !error)
        return fail("the file is too large");
      QUOVIX_TRY_ASSIGN(auto body, read_file(*path));
      return Document{std::move(body)};
    }
    // Each request gets only what is left of the shared deadline: one that starts after 45 seconds
    // has 15.
    auto response = guarded_get(url, access_, {deadline_ - Clock::now(), kMaxBodyBytes}, stop_);
    if (!response) return fail("{}", response.error());
    if (!response->ok()) return fail("HTTP status {}", response->status);
    return Document{std::move(response->body),
                    std::string(find_header(response->headers, "content-type").value_or(""))};
  }

  Result<Listing> read(const std::string& url, SitemapFormat format) {
    auto document = download(url);
    if (!document) return fail("could not fetch sitemap: {}", document.error());
    // Compression is recognised from the body itself, not from the URL or the content type.
    if (is_gzip(document->body)) {
      auto body = gunzip(document->body, kMaxBodyBytes);
      if (!body) return fail("could not decompress sitemap: {}", body.error());
      document->body = std::move(*body);
    }
    return is_xml(format, url, *document) ? parse_xml(document->body) : parse_text(document->body);
  }

  // The levels left count the indexes that may still be entered. With a depth of 1, a root index
  // is followed and its children get 0: their pages are still collected, but a nested index is
  // skipped with a warning.
  Result<> collect(const Listing& listing, std::uint32_t levels_left) {
    if (listing.is_index && levels_left == 0) {
      log::warn("Not following a sitemap index beyond --crawl-sitemap-max-depth");
      return {};
    }
    for (const auto& location : listing.locations) {
      if (stop_.stop_requested()) return fail("sitemap resolution was cancelled");
      if (Clock::now() >= deadline_) return fail("sitemap resolution timed out");
      // Tested before the next entry is handled, so a full list also keeps the enclosing indexes
      // from fetching more children.
      if (pages_.size() == kMaxSitemapUrls) {
        log::warn("Sitemap has more than {} URLs; ignoring the rest", kMaxSitemapUrls);
        break;
      }
      // Duplicates go before the gate is asked, so a URL that it refused is not put to it again.
      auto url = first_sighting(location, listing.is_index ? seen_sitemaps_ : seen_pages_);
      if (!url) continue;
      if (listing.is_index)
        QUOVIX_TRY(collect_child(*url, levels_left - 1));
      else if (gate_.admits(*url, true, stop_))
        pages_.push_back(std::move(*url));
    }
    return {};
  }

  // Only a failed read is forgiven. Errors from collect, namely cancellation and time-out, pass up
  // and end the whole walk.
  Result<> collect_child(const std::string& url, std::uint32_t levels_left) {
    auto listing = read(url, SitemapFormat::Auto);
    if (listing) return collect(*listing, levels_left);
    log::warn("Skipping child sitemap {}: {}", url, listing.error());
    return {};
  }

  /// The canonical form of a web URL that is not yet in `seen`.
  static std::optional<std::string> first_sighting(std::string_view location,
                                                   std::unordered_set<std::string>& seen) {
    auto url = Url::parse(location);
    if (!url || !url->is_http()) return std::nullopt;
    // Without the fragment, "/a#x" and "/a#y" count as one page.
    url->fragment.reset();
    auto [entry, is_new] = seen.insert(to_string(*url));
    return is_new ? std::optional(*entry) : std::nullopt;
  }

  // The first three members are references, so their targets must outlive the resolver.
  const NetworkAccess& access_;
  CaptureUrlGate& gate_;
  const std::stop_token& stop_;
  Instant deadline_ = deadline_after(kTimeLimit);
  // Kept apart from the pages, so a URL listed once as a sitemap and once as a page is handled in
  // both roles.
  std::unordered_set<std::string> seen_sitemaps_;
  std::unordered_set<std::string> seen_pages_;
  std::vector<std::string> pages_;
};

}  // namespace

bool might_be_sitemap_url(std::string_view url) {
  auto path = lower_path(url);
  return path.ends_with(".xml") || path.ends_with(".txt") || path.contains("sitemap");
}

Result<std::vector<std::string>> resolve_sitemap(const SitemapTarget& target,
                                                 const NetworkAccess& access, CaptureUrlGate& gate,
                                                 const std::stop_token& stop) {
  return Resolver(access, gate, stop).resolve(target);
}

}  // namespace quovix
