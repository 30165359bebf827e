/*
 * Checks how openZipArchive treats missing and too-short files, how findZipEntry matches names,
 * and how the name comparisons order entries. Archives are opened from crafted bytes through
 * openBytes, which captures the reader's lines. After each failed open, the tests check that the
 * archive fields are reset and, by counting /proc/self/fd, that no descriptor stayed open.
 * closeZipArchive is called again on failed and already closed archives.
 */
#include "zipreader/ZipArchive.h"
#include "StdoutCapture.h"
#include "ZipBuilder.h"
#include "ZipTestHelpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <string>

namespace {

// Counts the entries of /proc/self/fd, including . and .. and the descriptor opendir holds. These
// extras are the same on each call, so comparing two counts still shows a leak. Returns -1 without
// /proc, which makes both counts equal.
int openDescriptorCount() {
  int count = 0;
  DIR *folder = opendir("/proc/self/fd");
  if (folder == nullptr) {
    return -1;
  }
  while (readdir(folder) != nullptr) {
    ++count;
  }
  closedir(folder);
  return count;
}

TEST(OpenZipArchive, MissingFileGivesItsErrnoAndPrintsNothing) {
  TempDir dir;
  ZipArchive archive;
  StdoutCapture capture;
  const int result = openZipArchive(dir.file("absent.zip").c_str(), &archive);
  EXPECT_EQ(capture.finish(), "");
  // A missing file gives its errno as the result instead of -1, and nothing is printed.
  EXPECT_EQ(result, ENOENT);
  EXPECT_EQ(archive.fileDescriptor, -1);
}

TEST(OpenZipArchive, ShortFilesAreRefused) {
  struct Row {
    const char *name;
    std::string bytes;
    std::string expectedOutput;
  };
  TempDir dir;
  const std::string path = dir.file("archive.zip");
  std::string endRecordOnly = "PK\x05\x06";
  endRecordOnly += std::string(18, '\0');
  const std::vector<Row> rows = {
      {"empty file", "",
       "zipreader: file is empty\nzipreader: Map of '" + path + "' failed\n"},
      {"one byte", "P", ""},
      {"21 bytes", std::string("PK\x03\x04") + std::string(17, '\0'), ""},
      {"22-byte end record alone", endRecordOnly,
       "zipreader: Found Zip archive, but it looks empty\n"},
      {"22 bytes of text", std::string(22, 'z'), ""},
  };
  const int descriptorsBefore = openDescriptorCount();
  for (const Row &row : rows) {
    ZipArchive archive;
    const OpenOutcome outcome = openBytes(dir, row.bytes, archive);
    EXPECT_EQ(outcome.result, -1) << row.name;
    EXPECT_EQ(outcome.output, row.expectedOutput) << row.name;
    EXPECT_EQ(archive.fileDescriptor, -1) << row.name;
    EXPECT_EQ(archive.entries, nullptr) << row.name;
    EXPECT_EQ(archive.nameTable, nullptr) << row.name;
    closeZipArchive(&archive); // harmless after a failed open
  }
  // Each failed open closed what it opened, including the empty file whose mapping failed.
  EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

TEST(FindZipEntry, MatchesExactNamesOnly) {
  TempDir dir;
  ZipArchive archive;
  const OpenOutcome outcome = openBytes(dir,
                                        ZipBuilder()
                                            .add("dir/scatter.txt", "1")
                                            .add("Type.txt", "2")
                                            .add("ab", "3")
                                            .add("", "4")
                                            .build(),
                                        archive);
  ASSERT_EQ(outcome.result, 0) << outcome.output;
  struct Row {
    const char *searched;
    const char *found; // null: not found
  };
  // Only the whole stored name matches: no basename, case folding or prefix match.
  for (const Row &row : std::vector<Row>{{"scatter.txt", nullptr},
                                         {"dir/scatter.txt", "dir/scatter.txt"},
                                         {"type.txt", nullptr},
                                         {"Type.txt", "Type.txt"},
                                         {"a", nullptr},
                                         {"abc", nullptr},
                                         {"ab", "ab"},
                                         {"", ""}}) {
    const ZipEntry *entry = findZipEntry(&archive, row.searched);
    if (row.found == nullptr) {
      EXPECT_EQ(entry, nullptr) << row.searched;
    } else {
      ASSERT_NE(entry, nullptr) << row.searched;
      EXPECT_EQ(entryName(*entry), row.found);
    }
  }
  closeZipArchive(&archive);
  closeZipArchive(&archive); // a second close does nothing more
  EXPECT_EQ(archive.fileDescriptor, -1);
  EXPECT_EQ(archive.entries, nullptr);
  EXPECT_EQ(archive.nameTable, nullptr);

  // The closed archive record is reused for a second open.
  ASSERT_EQ(openBytes(dir, ZipBuilder().add("x", "").build(), archive).result,
            0);
  // With no empty-named entry present, searching for "" finds nothing.
  EXPECT_EQ(findZipEntry(&archive, ""), nullptr);
  closeZipArchive(&archive);
}

TEST(NameComparisons, LengthFirstThenBytes) {
  ZipEntry upper{};
  upper.nameData = "A";
  upper.nameLength = 1;
  EXPECT_NE(compareEntryToName(&upper, "a"), 0);
  ZipEntry ab{};
  ab.nameData = "ab";
  ab.nameLength = 2;
  // Length decides first: "ab" is longer than "a", so it sorts after it, and "A" sorts before "ab"
  // because it is shorter.
  EXPECT_GT(compareEntryToName(&ab, "a"), 0);
  EXPECT_LT(compareEntryToName(&upper, "ab"), 0);
  EXPECT_EQ(compareEntryToName(&ab, "ab"), 0);
  ZipEntry empty{};
  // nameLength stays zero from the value-initialisation above.
  empty.nameData = "";
  EXPECT_EQ(compareEntryToName(&empty, ""), 0);
  EXPECT_GT(compareEntryToEntry(&ab, &upper), 0);
  EXPECT_EQ(compareEntryToEntry(&ab, &ab), 0);
}

} // namespace
