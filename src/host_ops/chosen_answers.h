#pragma once
// What the host remembers of the user's choices: the paths a file dialog answered (a real
// dialog's or, under --automation, a scripted answer) and the files dropped on a window. These
// are the only paths the path-taking commands act on.
#include <string>
#include <vector>

#include "json/json.h"
#include "shell/chosen_paths.h"
#include "host_ops/dialog_request.h"

namespace velmor {

// `answer` is the dialog's answer as the page receives it: a path, a list of paths, or null.
// A save dialog's file also counts with each extension its filters offer added, as the
// interface adds a missing one; its folder is remembered for the exported file's images.
void remember_dialog_answer(ChosenPaths& chosen, const FileDialogRequest& request, const Json& answer);

void remember_dropped_files(ChosenPaths& chosen, const std::vector<std::string>& paths);

}  // namespace velmor
