// File-sized commands leave the main thread: with a host whose main loop only runs when the test
// turns it, every import, export and the clipboard copy is still unanswered when
// `dispatch_command` returns, and its answer arrives once the loop turns. Their argument texts
// are read where the command runs, with the same answers as the host's reading gave, and the
// image bytes of `write_image_bytes` go straight into bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

#include "assets/image_fixtures.h"
#include "json/json_writer.h"
#include "shell/chosen_paths.h"
#include "shell/command_args.h"

namespace velmor {
namespace {

using testing::AssetHarness;

// A host whose main loop runs only in `turn`.
class QueuedMainApp : public testing::FakeAppHandle {
 public:
  using FakeAppHandle::FakeAppHandle;
  void run_on_main(std::function<void()> fn) override {
    std::lock_guard l(mutex_);
    queue_.push_back(std::move(fn));
  }
  // Runs what is queued; true when something ran.
  bool turn() {
    std::deque<std::function<void()>> now;
    {
      std::lock_guard l(mutex_);
      now.swap(queue_);
    }
    for (auto& fn : now) fn();
    return !now.empty();
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

class Recorder : public Responder {
 public:
  void resolve(std::string text) override { done(true, std::move(text)); }
  void reject(std::string text) override { done(false, std::move(text)); }
  bool answered() {
    std::lock_guard l(mutex_);
    return answered_;
  }
  std::string text() {
    std::lock_guard l(mutex_);
    return text_;
  }
  bool resolved() {
    std::lock_guard l(mutex_);
    return resolved_;
  }

 private:
  void done(bool resolved, std::string text) {
    std::lock_guard l(mutex_);
    answered_ = true;
    resolved_ = resolved;
    text_ = std::move(text);
  }
  std::mutex mutex_;
  bool answered_ = false, resolved_ = false;
  std::string text_;
};

struct OffMainFixture : ::testing::Test {
  OffMainFixture() : root(harness.root) {}

  // Dispatches with the argument object as text (as the host does) and turns the main loop
  // until the answer came.
  std::shared_ptr<Recorder> call(const std::string& name, const std::string& args_text) {
    auto recorder = std::make_shared<Recorder>();
    CommandCall call{name, std::nullopt, recorder, "main"};
    call.args_text = args_text;
    EXPECT_TRUE(dispatch_command(dispatcher, std::move(call)));
    answered_inside_dispatch = recorder->answered();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!recorder->answered() && std::chrono::steady_clock::now() < deadline) {
      if (!app.turn()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(recorder->answered()) << name;
    while (app.turn()) {
    }
    return recorder;
  }

  AssetHarness harness;
  fs::path root;
  QueuedMainApp app{harness.data_dir, harness.config_dir};
  Dispatcher dispatcher{&harness.table, &app, harness.state.get()};
  bool answered_inside_dispatch = false;
};

std::string text_of(const Json& value) { return value.dump(); }

TEST_F(OffMainFixture, FileSizedCommandsAnswerFromTheMainLoopNotInsideTheDispatch) {
  const fs::path png = harness.write_file("photo.png", testing::make_png({}));
  const fs::path deck = fs::path(VELMOR_TEST_FIXTURES) / "pptx" / "deck.pptx";
  const fs::path out = harness.temp.path() / "out";
  fs::create_directories(out);
  // What the user would have picked in the dialogs first.
  auto& chosen = harness.state->chosen_paths;
  for (const fs::path& file : {png, deck, out / "one.md"}) chosen.remember(PathChoice::OpenFile, file.native());
  chosen.remember(PathChoice::SaveFile, (out / "one.md").native());
  chosen.remember(PathChoice::Folder, out.native());
  std::string bytes_list = "[";
  for (unsigned char c : testing::make_png({})) bytes_list += std::to_string(c) + ",";
  bytes_list.back() = ']';
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"import_image_paths", text_of(Json{{"paths", Json::array({png.string()})}})},
      {"write_image_bytes", "{\"bytes\":" + bytes_list + ",\"mime\":\"image/png\"}"},
      {"copy_image_to_clipboard", text_of(Json{{"path", png.string()}})},
      {"import_pptx", text_of(Json{{"path", deck.string()}})},
      {"export_single_file", text_of(Json{{"req", {{"filePath", (out / "one.md").string()}, {"content", "# One"}}}})},
      {"export_markdown_bundle",
       text_of(Json{{"req", {{"targetDir", out.string()},
                              {"files", Json::array({Json{{"relativePath", "b.md"}, {"content", "b"}}})}}}})},
      {"read_import_text_file", text_of(Json{{"path", (out / "one.md").string()}})},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(name);
    auto recorder = call(name, args);
    EXPECT_FALSE(answered_inside_dispatch);
    EXPECT_TRUE(recorder->resolved()) << recorder->text();
  }
}

TEST_F(OffMainFixture, ArgumentTextsAreRefusedAsTheHostRefusedThem) {
  auto bad = call("write_image_bytes", "{\"bytes\": [1, 2");
  EXPECT_FALSE(bad->resolved());
  EXPECT_TRUE(Json::parse(bad->text()).get<std::string>().starts_with("invalid arguments for command write_image_bytes: "));
  auto not_object = call("import_pptx", "[1]");
  EXPECT_EQ(Json::parse(not_object->text()), "invalid arguments for command import_pptx: expected an object");
  std::string deep(200, '[');
  auto too_deep = call("export_single_file", "{\"req\":" + deep);
  EXPECT_EQ(Json::parse(too_deep->text()),
            "invalid arguments for command export_single_file: JSON nesting is deeper than 128 levels");
}

// Every refusal of a byte list read from the text is worded as when the list was a value.
TEST_F(OffMainFixture, ByteListsFromTheTextAnswerAsValuesDid) {
  const std::vector<std::string> lists = {
      "[1,256]", "[1,-1]", "[1.5]", "[\"a\"]", "[true]", "[null]", "[[1]]", "[{}]", "[18446744073709551616]",
      "\"text\"", "5", "{}", "[]", "[0,255,7]",
  };
  for (const std::string& list : lists) {
    SCOPED_TRACE(list);
    const std::string args = "{\"bytes\":" + list + ",\"mime\":\"image/gif\"}";
    auto from_text = call("write_image_bytes", args);
    auto from_value = harness.call("write_image_bytes", Json::parse(args));
    EXPECT_EQ(from_text->resolved(), from_value.resolved);
    if (from_value.resolved)
      EXPECT_EQ(Json::parse(from_text->text())["assetId"], from_value.value["assetId"]);
    else
      EXPECT_EQ(from_text->text(), from_value.text);
  }
  // The later of two keys wins, whichever of them is the list.
  auto twice = call("write_image_bytes", "{\"bytes\":[1,2],\"mime\":\"image/gif\",\"bytes\":\"x\"}");
  EXPECT_EQ(twice->text(), harness.call("write_image_bytes", Json::parse("{\"bytes\":\"x\",\"mime\":\"image/gif\"}")).text);
  auto again = call("write_image_bytes", "{\"bytes\":\"x\",\"mime\":\"image/gif\",\"bytes\":[3]}");
  EXPECT_EQ(again->text(), harness.call("write_image_bytes", Json::parse("{\"bytes\":[3],\"mime\":\"image/gif\"}")).text);
  auto missing = call("write_image_bytes", "{\"mime\":\"image/gif\"}");
  EXPECT_EQ(Json::parse(missing->text()), "command write_image_bytes missing required key bytes");
}

TEST(ParseArgsText, ByteListsBuildNoValueAndTheRestIsTheTree) {
  const std::string_view keys[] = {"bytes"};
  auto parsed = parse_args_text("{\"bytes\":[0,1,255],\"mime\":\"image/png\",\"deep\":{\"bytes\":[300]}}", keys);
  ASSERT_TRUE(std::holds_alternative<ParsedArgs>(parsed));
  auto& args = std::get<ParsedArgs>(parsed);
  EXPECT_EQ(args.object, Json::parse("{\"mime\":\"image/png\",\"deep\":{\"bytes\":[300]}}"));
  ASSERT_EQ(args.byte_lists.count("bytes"), 1u);
  EXPECT_EQ(args.byte_lists.at("bytes").bytes, std::string("\x00\x01\xff", 3));
  EXPECT_FALSE(args.byte_lists.at("bytes").refusal);
  // Without keys it is the host's reading exactly.
  auto plain = parse_args_text("{\"a\":[1,{\"b\":null}],\"a\":2}");
  EXPECT_EQ(std::get<ParsedArgs>(plain).object, Json::parse("{\"a\":2}"));
}

// Long string values are decoded on the side (the library's reader holds two growing copies of
// each string it reads); the answer must be the library's own, value for value and refusal for
// refusal.
TEST(ParseArgsText, LongStringValuesReadAsTheLibraryReadsThem) {
  const std::string pad(70'000, 'x');
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"plain value", "{\"content\":\"" + pad + "\"}"},
      {"every escape", "{\"a\":\"" + pad + R"(\"\\\/\b\f\n\r\t\u00e9\u20AC\ud83d\ude00\u0000)" + "\"}"},
      {"several, between short ones and keys",
       "{\"files\":[{\"relativePath\":\"a.md\",\"content\":\"" + pad + "1\"},{\"relativePath\":\"b\",\"content\":\"" + pad +
           "2\"}],\"mode\":\"x\"}"},
      {"a long key stays a key", "{\"" + pad + "\" : \"v\", \"k\":\"" + pad + "\"}"},
      {"a text that is one string", "\"" + pad + "\""},
      {"multi-byte text", "{\"t\":\"" + pad + "é€😀\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto parsed = parse_args_text(c.text);
    ASSERT_TRUE(std::holds_alternative<ParsedArgs>(parsed)) << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<ParsedArgs>(parsed).object, Json::parse(c.text));
  }
}

TEST(ParseArgsText, LongStringValuesRefusedWithTheLibrarysWordsAndPlace) {
  const std::string pad(70'000, 'x');
  const std::string refused[] = {
      "{\"a\":\"" + pad + "\x01\"}",                   // a raw control character
      "{\"a\":\"" + pad + R"(\ud800")" + "}",           // a lone high surrogate
      "{\"a\":\"" + pad + R"(\udc00")" + "}",           // a lone low surrogate
      "{\"a\":\"" + pad + R"(\ud800\u0041")" + "}",     // a high surrogate before a plain unit
      "{\"a\":\"" + pad + R"(\q")" + "}",               // an unknown escape
      "{\"a\":\"" + pad + R"(\u12G4")" + "}",           // a bad hex digit
      "{\"a\":\"" + pad + "\xC0\xAF\"}",               // an overlong UTF-8 form
      "{\"a\":\"" + pad + "\xED\xA0\x80\"}",           // a surrogate encoded in UTF-8
      "{\"a\":\"" + pad,                               // no closing quote
      "{\"a\":\"" + pad + "\" \"b\"}",                 // a value where a comma belongs
  };
  for (const std::string& text : refused) {
    SCOPED_TRACE(text.substr(70'000 + 6));
    auto parsed = parse_args_text(text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    std::string library;
    try {
      const Json accepted = Json::parse(text);
      ADD_FAILURE() << "the library read " << accepted.dump().size() << " bytes of JSON";
    } catch (const Json::exception& e) {
      library = e.what();
    }
    EXPECT_EQ(std::get<std::string>(parsed), library);
  }
}

TEST(ParseArgsText, LongStringsBesideByteListsKeepTheirPlaces) {
  const std::string pad(70'000, 'y');
  const std::string_view keys[] = {"bytes"};
  auto parsed = parse_args_text("{\"bytes\":[1,\"s\",2],\"name\":\"" + pad + "\"}", keys);
  ASSERT_TRUE(std::holds_alternative<ParsedArgs>(parsed));
  auto& args = std::get<ParsedArgs>(parsed);
  EXPECT_EQ(args.object.at("name"), pad);
  EXPECT_TRUE(args.byte_lists.at("bytes").refusal);
}

}  // namespace
}  // namespace velmor
