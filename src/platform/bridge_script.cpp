/*
 * Builds the script that gives a page its bridge to the host, and makes and checks the secret its
 * messages carry. In the page, post() has wire() turn a message into a flat list of names and
 * values, record() adds the secret and freezes the result, and the reply runs through gathered(),
 * which joins pieces, then decoded(), which parses the text. inTurn() chains replies on one
 * promise, so a slow one delays later ones instead of being overtaken. Failures resolve as {ok:
 * false, error} rather than rejecting. Events come in through __VELMOR_EVENT__, which runs a copy
 * of the subscriber list.
 */
#include "platform/bridge_script.h"

#include <sodium.h>

#include "json/json.h"

namespace velmor::platform {

namespace {

// Arguments and payloads cross as JSON text, so the native side parses them itself with its
// own limits instead of walking a script value. Every answer becomes {ok, value} or
// {ok, error}; a failure of the channel itself becomes {ok: false, error: text}.
constexpr std::string_view kBridgeBody = R"JS(
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, "__VELMOR__")) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.ipc;
  if (!channel) return;
  // Everything the bridge calls once the page runs is taken now, before any page script: a page
  // that replaced these later would otherwise see the messages, and the secret in them.
  var send = channel.postMessage.bind(channel);
  var parse = JSON.parse;
  var stringify = JSON.stringify;
  var create = Object.create;
  var define = Object.defineProperty;
  var freeze = Object.freeze;
  var listeners = [];

  function text(value, fallback) {
    var out = stringify(value === undefined ? fallback : value);
    return typeof out === "string" ? out : "null";
  }

  function reason(error) {
    return String(error && error.message ? error.message : error);
  }

  // A lone UTF-16 surrogate cannot cross to native code as UTF-8: the text would end there and
  // name another command. Argument texts need no check: the serialiser escapes such units. The
  // host refuses such texts too.
  var loneSurrogate = /[\ud800-\udbff](?![\udc00-\udfff])|(?:^|[^\ud800-\udbff])[\udc00-\udfff]/;
  function name(value, what) {
    var out = String(value);
    if (loneSurrogate.test(out)) throw new Error("The " + what + " holds a lone UTF-16 surrogate");
    return out;
  }

  // A message as own properties of an object without a prototype, defined through descriptors
  // without one too: an assignment, or a descriptor field read through Object.prototype, would
  // run a setter or getter a page put there and hand it the message with the secret.
  function field(value) {
    var descriptor = create(null);
    descriptor.value = value;
    descriptor.enumerable = true;
    return descriptor;
  }

  // `fields` alternate names and values; built as literals, never grown by assignment (an
  // index setter on Array.prototype would see what is stored).
  function record(fields, secret) {
    var out = create(null);
    for (var i = 0; i < fields.length; i += 2) define(out, fields[i], field(fields[i + 1]));
    define(out, "secret", field(secret));
    return freeze(out);
  }

  function wire(message) {
    var kind = message && message.kind;
    switch (kind) {
      case "invoke":
        return ["kind", kind, "command", name(message.command, "command name"), "args", text(message.args, {})];
      case "shell":
        return ["kind", kind, "op", name(message.op, "operation name"), "args", text(message.args, {})];
      case "emit":
        var event = name(message.event, "event name"), payload = text(message.payload, null);
        if (message.target === undefined || message.target === null) return ["kind", kind, "event", event, "payload", payload];
        return ["kind", kind, "event", event, "payload", payload, "target", name(message.target, "target")];
      case "ready":
        return ["kind", kind];
      default:
        throw new Error("Unknown bridge message kind: " + name(kind, "message kind"));
    }
  }

  function post(message) {
    var request;
    try {
      // Only this closure knows the secret: a frame or script posting to the handler itself
      // is refused by the host.
      request = record(wire(message), SECRET);
    } catch (error) {
      return Promise.resolve({ ok: false, error: reason(error) });
    }
    return send(request).then(function (reply) { return inTurn(gathered(reply)); },
                              function (error) { return inTurn(failed(error)); });
  }

  function failed(error) {
    return [false, stringify(reason(error))];
  }

  // The host answers [true, value text] or [false, error text], never copied into an envelope;
  // a long text comes as [ok, null, token, count], and its pieces are asked for one by one, so
  // that no single reply holds the host's main thread for long.
  function gathered(reply) {
    if (!reply || reply[1] !== null || typeof reply[2] !== "string") return reply;
    var ok = reply[0], token = reply[2], count = reply[3], whole = "";
    function next(index) {
      if (index >= count) return [ok, whole];
      return send(record(["kind", "piece", "token", token, "index", index], SECRET)).then(function (piece) {
        if (!piece || piece[0] !== true || typeof piece[1] !== "string") return piece;
        whole += piece[1];
        return next(index + 1);
      }, failed);
    }
    return next(0);
  }

  function decoded(reply) {
    var text = reply && reply[1];
    if (typeof text !== "string") return { ok: false, error: "The host's answer is not readable" };
    try {
      return reply[0] === true ? { ok: true, value: parse(text) } : { ok: false, error: parse(text) };
    } catch (error) {
      return { ok: false, error: reason(error) };
    }
  }

  // Answers reach the page in the order the host gave them, also while a long one before them
  // is still being fetched.
  var delivered = Promise.resolve();
  function inTurn(ready) {
    var mine = delivered.then(function () { return ready; }).then(decoded);
    delivered = mine;
    return mine;
  }

  function subscribe(handler) {
    if (typeof handler === "function") listeners.push(handler);
  }

  function deliver(event, payload) {
    var current = listeners.slice();
    for (var i = 0; i < current.length; i++) {
      try {
        current[i](event, payload);
      } catch (error) {
        console.error("[bridge] event handler failed", error);
      }
    }
  }

  var fixed = { enumerable: false, configurable: false, writable: false };
  Object.defineProperty(window, "__VELMOR__",
    Object.assign({ value: Object.freeze({ label: LABEL, post: post, subscribe: subscribe }) }, fixed));
  Object.defineProperty(window, "__VELMOR_EVENT__", Object.assign({ value: deliver }, fixed));
)JS";

}  // namespace

