#pragma once
// The program's run events. Closing the main window hides it and the program keeps running; a
// second launch of the program brings the window back; quitting (the Quit item, a termination
// signal) switches hiding off, lets every page write what it has pending, closes every window
// and ends the loop (the end of the session ends the loop directly). A page of another window
// that listens for "velmor:close-requested" holds its close requests and lets the window go
// itself once saved (`window.destroy`); quitting closes it regardless. A restart after an
// update takes the same way out, and only once every page has written its edits.
#include <string_view>

#include "platform/shell_ops.h"

namespace velmor::platform {

class Host;
class HostWindow;

// The application's own events: activation, shutdown and the termination signals.
void attach_run_events(Host& host);

// A window's close request goes through the main-window lifecycle.
void watch_close_requests(HostWindow& window);

// A close as if the user asked for it: it goes through the same checks.
void request_window_close(HostWindow& window);

// The main window is gone (closed while quitting, or by a test driver): the program ends.
void main_window_destroyed(Host& host);

// The quit path: exit requested, the state saved, every page that listens for the quit asked to
// write what it has pending (waited for, at most kQuitFlushLimitMs), every window closed, the
// loop ended.
void quit_application(Host& host);

// A restart after an update: every page that listens for the quit is asked to write what it has
// pending, as when quitting; when all have, the program quits and then starts again (run.cpp).
// `done` hears only when it does not: with {"unsaved": true} when a page's edits stayed unsaved
// or it did not answer in time (the program then goes on running), or with an error text.
void restart_after_flush(Host& host, ShellDone done);

// How long quitting waits for the pages' pending writes.
inline constexpr unsigned kQuitFlushLimitMs = 4000;

// The window's page has written what it had (it called "process.quit_ready"), or it can no
// longer answer (its document went away): quitting no longer waits for it.
// `saved` false: the page's edits stayed unsaved, which stops a restart.
void page_ready_to_quit(HostWindow& window, bool saved = true);
// A window destroyed while quitting is not waited for either.
void window_gone_while_quitting(Host& host, std::string_view label);

}  // namespace velmor::platform
