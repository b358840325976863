/*
 * Exercises an update from version text and feed JSON, through the signature check, to the
 * replacement of the program's file on disk. The install tests share a harness that holds a
 * temporary folder with an old program, a throwaway key pair and a fake transport, so they need no
 * network. A test first arranges what the transport serves, then checks for an update, installs it
 * and looks at the error, the file's bytes and the folder's names. The updater settings and the
 * file-system override are process-wide, so a test that sets them resets them before its harness
 * dies.
 */
#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "shell/file_system.h"
#include "support/fake_app.h"
#include "support/file_call_log.h"
#include "updater/minisign.h"
#include "updater/update_feed.h"
#include "updater/update_service.h"
#include "updater/version_order.h"
#include "updater_test_util.h"
#include "../vault/vault_test_util.h"

namespace velmor {
namespace {

using testing::FakeTransport;
using testing::TestSigner;

// A small real program of this machine that answers `--version` with "Velmor <version>", padded
// to `at_least` bytes, so packages can differ.
std::string program_package(std::string_view version = "0.4.0", std::size_t at_least = 0) {
  // The version marker goes on last, after the padding, so it ends the file whatever the size. A
  // loader maps a program by its headers, so bytes appended behind it do not stop it from
  // starting. If the program is smaller than 300 * 1024 bytes, padding to that size gives 307200
  // bytes, and the 21 of "\nvelmor-version=0.4.0" make 307221.
  std::string bytes = testing::read_text(VELMOR_TEST_UPDATE_PROGRAM);
  if (bytes.size() < at_least) bytes.resize(at_least, 'x');
  bytes += "\nvelmor-version=";
  bytes += version;
  return bytes;
}

// The table pins the less obvious rules: numbers compare as numbers (0.10.0 is above 0.9.0), a
// leading v and build metadata do not count, and a prerelease ranks below its release. Inside a
// prerelease, beta.2 is below beta.10, a number is below a word, and a shorter list is below a
// longer one that begins with it.
TEST(UpdaterVersions, RankAsSemanticVersions) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"0.3.0", "0.3.0", 0},       {"0.3.1", "0.3.0", 1},          {"0.4.0", "0.3.9", 1},
      {"1.0.0", "0.99.99", 1},     {"0.10.0", "0.9.0", 1},         {"v0.4.0", "0.4.0", 0},
      {"0.4.0-beta.1", "0.4.0", -1}, {"0.4.0-beta.2", "0.4.0-beta.10", -1}, {"0.4.0-alpha", "0.4.0-beta", -1},
      {"0.4.0-1", "0.4.0-alpha", -1}, {"0.4.0-beta", "0.4.0-beta.1", -1}, {"0.4.0+build.7", "0.4.0", 0},
  };
  for (const auto& c : cases) {
    auto a = parse_release_version(c.a), b = parse_release_version(c.b);
    ASSERT_TRUE(a && b) << c.a << " / " << c.b;
    int order = compare_release_versions(*a, *b);
    // The size of the result is free, only its sign is compared: for 3, (3 > 0) - (3 < 0) gives 1.
    EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ((order < 0) - (order > 0), -c.order) << c.b << " vs " << c.a;
  }
}

