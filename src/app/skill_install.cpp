/*
 * Puts a fixed set of embedded documents on disk, as one new zip or as a tree of files. The tree
 * goes into a folder with the product's name, under a skills directory that is given or found.
 * Both ways take their names and texts from kSkillFiles and fill in the placeholders while
 * writing. An existing archive is refused, while existing files in a tree can be replaced.
 */
#include "app/skill_install.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "app/skill/SKILL.md.h"
#include "app/skill/references/accessibility.md.h"
#include "app/skill/references/agent-navigation.md.h"
#include "app/skill/references/content.md.h"
#include "app/skill/references/performance.md.h"
#include "app/skill/references/screenshot.md.h"
#include "app/skill/references/structure.md.h"
#include "base/product.h"
#include "base/text.h"
#include "base/zip_archive.h"

namespace quovix {
namespace {

// Relative, because it is looked up under the current directory first and then under the home
// directory.
constexpr std::string_view kSkillsDirectory = ".agents/skills";

struct SkillFile {
  std::string_view name;
  std::string_view text_template;

  std::string text() const {
    return replace_all(replace_all(text_template, "{{version}}", kVersion), "{{homepage}}",
                       kHomepage);
  }
};

// Names are paths below the skill's root. write_skill_tree creates only the root and "references",
// so an entry in another folder needs that folder added there.
constexpr SkillFile kSkillFiles[] = {
    {"SKILL.md", embedded::skill_md},
    {"references/screenshot.md", embedded::screenshot_md},
    {"references/performance.md", embedded::performance_md},
    {"references/accessibility.md", embedded::accessibility_md},
    {"references/content.md", embedded::content_md},
    {"references/structure.md", embedded::structure_md},
    {"references/agent-navigation.md", embedded::agent_navigation_md},
};

Result<> write_skill_zip(const fs::path& path) {
  // Taking the name first leaves no moment in which another's file could be replaced.
  if (const auto taken = open_file(path, O_RDWR | O_CREAT | O_EXCL); !taken) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling link, which O_EXCL refuses too, is also
    // reported as existing.
    if (fs::exists(fs::symlink_status(path, error)))
      return fail("Zip file already exists, refusing to overwrite: {}", path);
    return fail("Failed to write zip {}: {}", path, taken.error());
  }
  std::vector<ZipEntry> entries;
  // The product name leads each path, so unpacking in a skills directory gives the same layout as
  // write_skill_tree.
  for (const auto& file : kSkillFiles)
    entries.push_back({fmt::format("{}/{}", kProductName, file.name), file.text()});
  if (const auto written = write_zip(path, entries); !written) {
    // The file was created above, and if it stayed, the next attempt would refuse to overwrite it.
    remove_quietly(path);
    return fail("Failed to write zip {}: {}", path, written.error());
  }
  std::cerr << fmt::format("quovix skill written to {} (zip)\n", path);
  return {};
}

// An empty HOME counts as unset, and the password database is asked instead.
std::optional<fs::path> home_directory() {
  if (const auto* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const auto* user = getpwuid(getuid())) return user->pw_dir;
  return std::nullopt;
}

// A given target is taken as the skills directory itself and must exist. Otherwise the one under
// the current directory wins over the personal one.
Result<fs::path> resolve_skills_dir(const std::optional<fs::path>& target) {
  std::error_code error;
  if (target) {
    if (!fs::exists(*target, error)) return fail("Target path does not exist: {}", *target);
    if (!fs::is_directory(*target, error))
      return fail("Target path is not a directory: {}", *target);
    return *target;
  }
  const auto current = fs::current_path(error);
  auto local = (error ? "." : current) / kSkillsDirectory;
  const auto home = home_directory();
  // The "~" only serves the error message, since the search below skips this path when there is no
  // home.
  auto personal = home.value_or("~") / kSkillsDirectory;
  if (fs::is_directory(local, error)) return local;
  if (home && fs::is_directory(personal, error)) return personal;
  return fail(
      "No skills directory found. Looked for {} and {}. Create one of these, or pass a path: "
      "--install-skill <path>",
      local, personal);
}

enum class Answer { Yes, No, All };

// Repeats the question until it understands the answer. An empty line means no, and so does the
// end of input.
Result<Answer> ask_to_overwrite(const fs::path& path) {
  while (true) {
    std::cerr << fmt::format("Overwrite {}? [y/n/a] ", path);
    std::string line;
    std::getline(std::cin, line);
    if (std::ferror(stdin) != 0) return fail("Failed to read prompt response: {}", os_error());
    const auto word = ascii_lower(trim(line));
    if (word == "y" || word == "yes") return Answer::Yes;
    if (word == "a" || word == "all") return Answer::All;
    if (word == "n" || word == "no" || word.empty()) return Answer::No;
    std::cerr << "Please answer y (yes), n (no), or a (all).\n";
  }
}

Result<> write_skill_tree(const fs::path& root) {
  for (const auto& directory : {root, root / "references"}) {
    std::error_code error;
    fs::create_directories(directory, error);
    if (error) return fail("Failed to create directory {}: {}", directory, os_error(error.value()));
  }
  // Yes means here that each existing file is asked about. Without a terminal nobody can answer,
  // so All replaces them unasked.
  auto answer = isatty(STDIN_FILENO) != 0 ? Answer::Yes : Answer::All;
  size_t written = 0;
  for (const auto& file : kSkillFiles) {
    const auto path = root / file.name;
    if (std::error_code error; answer != Answer::All && fs::exists(path, error)) {
      QUOVIX_TRY_ASSIGN(answer, ask_to_overwrite(path));
      // A no covers this file only, and the next existing one is asked about again. All holds for
      // the rest of the loop.
      if (answer == Answer::No) continue;
    }
    if (const auto done = write_file(path, file.text()); !done)
      return fail("Failed to write {}: {}", path, done.error());
    ++written;
  }
  // With seven documents and two declined, this reports 5 written and 2 skipped.
  std::cerr << fmt::format("quovix skill installed to {} ({} written, {} skipped)\n", root, written,
                           std::size(kSkillFiles) - written);
  return {};
}

}  // namespace

Result<> install_skill(const std::optional<fs::path>& target) {
  if (target && equals_ignore_case(target->extension().native(), ".zip"))
    return write_skill_zip(*target);
  QUOVIX_TRY_ASSIGN(const auto skills, resolve_skills_dir(target));
  return write_skill_tree(skills / kProductName);
}

}  // namespace quovix
