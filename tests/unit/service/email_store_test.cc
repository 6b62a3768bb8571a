// The stored e-mail address: where the file lives, its exact text and
// escaping, its privacy from creation and its atomic replacement.  Each test
// sets the environment it needs and puts the process's back afterwards.
#include "service/email_store.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <set>

#include "foundation/text.h"
#include "test_env.h"

namespace grix {
namespace {

class EmailStore : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("HOME", dir_.path() + "/home");
    env_.set("XDG_CONFIG_HOME", dir_.path() + "/xdg");
    env_.set("FLATPAK_ID", std::nullopt);
    oldMask_ = umask(022);
  }
  void TearDown() override { umask(oldMask_); }
  std::string xdgFile() const { return dir_.path() + "/xdg/Quorvane/grix_user.json"; }
  // The names in the settings folder, so that leftovers show.
  static std::set<std::string> folderNames(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      names.insert(e.path().filename().string());
    }
    return names;
  }

  grixtest::TempDir dir_;
  grixtest::ScopedEnv env_;
  mode_t oldMask_ = 022;
};

TEST_F(EmailStore, PathFollowsXdgHomeAndFlatpak) {
  const std::string d = dir_.path();
  using V = std::optional<std::string>;
  struct Case { V xdg, home, flatpak; std::string want; } cases[] = {
      {d + "/xdg", d + "/home", std::nullopt, d + "/xdg/Quorvane/grix_user.json"},
      {d + "/xdg", d + "/home", "", d + "/xdg/Quorvane/grix_user.json"},
      {"", d + "/home", std::nullopt, d + "/home/.config/Quorvane/grix_user.json"},
      {std::nullopt, d + "/home", std::nullopt, d + "/home/.config/Quorvane/grix_user.json"},
      // Under Flatpak the real home's .config wins over XDG_CONFIG_HOME ...
      {d + "/xdg", d + "/home", "org.kicad.KiCad", d + "/home/.config/Quorvane/grix_user.json"},
      // ... but only with a home to go to.
      {d + "/xdg", "", "org.kicad.KiCad", d + "/xdg/Quorvane/grix_user.json"},
      {d + "/xdg", std::nullopt, "org.kicad.KiCad", d + "/xdg/Quorvane/grix_user.json"},
      {std::nullopt, std::nullopt, std::nullopt, ""},
      {"", "", "org.kicad.KiCad", ""},
  };
  for (const auto& c : cases) {
    env_.set("XDG_CONFIG_HOME", c.xdg);
    env_.set("HOME", c.home);
    env_.set("FLATPAK_ID", c.flatpak);
    std::filesystem::remove_all(d + "/xdg");
    std::filesystem::remove_all(d + "/home");
    EXPECT_EQ(settingsPath(), c.want) << c.want;
    // The folder is made by merely asking for the path (a read makes it too).
    if (!c.want.empty()) {
      EXPECT_TRUE(std::filesystem::is_directory(dirName(c.want))) << c.want;
    }
  }
}

TEST_F(EmailStore, AnAddressThatCannotBeStoredSaysWhy) {
  env_.set("XDG_CONFIG_HOME", std::nullopt);
  env_.set("HOME", "");
  Result<void> saved = saveEmail("u@example.com");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "no configuration folder: neither XDG_CONFIG_HOME nor HOME is set");
  EXPECT_EQ(loadSavedEmail(), "");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/home"));

  // A file where the folder should be: the folder cannot be made.
  env_.set("XDG_CONFIG_HOME", dir_.path() + "/blocked");
  dir_.write("blocked/Quorvane", "not a folder");
  saved = saveEmail("u@example.com");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "cannot create a file beside " + dir_.path() +
                               "/blocked/Quorvane/grix_user.json: Not a directory");
}

