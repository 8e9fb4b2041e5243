/*
 * Compiles a schema's regular expression with PCRE2 and searches text with it under bounds on
 * steps, heap and time. Compiling first rewrites the category names and then picks options that
 * bring PCRE2 closer to JavaScript. A search builds its own match context and match data, so a
 * Pattern keeps no state between searches and its copies share one compiled code. A search can
 * find, not find, or stay undecided, and callers must tell the last two apart.
 */
#include "json_schema/pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <string>
#include <utility>

#include "base/text.h"
#include "base/utility.h"

namespace quovix::json_schema {
namespace {

constexpr uint32_t kMatchLimit = 1'000'000;
constexpr uint32_t kHeapLimitKib = 16 * 1024;

/// JavaScript has long names for the general categories; PCRE2 knows only the short ones.
constexpr std::pair<std::string_view, std::string_view> kCategoryNames[] = {
    {"Letter", "L"},
    {"Lowercase_Letter", "Ll"},
    {"Uppercase_Letter", "Lu"},
    {"Mark", "M"},
    {"Number", "N"},
    {"Decimal_Number", "Nd"},
    {"digit", "Nd"},
    {"Punctuation", "P"},
    {"Symbol", "S"},
    {"Separator", "Z"},
    {"Space_Separator", "Zs"},
    {"Currency_Symbol", "Sc"},
};

std::string with_short_category_names(std::string source) {
  for (const auto& [name, short_name] : kCategoryNames) {
    for (const char escape : {'p', 'P'}) {
      // The braces are part of the text sought, so "\p{Letter}" becomes "\p{L}" while the tail of
      // "\p{Lowercase_Letter}" is left alone.
      source = replace_all(source, fmt::format("\\{}{{{}}}", escape, name),
                           fmt::format("\\{}{{{}}}", escape, short_name));
    }
  }
  return source;
}

// An empty view may hold a null pointer, which PCRE2 can reject even for a length of zero.
PCRE2_SPTR bytes_of(std::string_view text) {
  return reinterpret_cast<PCRE2_SPTR>(text.empty() ? "" : text.data());
}

/// The match limit counts anew from each starting position, so it does not bound a whole search.
int check_deadline(pcre2_callout_block*, void* deadline) {
  // A negative value aborts the whole match and becomes its result; a positive one would only make
  // the matcher backtrack and go on.
  return Clock::now() > *static_cast<const Instant*>(deadline) ? PCRE2_ERROR_CALLOUT : 0;
}

}  // namespace

Result<Pattern> Pattern::compile(std::string_view source) {
  const std::string translated = with_short_category_names(std::string(source));
  // The automatic callouts are what makes PCRE2 call check_deadline between the items of an
  // ordinary pattern. DOLLAR_ENDONLY keeps "$" from matching before a final newline.
  constexpr uint32_t kOptions = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_DOLLAR_ENDONLY |
                                PCRE2_ALLOW_EMPTY_CLASS | PCRE2_NEVER_BACKSLASH_C |
                                PCRE2_AUTO_CALLOUT;
  int error = 0;
  PCRE2_SIZE offset = 0;
  Pattern pattern;
  pattern.code_.reset(
      pcre2_compile(bytes_of(translated), translated.size(), kOptions, &error, &offset, nullptr),
      pcre2_code_free);
  if (pattern.code_) return pattern;

  std::array<PCRE2_UCHAR, 128> message{};
  pcre2_get_error_message(error, message.data(), message.size());
  return fail("\"{}\" is not a regular expression: {}", source,
              reinterpret_cast<const char*>(message.data()));
}

std::optional<bool> Pattern::search(std::string_view text, Instant deadline) const {
  const CHandle<pcre2_match_context, pcre2_match_context_free> limits(
      pcre2_match_context_create(nullptr));
  const CHandle<pcre2_match_data, pcre2_match_data_free> match(pcre2_match_data_create(1, nullptr));
  if (!limits || !match) return std::nullopt;
  pcre2_set_match_limit(limits.get(), kMatchLimit);
  pcre2_set_heap_limit(limits.get(), kHeapLimitKib);
  pcre2_set_callout(limits.get(), check_deadline, &deadline);

  const int found =
      pcre2_match(code_.get(), bytes_of(text), text.size(), 0, 0, match.get(), limits.get());
  // A limit that was hit, a passed deadline and malformed UTF-8 all end here as undecided.
  if (found < 0 && found != PCRE2_ERROR_NOMATCH) return std::nullopt;
  // Zero is a match too: it means that one offset pair had no room for the groups, as with "(a)b".
  return found >= 0;
}

}  // namespace quovix::json_schema
