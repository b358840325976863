// The image commands: imports from bytes and paths, the path to show, and the clipboard.
#include <fmt/format.h>
#include <sys/stat.h>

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
#include "user_files/user_files.h"
#include "shell/user_paths.h"
#include "vault/file_io.h"
#include "vault/vault_paths.h"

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

constexpr PathRefusal kImageFile{"InvalidPath", "Image file"};

// A file the user chose or dropped, or one below the folder of a Markdown file read for import
// (the images it names) that leads nowhere outside that folder. Never a pipe or a device: the
// reads below, and the image library's for HEIC, would wait on it.
Status check_image_path(const ChosenPaths& chosen, const std::string& path) {
  auto direct = require_chosen(chosen, path, {PathChoice::OpenFile}, kImageFile);
  if (!direct) {
    fs::path form = chosen_path_form(path);
    fs::path folder = chosen.folder_holding(PathChoice::MarkdownFolder, form);
    if (folder.empty()) return std::move(direct).error();
    fs::path real_folder, real;
    if (canonical_target(folder, real_folder) != 0 || canonical_target(form, real) != 0 ||
        !path_inside(real, real_folder))
      return refuse_path(kImageFile, "leads outside the chosen folder");
  }
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return io_error("Read image file", UserFileError::NotRegularFile);
  return ok_status();
}

Result<AssetMeta> import_image_path(AppHandle& app, const fs::path& root, const std::string& path) {
  auto raw_ext = path_extension(path);
  std::string ext = raw_ext && is_valid_utf8(*raw_ext) ? ascii_lower(*raw_ext) : std::string();
  if (!accepted_path_ext(ext)) return app_error("InvalidFormat", "Unsupported image format: " + ext);
  std::optional<std::string> source_name = final_component(path);
  if (source_name && !is_valid_utf8(*source_name)) source_name.reset();
  if (ext == "heic" || ext == "heif") {
    Result<std::string> png = png_bytes_from_image_path(path);
    // The conversion speaks of the clipboard, which it also serves; here the file is at fault.
    if (!png && png.error().code == "InvalidFormat") return not_an_image_file(path, source_name);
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
  for (const std::string& path : paths)
    if (auto refused = check_image_path(context.state->chosen_paths, path); !refused)
      return [error = std::move(refused).error()](const std::optional<fs::path>&) -> Answer { return error; };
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

// An image of the store (what `asset_path` answers), or one the user chose: any other image on
// disk would reach the vault through the clipboard, and the page with it.
Status check_clipboard_image(AppState& state, const std::string& path) {
  constexpr PathRefusal kCopied{"InvalidPath", "Image to copy"};
  auto chosen = require_chosen(state.chosen_paths, path, {PathChoice::OpenFile}, kCopied);
  if (chosen) return ok_status();
  if (chosen_path_form(path).empty()) return std::move(chosen).error();
  auto root = get_vault_root(state);
  fs::path real, store;
  if (root && canonical_target(path, real) == 0 && canonical_target(assets_dir(*root), store) == 0 && path_inside(real, store))
    return ok_status();
  return refuse_path(kCopied, "lies outside the image store");
}

// The file is read and converted on the blocking pool; the clipboard is set on the main thread.
void copy_image_to_clipboard_command(CommandContext& context, CommandArgs& args, Reply reply) {
  std::string path = args.text("path");
  std::optional<std::string> payload = args.optional_text("velmorPayload");
  if (auto refused = check_clipboard_image(*context.state, path); !refused) return reply(std::move(refused).error());
  copy_image_to_clipboard(context.app, path, std::move(payload), std::move(reply));
}

void import_image_from_clipboard_command(CommandContext& context, CommandArgs& args, Reply reply) {
  import_image_from_clipboard(context.app, *context.state, args.optional_text("importId"), std::move(reply));
}

}  // namespace

void register_asset_commands(CommandTable& table) {
  table.add_sync_off_main("write_image_bytes", write_image_bytes_command);
  table.read_args_on_pool("write_image_bytes", {"bytes"});
  table.add_sync_off_main("import_image_paths", import_image_paths_command);
  table.add_sync("asset_path", asset_path_command);
  table.add_deferred("read_clipboard_text", read_clipboard_text_command, /*needs_state=*/false);
  table.add_deferred("copy_image_to_clipboard", copy_image_to_clipboard_command);
  table.add_deferred("import_image_from_clipboard", import_image_from_clipboard_command);
  register_image_upkeep_commands(table);
}

}  // namespace velmor