// The strings break the format in different ways: too few or too many numbers, leading zeros (also
// in a numeric prerelease part), empty parts, a second v, and spaces that must not be trimmed. The
// last has a 20-digit number, which is too large for 64 bits and has to be refused instead of
// wrapping round.
TEST(UpdaterVersions, RefuseWhatIsNoVersion) {
  for (const char* text : {"", "0.4", "0.4.0.1", "01.4.0", "0.4.x", "0.4.0-", "0.4.0-beta..1", "0.4.0-01", "0.4.0+",
                           "vv0.4.0", " 0.4.0", "0.4.0 ", "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_release_version(text)) << '"' << text << '"';
}

// The platform entry takes its name from update_platform_key(), so the feed has a package for
// whichever machine runs the tests.
std::string feed_text(const std::string& version, const std::string& url, const std::string& signature = "c2ln") {
  return Json{{"version", version},
              {"notes", "Fixes"},
              {"platforms", {{std::string(update_platform_key()), {{"url", url}, {"signature", signature}}}}}}
      .dump();
}

TEST(UpdaterFeed, ReadsTheReleaseForThisPlatform) {
  // Parsing carries the signature text through without decoding or checking it; that waits until
  // the package is there.
  auto release = parse_update_feed(feed_text("0.4.0", "https://releases.example/velmor-0.4.0"), update_platform_key(), false);
  ASSERT_TRUE(release) << release.error().message;
  EXPECT_EQ(release->version, "0.4.0");
  EXPECT_EQ(release->url, "https://releases.example/velmor-0.4.0");
  EXPECT_EQ(release->signature, "c2ln");
  EXPECT_EQ(release->notes, "Fixes");
}

TEST(UpdaterFeed, RefusesAFeedWithoutAUsableRelease) {
  const std::string key(update_platform_key());
  struct Case {
    std::string feed;
    // Passed on as the parser's last argument: whether plain HTTP to the loopback address is
    // accepted.
    bool loopback;
    const char* message;
  } cases[] = {
      {"<html>503</html>", false, "The update feed is not valid JSON"},
      {"{\"version\": \"0.4.0\",", false, "The update feed is not valid JSON"},
      {"[1]", false, "The update feed is not a JSON object"},
      {"{\"platforms\": {}}", false, "The update feed names no version"},
      {"{\"version\": \"soon\", \"platforms\": {}}", false, "The update feed's version is not a valid version"},
      {"{\"version\": \"0.4.0\"}", false, "The update feed lists no platforms"},
      {"{\"version\": \"0.4.0\", \"platforms\": {\"windows-x86_64\": {}}}", false,
       "The update feed has no package for this platform"},
      {"{\"version\": \"0.4.0\", \"platforms\": {\"" + key + "\": {\"url\": \"https://a.example/p\"}}}", false,
       "The update feed's package lacks its address or signature"},
      {feed_text("0.4.0", "http://releases.example/p"), false, "The update package's address is not HTTPS"},
      {feed_text("0.4.0", "http://127.0.0.1:8080/p"), false, "The update package's address is not HTTPS"},
      {feed_text("0.4.0", "http://127.0.0.1.attacker.example/p"), true, "The update package's address is not HTTPS"},
      {feed_text("0.4.0", "file:///etc/passwd"), true, "The update package's address is not HTTPS"},
  };
  for (const auto& c : cases) {
    auto release = parse_update_feed(c.feed, key, c.loopback);
    ASSERT_FALSE(release) << c.feed;
    EXPECT_EQ(release.error().code, "UpdateFeed");
    EXPECT_EQ(release.error().message, c.message) << c.feed;
  }
  // The same address is refused in the table with the flag off, so the flag alone decides here.
  EXPECT_TRUE(parse_update_feed(feed_text("0.4.0", "http://127.0.0.1:8080/p"), key, true)) << "loopback when allowed";
}

// Feeds the hasher in two halves, as a download arrives in pieces, while TestSigner hashes in one
// go; a signature verifies only if both give the same hash. For the 15 bytes of "the new program"
// the pieces are 7 and 8 bytes.
std::array<unsigned char, crypto_generichash_BYTES_MAX> hash_of(std::string_view bytes) {
  MinisignHasher hasher;
  hasher.update(bytes.substr(0, bytes.size() / 2));
  hasher.update(bytes.substr(bytes.size() / 2));
  return hasher.finish();
}

// Stops at the first step that fails, in the order key, signature text, verification, so the
// message a case expects also tells how far it got.
Status verify(const std::string& configured_key, const std::string& signature, std::string_view file) {
  auto key = parse_minisign_public_key(configured_key);
  if (!key) return std::move(key).error();
  auto parsed = parse_minisign_signature(signature);
  if (!parsed) return std::move(parsed).error();
  return verify_minisign(*key, *parsed, hash_of(file));
}

TEST(UpdaterSignature, VerifiesOnlyTheSignedFileUnderItsKey) {
  // Both signers carry the same default key id but have different random keys. A signature by the
  // second one therefore passes the id comparison and fails at the signature itself.
  TestSigner signer, other;
  const std::string file = "the new program";
  std::string tampered_comment = signer.signature_file(file);
  // Swaps 11 characters for 11, so the layout stays intact. The file's own signature still holds,
  // and just the second signature, which covers the trusted comment, can fail.
  tampered_comment.replace(tampered_comment.find("timestamp:1"), 11, "timestamp:2");
  TestSigner same_id_other_key;  // another key that claims the same key id
  // The first three cases show the accepted forms: a key as the whole key file in base64 or as its
  // bare second line, and a signature as plain text or in base64.
  struct Case {
    const char* name;
    std::string key;
    std::string signature;
    std::string file;
    const char* message;  // null: verifies
  } cases[] = {
      {"signed", signer.configured_key(), signer.signature_file(file), file, nullptr},
      {"signature given as base64", signer.configured_key(), testing::base64(signer.signature_file(file)), file, nullptr},
      {"bare key line", signer.public_key_file().substr(signer.public_key_file().find('\n') + 1),
       signer.signature_file(file), file, nullptr},
      {"another file", signer.configured_key(), signer.signature_file(file), "the new program!",
       "The update's signature does not match the downloaded file"},
      {"cut short", signer.configured_key(), signer.signature_file(file), file.substr(0, 10),
       "The update's signature does not match the downloaded file"},
      {"another key", signer.configured_key(), other.signature_file(file), file,
       "The update's signature does not match the downloaded file"},
      {"trusted comment changed", signer.configured_key(), tampered_comment, file,
       "The update signature's trusted comment does not verify"},
      {"legacy unhashed form", signer.configured_key(), signer.signature_file(file, "Ed"), file,
       "The update signature uses the legacy unhashed form, which is not accepted"},
      {"unknown algorithm", signer.configured_key(), signer.signature_file(file, "XY"), file,
       "The update signature uses an unknown algorithm"},
      {"no signature", signer.configured_key(), "not a signature", file, "The update signature is not a minisign signature"},
      {"no key", "not a key", signer.signature_file(file), file, "The update public key is not a minisign public key"},
  };
  for (const auto& c : cases) {
    Status verified = verify(c.key, c.signature, c.file);
    // A case without a message has to succeed; the rest must fail with exactly the text given.
    if (!c.message) {
      EXPECT_TRUE(verified) << c.name << ": " << verified.error().message;
      continue;
    }
    ASSERT_FALSE(verified) << c.name;
    EXPECT_EQ(verified.error().code, "UpdateSignature") << c.name;
    EXPECT_EQ(verified.error().message, c.message) << c.name;
  }
  // A key id of another key is refused before any curve arithmetic.
  other.key_id = {9, 9, 9, 9, 9, 9, 9, 9};
  // The id sits in both the key and the signature, here 1 to 8 against eight nines. It is changed
  // only now because the table needed equal ids to reach the signature check.
  Status mismatched = verify(signer.configured_key(), other.signature_file(file), file);
  ASSERT_FALSE(mismatched);
  EXPECT_EQ(mismatched.error().message, "The update was signed with another key");
}

// Checks the verifier against files from the real tool. TestSigner alone could not show a
// misreading of the format that it shared with the verifier.
TEST(UpdaterSignature, AcceptsAFileSignedByTheMinisignTool) {
  const fs::path dir = fs::path(VELMOR_TEST_FIXTURES) / "updater";
  const std::string key_file = testing::read_text(dir / "key.pub");
  const std::string file = testing::read_text(dir / "package.bin");
  const std::string signature = testing::read_text(dir / "package.bin.minisig");
  EXPECT_TRUE(verify(testing::base64(key_file), signature, file));
  // One newline more than was signed is enough to fail.
  EXPECT_FALSE(verify(testing::base64(key_file), signature, file + "\n"));
}

// The running program's file, a feed and a package beside it.
struct InstallHarness {
  InstallHarness() {
    // The program gets a folder of its own, so a listing of that folder shows any file an install
    // leaves behind.
    executable = temp.path() / "bin" / "velmor";
    fs::create_directories(executable.parent_path());
    testing::write_text(executable, "the old program");
    // The replacement must end up with this mode too; the successful install checks for 0755.
    fs::permissions(executable, fs::perms(0755));
    settings.feed_url = "https://releases.example/latest.json";
    settings.public_key = signer.configured_key();
    settings.current_version = "0.3.0";
    settings.executable = executable;
    // The callable points back at the transport member, so the harness must not be copied or
    // moved, and must outlive every copy of these settings.
    settings.transport = transport.transport();
  }
  // Uses the feed address held in the settings at this moment, so a test that changes the address
  // does so before calling this. Just the bodies are set; an announced length, failure or throw is
  // added afterwards.
  void serve_release(const std::string& version, const std::string& package, const std::string& signature) {
    transport.served[settings.feed_url].body = feed_text(version, package_url, testing::base64(signature));
    transport.served[package_url].body = package;
  }
  // Whatever the install did, nothing but the program's file may be left in its folder.
  void expect_untouched(const char* where) {
    EXPECT_EQ(testing::read_text(executable), "the old program") << where;
    EXPECT_EQ(testing::names_in(executable.parent_path()), std::vector<std::string>{"velmor"}) << where;
  }
  // Runs the check and the install in sequence, passing on the first error. A check that succeeds
  // without finding an update becomes an error of its own, so a test cannot take it for an
  // install.
  Status install() {
    auto found = check_for_update(settings);
    if (!found) return std::move(found).error();
    if (!*found) return app_error("Test", "no update found");
    return download_and_install_update(settings, **found, progress);
  }

  testing::TempDir temp;
  fs::path executable;
  TestSigner signer;
  FakeTransport transport;
  UpdaterSettings settings;
  InstallProgress progress;
  const std::string package_url = "https://releases.example/velmor-0.4.0";
};

TEST(UpdaterInstall, ASignedNewerReleaseReplacesTheProgramFile) {
  InstallHarness h;
  const std::string package = program_package();
  h.serve_release("0.4.0", package, h.signer.signature_file(package));
  // Starts empty and thus unequal to any size, so the comparison below also fails if the start is
  // not reported.
  std::optional<std::uint64_t> announced;
  std::uint64_t received = 0;
  h.progress.started = [&](std::optional<std::uint64_t> n) { announced = n; };
  h.progress.received = [&](std::uint64_t n) { received += n; };
  Status installed = h.install();
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(testing::read_text(h.executable), package);
  EXPECT_EQ(announced, package.size());
  EXPECT_EQ(received, package.size());
  struct stat st;
  // The mask removes the file type bits that stat puts in the same field, leaving the permissions
  // to compare.
  ASSERT_EQ(::stat(h.executable.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(testing::names_in(h.executable.parent_path()), std::vector<std::string>{"velmor"});
}

TEST(UpdaterInstall, NothingChangesWhenTheReleaseIsNotNewer) {
  // The running version is 0.3.0: one release equals it, one is older, and 0.3.0-rc.1 is a
  // prerelease and so ranks below it.
  for (const char* version : {"0.3.0", "0.2.9", "0.3.0-rc.1"}) {
    InstallHarness h;
    h.serve_release(version, "pkg", h.signer.signature_file("pkg"));
    auto found = check_for_update(h.settings);
    // Having no newer release is a success with an empty value, not an error.
    ASSERT_TRUE(found) << version;
    EXPECT_FALSE(*found) << version;
    // Asked to install it anyway.
    Status installed = download_and_install_update(h.settings, {version, h.package_url, "x", ""}, h.progress);
    ASSERT_FALSE(installed) << version;
    // The signature passed in is just "x", yet the version is what gets reported, so the version
    // is compared before the signature matters.
    EXPECT_EQ(installed.error().message, "The update is not newer than the running version");
    // The one request is the feed's, made by the check above.
    EXPECT_EQ(h.transport.requested.size(), 1u) << "the package is never fetched";
    h.expect_untouched(version);
  }
}

TEST(UpdaterInstall, AFailedDownloadOrVerificationLeavesTheProgramAsItWas) {
  const std::string package = program_package();
  struct Case {
    const char* name;
    // Runs on a fresh harness before the install and changes just what its case is about.
    std::function<void(InstallHarness&)> arrange;
    const char* message;
  } cases[] = {
      {"signed with another key",
       [&](InstallHarness& h) { h.serve_release("0.4.0", package, TestSigner().signature_file(package)); },
       "The update's signature does not match the downloaded file"},
      {"another file than the one signed",
       [&](InstallHarness& h) { h.serve_release("0.4.0", package + "#", h.signer.signature_file(package)); },
       "The update's signature does not match the downloaded file"},
      {"cut short with its length announced",
       [&](InstallHarness& h) {
         // The 9 bytes arrive as pieces of 7 and 2 and the transport then reports success. Only
         // comparing the bytes received with the announced length can reveal the loss.
         h.serve_release("0.4.0", package.substr(0, 9), h.signer.signature_file(package));
         h.transport.served[h.package_url].announce = package.size();
       },
       "The download ended before the whole update arrived"},
      {"cut short by the connection",
       [&](InstallHarness& h) {
         // Here the announced length is that of the short body, so the count matches and the
         // transport's own failure has to end the install.
         h.serve_release("0.4.0", package.substr(0, 9), h.signer.signature_file(package));
         h.transport.served[h.package_url].failure =
             app_error("UpdateDownload", "The download ended before the whole update arrived");
       },
       "The download ended before the whole update arrived"},
      {"empty", [&](InstallHarness& h) { h.serve_release("0.4.0", "", h.signer.signature_file("")); },
       "The download ended before the whole update arrived"},
      {"larger than the cap",
       [&](InstallHarness& h) {
         // With pieces of 7 bytes, a transport held to 10 lets the first one through and refuses
         // the second, which would make 14.
         h.settings.max_package_bytes = 10;
         h.serve_release("0.4.0", package, h.signer.signature_file(package));
       },
       "The update is larger than the program accepts"},
      {"feed that is not JSON",
       [&](InstallHarness& h) { h.transport.served[h.settings.feed_url].body = "<html>Bad gateway</html>"; },
       "The update feed is not valid JSON"},
      {"feed over plain HTTP",
       [&](InstallHarness& h) {
         // Changed before serving, so a good feed does wait at the plain address and nothing but
         // the scheme can cause the refusal.
         h.settings.feed_url = "http://releases.example/latest.json";
         h.serve_release("0.4.0", package, h.signer.signature_file(package));
       },
       "The update feed's address is not HTTPS"},
      {"a key that is no key",
       [&](InstallHarness& h) {
         h.settings.public_key = "";
         h.serve_release("0.4.0", package, h.signer.signature_file(package));
       },
       "The update public key is not a minisign public key"},
  };
  for (const auto& c : cases) {
    InstallHarness h;
    c.arrange(h);
    Status installed = h.install();
    ASSERT_FALSE(installed) << c.name;
    EXPECT_EQ(installed.error().message, c.message) << c.name;
    h.expect_untouched(c.name);
  }
}

// Each distinct file-system call of the install up to its rename into place failing in turn: the
// old program stays, no partial download is left. The download's writes are one call per piece
// received; failing its first and its last stands for all of them.
TEST(UpdaterInstall, AnyFailingFileCallLeavesTheProgramAsItWas) {
  const std::string package = program_package();
  // Filled by one successful install, which gives the order of the calls that the loop below makes
  // fail.
  std::vector<std::string> operations;
  {
    InstallHarness h;
    h.serve_release("0.4.0", package, h.signer.signature_file(package));
    // The check runs before the log is put in place, so the call numbers count from the install's
    // first call. The loop below keeps the same order, or its numbers would mean other calls.
    auto found = check_for_update(h.settings);
    ASSERT_TRUE(found && *found);
    testing::FileCallLog log;
    set_file_system_for_testing(&log);
    Status installed = download_and_install_update(h.settings, **found, h.progress);
    // Reset before the assertion, because a failed ASSERT returns at once and would leave the
    // process pointing at a destroyed log.
    set_file_system_for_testing(nullptr);
    ASSERT_TRUE(installed);
    operations = log.operations();
  }
  // With fewer than three writes, the first and the last would leave none in between to stand for.
  ASSERT_GT(std::count(operations.begin(), operations.end(), "write"), 2) << "the download arrives in several writes";
  bool rename_failed = false;
  for (std::size_t nth : testing::distinct_calls(operations)) {
    InstallHarness h;
    h.serve_release("0.4.0", package, h.signer.signature_file(package));
    auto found = check_for_update(h.settings);
    ASSERT_TRUE(found && *found);
    FaultyFileSystem faulty;
    // Calls count from 1, so call nth is operations[nth - 1].
    faulty.arm(nth, EIO);
    set_file_system_for_testing(&faulty);
    Status installed = download_and_install_update(h.settings, **found, h.progress);
    set_file_system_for_testing(nullptr);
    const std::string where = "call " + std::to_string(nth) + " (" + faulty.fired_operation() + ")";
    // Shows that this run made the same calls as the recorded one up to the fault. Otherwise the
    // failure would have hit another operation than the one meant.
    ASSERT_EQ(faulty.fired_operation(), operations[nth - 1]) << where;
    // The sweep of earlier downloads is best effort: a listing it cannot make stops nothing.
    if (faulty.fired_operation() == "list_dir") {
      EXPECT_TRUE(installed) << where;
      continue;
    }
    ASSERT_FALSE(installed) << where;
    EXPECT_EQ(installed.error().code, "UpdateInstall") << where;
    h.expect_untouched(where.c_str());
    // What follows the rename into place only flushes the folder, best effort.
    if ((rename_failed = faulty.fired_operation() == "rename")) break;
  }
  // Without this, the loop could run out before the rename and the test would still pass.
  EXPECT_TRUE(rename_failed) << "the rename into place is among the calls";
}

// Correctly signed bytes that cannot run here are refused before the rename and removed.
TEST(UpdaterInstall, OnlyAnExecutableOfThisMachineReplacesTheProgram) {
  // The generator has a fixed seed, so the bytes are the same in each run and a failure can be
  // repeated.
  std::string random(4096, '\0');
  std::mt19937 gen(7);
  for (char& c : random) c = static_cast<char>(gen());
  // Overwrites as many bytes as it is given and keeps the rest of a real program, so the one
  // changed header field has to cause the refusal.
  auto patched = [](std::size_t offset, std::string_view with) {
    std::string bytes = program_package();
    bytes.replace(offset, with.size(), with);
    return bytes;
  };
#if defined(__x86_64__)
  const std::uint16_t other_machine = EM_AARCH64;
#else
  const std::uint16_t other_machine = EM_X86_64;
#endif
  // The patches copy such two-byte values in this machine's byte order, which is also the order of
  // its own ELF files.
  const std::uint16_t relocatable = ET_REL;
  // The short header keeps 20 bytes: the 16 identification bytes, then two for the type and two
  // for the machine. The fields that look right are all there, so the check must also ask for a
  // complete header.
  struct Case {
    const char* name;
    std::string package;
  } cases[] = {
      {"4 KB of random data", random},
      {"zero bytes", std::string(4096, '\0')},
      {"a shell script", "#!/bin/sh\necho 0.4.0\n"},
      {"a header cut short", program_package().substr(0, 20)},
      {"a program of another machine",
       patched(offsetof(Elf64_Ehdr, e_machine), std::string_view(reinterpret_cast<const char*>(&other_machine), 2))},
      {"a program of the other class", patched(EI_CLASS, sizeof(void*) == 8 ? "\x01" : "\x02")},
      {"a program of the other byte order", patched(EI_DATA, "\x02")},
      {"an object file, not a program",
       patched(offsetof(Elf64_Ehdr, e_type), std::string_view(reinterpret_cast<const char*>(&relocatable), 2))},
  };
  for (const auto& c : cases) {
    InstallHarness h;
    // Signed with the configured key, so the signature cannot be what refuses the package.
    h.serve_release("0.4.0", c.package, h.signer.signature_file(c.package));
    Status installed = h.install();
    ASSERT_FALSE(installed) << c.name;
    EXPECT_EQ(installed.error().code, "UpdateInstall") << c.name;
    EXPECT_EQ(installed.error().message, "The update is not a program for this machine") << c.name;
    h.expect_untouched(c.name);
  }
}

// Signed bytes of this machine's kind that cannot start here, answer another version or none
// in time are refused before the rename and removed; the program stays.
TEST(UpdaterInstall, OnlyAnUpdateThatStartsAndAnswersTheReleasesVersionIsInstalled) {
  // These packages have a header that suits this machine, so reading it is not enough: the update
  // must be started and its answer compared. The header alone is complete but describes a program
  // that is not there, so starting it fails with error 8. The release is served as 0.4.0
  // throughout, whatever the package answers.
  struct Case {
    const char* name;
    std::string package;
    const char* message;
    // Long enough for a program that answers to start on a loaded machine under the sanitizers.
    std::chrono::milliseconds limit{10000};
  } cases[] = {
      {"its ELF header alone", program_package().substr(0, sizeof(Elf64_Ehdr)),
       "The update could not be started: Exec format error (os error 8)"},
      {"a build of another version", program_package("0.5.0"),
       "The update could not be started: it answers \"Velmor 0.5.0\", not version 0.4.0"},
      {"a build that never answers", program_package("never-answers"),
       "The update could not be started: it did not answer within 300 ms", std::chrono::milliseconds(300)},
  };
  for (const auto& c : cases) {
    InstallHarness h;
    // The 300 ms of the silent program show up in its message, so the limit in force is the one
    // set here.
    h.settings.answer_limit = c.limit;
    h.serve_release("0.4.0", c.package, h.signer.signature_file(c.package));
    Status installed = h.install();
    ASSERT_FALSE(installed) << c.name;
    EXPECT_EQ(installed.error().code, "UpdateInstall") << c.name;
    EXPECT_EQ(installed.error().message, c.message) << c.name;
    h.expect_untouched(c.name);
  }
}

// Downloads a killed program left beside it go before the next download (and at start, through
// the same sweep); one another running program is still writing stays.
TEST(UpdaterInstall, DownloadsLeftByAKilledProgramAreRemoved) {
  InstallHarness h;
  const fs::path dir = h.executable.parent_path();
  // A UUID and a plain "x" after the prefix are both swept: the rest of the name does not matter,
  // and nobody holds a lock on these files.
  for (const char* name : {".velmor-update-1b4e28ba-2fa1-11d2-883f-0016d3cca427", ".velmor-update-x"})
    testing::write_text(dir / name, std::string(1000, 'p'));
  const fs::path live = dir / ".velmor-update-live";
  testing::write_text(live, "still arriving");
  // A flock lock belongs to the open file, not to the process. The sweep opens the file anew and
  // meets the lock as if another program held it. A read-only descriptor is enough for an
  // exclusive lock.
  const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  // Two near misses that must stay: a folder with the right prefix, and a file whose name lacks
  // the leading dot.
  fs::create_directory(dir / ".velmor-update-dir");
  testing::write_text(dir / "velmor-update-not-ours", "kept");

  const std::string package = program_package();
  h.serve_release("0.4.0", package, h.signer.signature_file(package));
  Status installed = h.install();
  ASSERT_TRUE(installed) << installed.error().message;
  // Both dead downloads are gone and the locked one remains. The new download is not listed under
  // a name of its own because it was renamed to the program.
  EXPECT_EQ(testing::names_in(dir),
            (std::vector<std::string>{".velmor-update-dir", ".velmor-update-live", "velmor", "velmor-update-not-ours"}));
  ::close(held);
  // Closing the descriptor released the lock, so the file spared before now counts as dead.
  remove_dead_update_downloads(dir);
  EXPECT_EQ(testing::names_in(dir), (std::vector<std::string>{".velmor-update-dir", "velmor", "velmor-update-not-ours"}));
}

TEST(UpdaterCommands, CheckKeepsTheReleaseAndInstallReportsProgress) {
  testing::CommandHarness c;
  InstallHarness h;
  // At 7 bytes a piece, 300 * 1024 bytes and more make over 43000 pieces, yet two Progress events
  // are expected: received bytes are gathered before they are reported.
  const std::string package = program_package("0.4.0", 300 * 1024);
  h.serve_release("0.4.0", package, h.signer.signature_file(package));
  set_updater_settings(h.settings);
  auto checked = c.call("check_for_update");
  ASSERT_TRUE(checked.resolved) << checked.text;
  EXPECT_EQ(checked.value["version"], "0.4.0");
  // A handle that was not given out is refused and does not use up the kept release, since the
  // install after it succeeds with the right one.
  auto gone = c.call("download_and_install_update", Json{{"handle", checked.value["handle"].get<std::uint64_t>() + 1}});
  EXPECT_TRUE(gone.is_error("UpdateGone")) << gone.text;
  auto installed = c.call("download_and_install_update", Json{{"handle", checked.value["handle"]}});
  ASSERT_TRUE(installed.resolved) << installed.text;
  EXPECT_EQ(testing::read_text(h.executable), package);
  std::vector<std::string> kinds;
  std::uint64_t total = 0;
  // The events are read in the order they were sent, so the list also proves that Started comes
  // first and Finished last.
  for (const auto& e : c.app.events()) {
    if (e.event != "updater-progress") continue;
    kinds.push_back(e.payload["event"]);
    if (e.payload["event"] == "Started") EXPECT_EQ(e.payload["contentLength"], package.size());
    if (e.payload["event"] == "Progress") total += e.payload["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"Started", "Progress", "Progress", "Finished"}));
  // The gathered chunks must add up to the whole package, including the last, partly filled one.
  EXPECT_EQ(total, package.size());
  // Installed: the handle is spent.
  EXPECT_TRUE(c.call("download_and_install_update", Json{{"handle", checked.value["handle"]}}).is_error("UpdateGone"));
  // The settings hold a callable that points into this test's harness, so they are cleared before
  // it is destroyed.
  set_updater_settings({});
}

// A throw inside an install (here the transport's) fails that install only: the next one runs.
TEST(UpdaterCommands, AnInstallThatThrowsLeavesTheNextOneFree) {
  testing::CommandHarness c;
  InstallHarness h;
  const std::string package = program_package();
  h.serve_release("0.4.0", package, h.signer.signature_file(package));
  // Set on the package's address alone, so the check still works. The throw comes after the start
  // is reported and before the first piece.
  h.transport.served[h.package_url].throws = true;
  set_updater_settings(h.settings);
  auto checked = c.call("check_for_update");
  ASSERT_TRUE(checked.resolved) << checked.text;
  auto thrown = c.call("download_and_install_update", Json{{"handle", checked.value["handle"]}});
  // The exception has to end as a failed command and not escape through the caller.
  EXPECT_FALSE(thrown.resolved) << thrown.text;
  h.expect_untouched("after the throw");
  h.transport.served[h.package_url].throws = false;
  // The same handle again, without a new check: the failed install neither spent the release nor
  // left an install marked as running.
  auto installed = c.call("download_and_install_update", Json{{"handle", checked.value["handle"]}});
  ASSERT_TRUE(installed.resolved) << installed.text;
  EXPECT_EQ(testing::read_text(h.executable), package);
  set_updater_settings({});
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// The real transport refuses a plain address before connecting anywhere, unless the loopback
// is allowed (the update-test copy only).
TEST(UpdaterTransport, TheProgramsTransportFetchesOnlyHttps) {
  FetchCallbacks callbacks;
  // Returning true asks for more, so the refusal cannot come from the receiver.
  callbacks.received = [](std::string_view) { return true; };
  Status refused = curl_update_transport(false)("http://127.0.0.1:9/latest.json", 1024, callbacks);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "UpdateDownload");
  EXPECT_NE(refused.error().message.find("The download failed:"), std::string::npos) << refused.error().message;
  // The first letter is left out so that both "Protocol" and "protocol" match, as libcurl's
  // wording differs between its versions.
  EXPECT_NE(refused.error().message.find("rotocol"), std::string::npos) << refused.error().message;
}

}  // namespace
}  // namespace velmor