// Draws 32 random bytes and writes them as 64 lowercase hex digits. That alphabet matters:
// bridge_script() puts the secret between quotes without escaping it.
std::string new_bridge_secret() {
  // libsodium wants sodium_init() before its other calls. The static runs it once, on the first
  // call, also when several threads arrive together.
  static const int sodium_ready = sodium_init();
  (void)sodium_ready;
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // sodium_bin2hex() writes two digits per byte and a closing NUL, so 32 bytes need 65 characters.
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  // The length is given so that the NUL stays out of the string.
  return std::string(hex, sizeof bytes * 2);
}

// An empty expected secret matches nothing, not even an empty given one, so a secret that was
// never set lets no message through. Lengths are compared first because sodium_memcmp() reads
// expected.size() bytes from both sides; its running time does not show how many leading bytes
// were right.
bool bridge_secret_matches(std::string_view expected, std::string_view given) {
  return !expected.empty() && given.size() == expected.size() &&
         sodium_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

// Wraps the body in a function of its own, which keeps LABEL, SECRET and the helpers out of the
// page's global scope and lets the body leave early with return. LABEL and SECRET are declared
// first because the body uses both by name.
std::string bridge_script(std::string_view window_label, std::string_view secret) {
  // Dumped as JSON, the label becomes a quoted literal with its special characters escaped, so a
  // quote inside it cannot end the literal early. The replace handler puts U+FFFD in place of
  // invalid UTF-8, where the default handler would throw.
  std::string label = Json(std::string(window_label)).dump(-1, ' ', false, Json::error_handler_t::replace);
  // The secret goes in as it is, so it must hold no quote, backslash or line break; the digits of
  // new_bridge_secret() hold none.
  std::string script = "(function () {\n  \"use strict\";\n  var LABEL = " + label + ";\n  var SECRET = \"" +
                       std::string(secret) + "\";";
  // The raw text begins with a line break, so the body starts on its own line after SECRET without
  // one being added.
  script += kBridgeBody;
  script += "})();\n";
  return script;
}

}  // namespace velmor::platform
