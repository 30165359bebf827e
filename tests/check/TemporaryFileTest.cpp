// The owner of one temporary file: what it does with whatever already stands
// under its name, and what it removes when it goes away.
#include "check/TemporaryFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

mode_t currentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

TEST(TemporaryFile, CreatesAnEmptyWriteOnlyFileAndRemovesItWhenDone) {
  TempDir dir;
  const std::string path = dir.file(".scatter");
  {
    TemporaryFile file(path);
    EXPECT_FALSE(fileExists(path)); // nothing happens before create()
    UniqueFd fd = file.create();
    ASSERT_TRUE(fd.valid());
    EXPECT_STREQ(file.path(), path.c_str());

    struct stat info {};
    ASSERT_EQ(fstat(fd.get(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_mode & 07777, 0755 & ~currentUmask());
    EXPECT_EQ(fcntl(fd.get(), F_GETFL) & O_ACCMODE, O_WRONLY);
    EXPECT_NE(fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);
  }
  EXPECT_FALSE(fileExists(path));
}

TEST(TemporaryFile, NeverCreatedMeansNothingRemoved) {
  TempDir dir;
  const std::string path = dir.write(".type", "someone else's\n");
  { TemporaryFile file(path); }
  EXPECT_EQ(readWholeFile(path), "someone else's\n");
}

struct NameRow {
  const char *name;
  // Puts something under `path`; `victim` is a file outside that a link may
  // point at, and `absent` a path that must never come into being.
  std::function<void(const std::string &path, const std::string &victim,
                     const std::string &absent)>
      plant;
  bool created;
};

TEST(TemporaryFile, ReplacesWhatItCanRemoveAndNeverFollowsALink) {
  const std::vector<NameRow> rows = {
      {"nothing", [](auto &, auto &, auto &) {}, true},
      {"stale_file",
       [](const std::string &path, auto &, auto &) {
         UniqueFile stale(std::fopen(path.c_str(), "w"));
         ASSERT_TRUE(stale);
         std::fputs("stale contents\n", stale.get());
       },
       true},
      {"link_to_victim",
       [](const std::string &path, const std::string &victim, auto &) {
         ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
       },
       true},
      {"dangling_link",
       [](const std::string &path, auto &, const std::string &absent) {
         ASSERT_EQ(symlink(absent.c_str(), path.c_str()), 0);
       },
       true},
      {"non_empty_folder",
       [](const std::string &path, auto &, auto &) {
         ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
         ASSERT_EQ(mkdir((path + "/inner").c_str(), 0755), 0);
       },
       false},
  };
  for (const NameRow &row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const std::string path = dir.file("sdcard/.script");
    const std::string victim = dir.write("system/build.prop", "precious\n");
    const std::string absent = dir.file("system/absent");
    ASSERT_EQ(mkdir(dir.file("sdcard").c_str(), 0755), 0);
    row.plant(path, victim, absent);
    {
      TemporaryFile file(path);
      UniqueFd fd = file.create();
      EXPECT_EQ(fd.valid(), row.created);
      if (fd.valid()) {
        struct stat info {};
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_size, 0); // new, not the old one reused
      }
    }
    EXPECT_EQ(readWholeFile(victim), "precious\n");
    EXPECT_FALSE(fileExists(absent));
    // A file it made is gone; an obstacle it could not clear is still there.
    EXPECT_EQ(fileExists(path), !row.created);
  }
}

} // namespace
