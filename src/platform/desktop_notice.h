#pragma once
// The one desktop notification the program sends: the first time it keeps running after its
// main window closed, it says how to bring the window back. Remembered in the configuration
// directory ("notices.json"), so it is said once.
namespace velmor::platform {

class Host;

// The application's action "app.show-main-window", which the notification's click activates.
void add_show_main_window_action(Host& host);

// The main window has just been hidden by its close: says, once, that the program runs on.
void notice_running_without_window(Host& host);

}  // namespace velmor::platform
