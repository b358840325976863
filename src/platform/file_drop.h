#pragma once
// Files dragged onto a web view from outside the program. The host takes such drags before the
// web view's own handler, so the page never receives browser file data: it gets the event
// "velmor:drag-drop" {type: "enter" | "over" | "drop" | "leave"}, with `paths` (absolute, in
// drop order) on "enter" and "drop" and `position` {x, y} in the page's CSS pixels on all but
// "leave".
// Drags that start inside the program, or carry no files, are left to the web view. Dropped
// files count as chosen by the user; the drag's source hears the drop succeeded only when the
// page answers `window.finish_file_drop` with `inserted` true, and an unanswered drop fails
// after 30 s.
#include <string_view>

namespace velmor::platform {

class HostWindow;

inline constexpr const char* kDragDropEvent = "velmor:drag-drop";

void accept_file_drops(HostWindow& window);
// The window is going: nothing of a drag may run after it.
void forget_file_drop(HostWindow& window);

// The drop handler's last step, for a drop whose data arrived as a text/uri-list: reports the
// drop's files to the page. Also how a test feeds a drop (--automation). Answers the number of
// files reported; a list without local files reports nothing.
std::size_t deliver_dropped_uri_list(HostWindow& window, std::string_view uri_list, int x, int y);

// The page's answer to the last drop ("window.finish_file_drop" {inserted}): the source is told
// the drop succeeded only when something was inserted. A drop the page never answers fails.
void finish_file_drop(HostWindow& window, bool inserted);
inline constexpr unsigned kDropAnswerTimeoutMs = 30'000;

}  // namespace velmor::platform
