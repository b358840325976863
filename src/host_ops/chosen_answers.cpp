/*
 * Files the paths from dialog answers and drops in ChosenPaths under the kind of use they were
 * chosen for. Open and folder answers are passed on as given, while a save answer also yields its
 * filter-extended names and its parent folder.
 */
#include "host_ops/chosen_answers.h"

namespace velmor {

namespace {

void remember_save_target(ChosenPaths& chosen, const FileDialogRequest& request, const std::string& path) {
  chosen.remember(PathChoice::SaveFile, path);
  for (const FileFilter& filter : request.filters)
    for (const std::string& extension : filter.extensions)
      if (!extension.empty() && extension != "*") chosen.remember(PathChoice::SaveFile, path + "." + extension);
  fs::path form = chosen_path_form(path);
  // A form of "/a/b.md" adds "/a"; a bare root such as "/" has no relative path and adds no
  // folder.
  if (!form.empty() && form.has_relative_path()) chosen.remember(PathChoice::SaveFolder, form.parent_path().native());
}

}  // namespace

void remember_dialog_answer(ChosenPaths& chosen, const FileDialogRequest& request, const Json& answer) {
  std::vector<std::string> paths;
  // A null answer matches neither test, so nothing is remembered.
  if (answer.is_string()) paths.push_back(answer.get<std::string>());
  if (answer.is_array())
    for (const Json& item : answer)
      if (item.is_string()) paths.push_back(item.get<std::string>());
  for (const std::string& path : paths) {
    if (request.save)
      remember_save_target(chosen, request, path);
    else
      chosen.remember(request.directory ? PathChoice::Folder : PathChoice::OpenFile, path);
  }
}

void remember_dropped_files(ChosenPaths& chosen, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) chosen.remember(PathChoice::OpenFile, path);
}

}  // namespace velmor