TEST_F(EmailStore, FileTextIsFixedAndEscapesQuoteAndBackslashOnly) {
  EXPECT_EQ(emailFileText("u@example.com"),
            "{\n  \"email\": \"u@example.com\",\n  \"accepted\": true\n}\n");
  EXPECT_EQ(emailFileText("a\"b\\c\td\xC3\xBC"),
            "{\n  \"email\": \"a\\\"b\\\\c\td\xC3\xBC\",\n  \"accepted\": true\n}\n");
}

TEST_F(EmailStore, AddressesComeBackUnchanged) {
  for (const std::string& address :
       {std::string("u@example.com"), std::string("\"quoted\"@example.com"),
        std::string("back\\slash@example.com\\"), std::string("tab\there@\xC3\xBC.de"),
        std::string("@leading;semi@example.com")}) {
    ASSERT_TRUE(saveEmail(address));
    EXPECT_EQ(loadSavedEmail(), address);
    EXPECT_EQ(grixtest::slurp(xdgFile()), emailFileText(address));
  }
  // Only the last address is left, in a file of exactly four lines, and no
  // temporary file beside it.
  std::string text = grixtest::slurp(xdgFile());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
  EXPECT_EQ(folderNames(dirName(xdgFile())), std::set<std::string>{"grix_user.json"});
}

TEST_F(EmailStore, HandEditedFilesWithoutAnAddressReadAsNoneStored) {
  for (const std::string& text :
       {std::string("{\"email\": \"\", \"accepted\": true}"), std::string("{\"accepted\": true}"),
        std::string("not json at all")}) {
    dir_.write("xdg/Quorvane/grix_user.json", text);
    EXPECT_EQ(loadSavedEmail(), "") << text;
  }
  dir_.write("xdg/Quorvane/grix_user.json",
             "{\"name\": \"x\", \"email\": \"kept@example.com\", \"extra\": [1]}");
  EXPECT_EQ(loadSavedEmail(), "kept@example.com");
}

TEST_F(EmailStore, FileIsPrivateWhateverTheUmaskAndEarlierMode) {
  for (mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
    umask(mask);
    std::filesystem::remove_all(dir_.path() + "/xdg");
    ASSERT_TRUE(saveEmail("first@example.com"));
    struct stat st {};
    ASSERT_EQ(stat(xdgFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "umask " << mask;
    // A file the user opened up is private again after the next save.
    chmod(xdgFile().c_str(), 0666);
    ASSERT_TRUE(saveEmail("second@example.com"));
    ASSERT_EQ(stat(xdgFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "umask " << mask;
    EXPECT_EQ(loadSavedEmail(), "second@example.com");
  }
}

// Runs saveEmail(address) in a child whose files may not grow beyond
// `limit` bytes, as on a full disk; its error text, or "saved".
std::string saveUnderSizeLimit(const std::string& address, rlim_t limit) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  pid_t pid = fork();
  if (pid == 0) {  // child
    close(out[0]);
    grixtest::limitFileSize(limit);
    Result<void> saved = saveEmail(address);
    std::string said = saved ? "saved" : saved.error();
    _exit(write(out[1], said.data(), said.size()) == ssize_t(said.size()) ? 0 : 1);
  }
  // parent
  close(out[1]);
  std::string said;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return said;
}

TEST_F(EmailStore, AFailedWriteKeepsTheStoredAddress) {
  ASSERT_TRUE(saveEmail("old@example.com"));
  const std::string before = grixtest::slurp(xdgFile());
  for (rlim_t limit : {rlim_t(0), rlim_t(20)}) {
    EXPECT_EQ(saveUnderSizeLimit("new-and-much-longer-address@example.com", limit),
              "cannot write " + xdgFile() + ": File too large");
    EXPECT_EQ(grixtest::slurp(xdgFile()), before) << "limit " << limit;
    EXPECT_EQ(folderNames(dirName(xdgFile())), std::set<std::string>{"grix_user.json"});
  }
  // The same limit is no obstacle to an address that fits.
  EXPECT_EQ(saveUnderSizeLimit("a@b", 60), "saved");
  EXPECT_EQ(loadSavedEmail(), "a@b");
}

}  // namespace
}  // namespace grix
