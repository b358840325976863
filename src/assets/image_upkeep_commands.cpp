// The image upkeep commands: the health scan, the missing-image cleanup and the collection of
// unused images. Each reads every page file, so the work runs on the blocking pool.
#include <limits>

#include "assets/asset_gc.h"
#include "assets/image_health.h"
#include "assets/missing_image_cleanup.h"
#include "shell/command_table.h"

namespace velmor {

namespace {

PoolWork answer_with(AppError error) {
  return [error = std::move(error)](const std::optional<fs::path>&) -> Answer { return error; };
}

PoolWork scan_image_health_command(CommandContext& context, CommandArgs& args) {
  bool include_trash = args.optional_flag("includeTrash").value_or(false);
  auto root = get_vault_root(*context.state);
  if (!root) return answer_with(std::move(root).error());
  return [root = std::move(*root), include_trash](const std::optional<fs::path>&) -> Answer {
    auto issues = scan_image_health(root, include_trash);
    if (!issues) return std::move(issues).error();
    OrderedJson out = OrderedJson::array();
    for (const ImageHealthIssue& issue : *issues) out.push_back(image_health_issue_to_json(issue));
    return out;
  };
}

PoolWork cleanup_missing_images_command(CommandContext& context, CommandArgs& args) {
  bool remove_pending = args.optional_flag("removePending").value_or(false);
  auto root = get_vault_root(*context.state);
  if (!root) return answer_with(std::move(root).error());
  return [state = context.state, root = std::move(*root), remove_pending](const std::optional<fs::path>&) -> Answer {
    return answer(cleanup_missing_images(*state, root, remove_pending), image_cleanup_report_to_json);
  };
}

PoolWork gc_assets_command(CommandContext& context, CommandArgs& args) {
  (void)args.optional_flag("includeTrash");  // the trash always keeps its images
  GcOptions options;
  options.dry_run = args.optional_flag("dryRun").value_or(false);
  if (auto days = args.optional_count("graceDays"))
    options.grace_days = static_cast<std::uint32_t>(std::min<std::uint64_t>(*days, 36'500));
  if (auto root = get_vault_root(*context.state); !root) return answer_with(std::move(root).error());
  // The vault and whether sync is on are read when the run starts, not here.
  return [state = context.state, options](const std::optional<fs::path>&) -> Answer {
    return answer(gc_assets(*state, options), gc_report_to_json);
  };
}

}  // namespace

void register_image_upkeep_commands(CommandTable& table) {
  table.add_sync_off_main("scan_image_health", scan_image_health_command);
  table.add_sync_off_main("cleanup_missing_images", cleanup_missing_images_command);
  table.add_sync_off_main("gc_assets", gc_assets_command);
}

}  // namespace velmor
