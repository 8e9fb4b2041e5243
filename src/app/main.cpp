#include <string>
#include <vector>

#include "app/command_line.h"
#include "cli/render_requests.h"
#include "llm/stdio_transport.h"
#include "request/render_status.h"

int main(int argc, char** argv) {
  using namespace quovix;
  record_inherited_descriptors();
  const auto args = read_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (!args) return finish_early(args.error());

  const auto temp_dir = TempPath::create_directory(system_temp_directory(), "quovix-");
  if (!temp_dir) return report_exit(EnvironmentError::CouldNotCreateTemporaryDirectory);
  if (const auto requests = render_requests(*args, temp_dir->path()); !requests)
    return report_exit(requests.error());
  return finish_early({RenderStatus::Unknown, "Capturing and serving are not available yet\n"});
}
