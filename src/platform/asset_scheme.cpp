/*
 * Answers asset requests without holding up the main thread for the file checks. serve() starts a
 * task for each request, work() runs the checks on a worker thread, and answered() comes back on
 * the main thread to send either an empty reply with a status or a stream of the file. The request
 * reference taken in serve() keeps it alive until answered() releases it.
 */
#include "platform/asset_scheme.h"

#include <cstdio>
#include <gio/gunixinputstream.h>
#include <string>

#include "platform/asset_access.h"
#include "platform/scheme_response.h"

namespace velmor::platform {

namespace {

void work(GTask* task, gpointer, gpointer task_data, GCancellable*) {
  auto* answer = new AssetAnswer(answer_asset_request(static_cast<const char*>(task_data)));
  // The deleter runs only if the answer is never propagated; once answered() takes the pointer,
  // deleting it is its own job.
  g_task_return_pointer(task, answer, [](gpointer owned) { delete static_cast<AssetAnswer*>(owned); });
}

void answered(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<WebKitURISchemeRequest*>(data);
  auto* answer = static_cast<AssetAnswer*>(g_task_propagate_pointer(G_TASK(result), nullptr));
  if (!answer) {
    finish_scheme_request_empty(request, 404);
  } else {
    if (!answer->log_line.empty()) std::fprintf(stderr, "%s\n", answer->log_line.c_str());
    if (answer->status != 200) {
      finish_scheme_request_empty(request, answer->status);
    } else {
      // The stream owns the descriptor from here and closes it when WebKit is done.
      GInputStream* stream = g_unix_input_stream_new(answer->file.release(), TRUE);
      finish_scheme_request_streaming(request, 200, answer->mime, stream, answer->length);
      g_object_unref(stream);
    }
    delete answer;
  }
  g_object_unref(request);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  GTask* task = g_task_new(nullptr, nullptr, answered, g_object_ref(request));
  // The worker gets its own copy of the address, which the task frees.
  g_task_set_task_data(task, g_strdup(webkit_uri_scheme_request_get_uri(request)), g_free);
  g_task_run_in_thread(task, work);
  // The running task holds its own reference until answered() has run.
  g_object_unref(task);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kAssetScheme, serve, nullptr, nullptr);
  // Pages of the interface scheme are secure contexts; the images they load must be too.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        kAssetScheme);
}

}  // namespace velmor::platform
