// The image commands: imports from bytes and paths, the path to show, and the clipboard.
#include <fmt/format.h>

#include "assets/asset_meta.h"
#include "assets/asset_path.h"
#include "assets/clipboard_exchange.h"
#include "assets/image_codec.h"
#include "assets/image_files.h"
#include "assets/image_import.h"
#include "json/utf8.h"
#include "shell/command_table.h"
#include "shell/fs_util.h"
#include "shell/vault_switch_gate.h"
#include "vault/file_io.h"

namespace velmor {

namespace {

std::optional<std::string_view> ext_for_mime(std::string_view mime) {
  if (mime == "image/png") return "png";
  if (mime == "image/jpeg") return "jpg";
  if (mime == "image/webp") return "webp";
  if (mime == "image/gif") return "gif";
  return std::nullopt;
}

bool accepted_path_ext(std::string_view ext) {
  return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "gif" || ext == "webp" || ext == "heic" || ext == "heif";
}

Result<AssetMeta> import_image_path(AppHandle& app, const fs::path& root, const std::string& path) {
  auto raw_ext = path_extension(path);
  std::string ext = raw_ext && is_valid_utf8(*raw_ext) ? ascii_lower(*raw_ext) : std::string();
  if (!accepted_path_ext(ext)) return app_error("InvalidFormat", "Unsupported image format: " + ext);
  std::optional<std::string> source_name = final_component(path);
  if (source_name && !is_valid_utf8(*source_name)) source_name.reset();
  if (ext == "heic" || ext == "heif") {
    Result<std::string> png = png_bytes_from_image_path(path);
    if (!png) return std::move(png).error();
    return import_single_image(root, *png, "png", source_name, app);
  }
  // Copied in pieces and hashed on the way: a large file is never held in memory.
  return import_image_file(root, path, ext, source_name, app);
}

// The image's bytes are read straight from the argument text into bytes (no value per byte),
// and that reading, like the import, runs on the blocking pool.
PoolWork write_image_bytes_command(CommandContext& context, CommandArgs& args) {
  std::string bytes = args.take_byte_list("bytes");
  std::string mime = args.text("mime");
  std::optional<std::string> source_name = args.optional_text("sourceName");
  auto root = get_vault_root(*context.state);
  if (!root) return [error = std::move(root).error()](const std::optional<fs::path>&) -> Answer { return error; };
  auto ext = ext_for_mime(mime);
  if (!ext) return [mime](const std::optional<fs::path>&) -> Answer { return app_error("InvalidFormat", "Unsupported MIME type: " + mime); };
  return [app = &context.app, state = context.state, root = std::move(root).value(), bytes = std::move(bytes), ext = std::string(*ext),
          source_name = std::move(source_name)](const std::optional<fs::path>&) -> Answer {
    VaultWriteHold hold(*state, root);  // imports wait for a sync switch's last copies
    return answer(import_single_image(hold.root(), bytes, ext, source_name, *app), asset_meta_to_json);
  };
}

// Decoded on the main thread (a list of paths); the files are read on the blocking pool.
PoolWork import_image_paths_command(CommandContext& context, CommandArgs& args) {
  std::vector<std::string> paths = args.text_list("paths");
  auto root = get_vault_root(*context.state);
  if (!root) return [error = std::move(root).error()](const std::optional<fs::path>&) -> Answer { return error; };
  return [app = &context.app, state = context.state, root = std::move(root).value(), paths = std::move(paths)](const std::optional<fs::path>&) -> Answer {
    VaultWriteHold hold(*state, root);  // imports wait for a sync switch's last copies
    OrderedJson out = OrderedJson::array();
    for (const std::string& path : paths) {
      auto meta = import_image_path(*app, hold.root(), path);
      if (!meta) return std::move(meta).error();
      out.push_back(asset_meta_to_json(*meta));
    }
    return out;
  };
}

Answer asset_path_command(CommandContext& context, CommandArgs& args) {
  std::string asset_id = args.text("assetId");
  std::string ext = args.text("ext");
  bool prefer_preview = args.optional_flag("preferPreview").value_or(false);
  auto root = get_vault_root(*context.state);
  if (!root) return std::move(root).error();
  return answer(resolve_asset_path(*root, asset_id, ext, prefer_preview),
                [](const fs::path& path) { return Json(lossy_path_text(path)); });
}

void read_clipboard_text_command(CommandContext& context, CommandArgs&, Reply reply) {
  read_clipboard_text(context.app.clipboard(), std::move(reply));
}

// The file is read and converted on the blocking pool; the clipboard is set on the main thread.
void copy_image_to_clipboard_command(CommandContext& context, CommandArgs& args, Reply reply) {
  std::string path = args.text("path");
  std::optional<std::string> payload = args.optional_text("velmorPayload");
  copy_image_to_clipboard(context.app, path, std::move(payload), std::move(reply));
}

void import_image_from_clipboard_command(CommandContext& context, CommandArgs&, Reply reply) {
  import_image_from_clipboard(context.app, *context.state, std::move(reply));
}

}  // namespace

void register_asset_commands(CommandTable& table) {
  table.add_sync_off_main("write_image_bytes", write_image_bytes_command);
  table.read_args_on_pool("write_image_bytes", {"bytes"});
  table.add_sync_off_main("import_image_paths", import_image_paths_command);
  table.add_sync("asset_path", asset_path_command);
  table.add_deferred("read_clipboard_text", read_clipboard_text_command, /*needs_state=*/false);
  table.add_deferred("copy_image_to_clipboard", copy_image_to_clipboard_command, /*needs_state=*/false);
  table.add_deferred("import_image_from_clipboard", import_image_from_clipboard_command);
}

}  // namespace velmor
