/*
 * Passes Markdown through embed_images with a lookup that knows two addresses, and compares the
 * entire output, so the text around an image is checked as well as the image.
 */
#include "media/markdown_embed.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace quovix {
namespace {

// An image whose address gets nullopt here must keep it. The three bytes "PNG" are UE5H in base64,
// which replaces DATA in the expected text.
std::optional<EmbeddableImage> captured(const std::string& url) {
  if (url != "http://x/a.png" && url != "http://x/(b).png") return std::nullopt;
  return EmbeddableImage{"image/png", "PNG"};
}

TEST(EmbedImages, ReplacesCapturedImagesAndNothingElse) {
  // Code keeps its text, a nested image shrinks to its alt text, and a reference image turns
  // inline while its definition stays.
  const std::pair<const char*, const char*> cases[] = {
      {"![](http://x/a.png) ![](http://x/other.png)![](http://x/a.png)",
       "![](DATA) ![](http://x/other.png)![](DATA)"},
      {R"md([![a \[1\] _b_](http://x/\(b\).png "t \"q\" :)")](http://x/) end)md",
       R"md([![a \[1\] b](DATA "t \"q\" :)")](http://x/) end)md"},
      {"`![](http://x/a.png)` ![two\nlines](http://x/a.png)",
       "`![](http://x/a.png)` ![two lines](DATA)"},
      {"```\n![](http://x/a.png)\n```\n\n![](http://x/a.png)",
       "```\n![](http://x/a.png)\n```\n\n![](DATA)"},
      {"![out ![in](http://x/a.png)](http://x/a.png)", "![out in](DATA)"},
      {"| h |\n| - |\n| ![c](http://x/a.png) |", "| h |\n| - |\n| ![c](DATA) |"},
      {"![r][1]\n\n[1]: http://x/a.png", "![r](DATA)\n\n[1]: http://x/a.png"},
  };
  for (auto [markdown, expected] : cases)
    EXPECT_EQ(embed_images(markdown, captured),
              replace_all(expected, "DATA", "data:image/png;base64,UE5H"));
}

}  // namespace
}  // namespace quovix
