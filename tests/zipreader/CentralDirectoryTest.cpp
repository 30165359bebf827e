#include "ZipBuilder.h"
#include "ZipTestHelpers.h"
#include "zipreader/ZipArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace zipfield;

// One good archive of three entries; each refusal below damages one field.
std::string goodArchive(ZipLayout &layout) {
  return ZipBuilder()
      .add("scatter.txt", "ANDROID 0x0\n")
      .add("type.txt", "1\n", 8)
      .add("last", "tail data")
      .build(&layout);
}

struct Refusal {
  const char *defect;
  std::function<void(std::string &, const ZipLayout &)> damage;
  std::string expectedOutput; // "" means: refused without a message
};

TEST(ParseZipArchive, RefusesEachMalformedArchiveWithItsLine) {
  ZipLayout layout;
  const std::string good = goodArchive(layout);
  const std::string length = std::to_string(good.size());
  const auto central = [](const ZipLayout &where, size_t entry, size_t field) {
    return where.centralHeaders[entry] + field;
  };
  const std::vector<Refusal> rows = {
      {"stub in front of the first entry",
       [](std::string &bytes, const ZipLayout &) { bytes.insert(0, "MZ"); },
       ""},
      {"no end record anywhere",
       [](std::string &bytes, const ZipLayout &where) {
         bytes[where.endRecord] = 'X';
       },
       "zipreader: Could not find end-of-central-directory in Zip\n"},
      {"entry count 0",
       [](std::string &bytes, const ZipLayout &where) {
         putLe16(bytes, where.endRecord + kEndEntryCount, 0);
       },
       "zipreader: Invalid entries=0 offset=" +
           std::to_string(layout.centralDirectory) + " (len=" + length + ")\n"},
      {"central directory offset at the file length",
       [&](std::string &bytes, const ZipLayout &where) {
         putLe32(bytes, where.endRecord + kEndCentralOffset,
                 static_cast<uint32_t>(good.size()));
       },
       "zipreader: Invalid entries=3 offset=" + length + " (len=" + length +
           ")\n"},
      {"one entry more than the directory holds",
       [](std::string &bytes, const ZipLayout &where) {
         putLe16(bytes, where.endRecord + kEndEntryCount, 4);
       },
       "zipreader: Ran off the end (at 3)\n"},
      {"central directory signature damaged at entry 1",
       [&](std::string &bytes, const ZipLayout &where) {
         bytes[central(where, 1, 0)] = 'Q';
       },
       "zipreader: Missed a central dir sig (at 1)\n"},
      {"name of entry 2 runs past the end",
       [&](std::string &bytes, const ZipLayout &where) {
         putLe16(bytes, central(where, 2, kCentralNameLength), 200);
       },
       "zipreader: Filename ran off the end (at 2)\n"},
      {"control character in a name",
       [&](std::string &bytes, const ZipLayout &where) {
         bytes[central(where, 1, kCentralName) + 2] = '\n';
       },
       "zipreader: Filename contains invalid character '012'\n"
       "zipreader: Invalid filename (at 1)\n"},
      {"UTF-8 byte in a name",
       [&](std::string &bytes, const ZipLayout &where) {
         bytes[central(where, 0, kCentralName)] = '\xc3';
       },
       "zipreader: Filename contains invalid character '303'\n"
       "zipreader: Invalid filename (at 0)\n"},
      {"DEL in a name",
       [&](std::string &bytes, const ZipLayout &where) {
         bytes[central(where, 2, kCentralName) + 3] = '\x7f';
       },
       "zipreader: Filename contains invalid character '177'\n"
       "zipreader: Invalid filename (at 2)\n"},
      {"host system 10 in version made by",
       [&](std::string &bytes, const ZipLayout &where) {
         putLe16(bytes, central(where, 1, kCentralMadeBy), 0x0a14);
       },
       "zipreader: Incompatible \"version made by\": 0x0a (at 1)\n"},
      {"local header offset one byte too far for its 30 bytes",
       [&](std::string &bytes, const ZipLayout &where) {
         putLe32(bytes, central(where, 0, kCentralLocalOffset),
                 static_cast<uint32_t>(bytes.size() - 29));
       },
       "zipreader: Bad offset to local header: " +
           std::to_string(good.size() - 29) + " (at 0)\n"},
      // With 32-bit addresses, adding 0xffffffff to any mapping passes the
      // top of the address space, which is checked first.
      {"local header offset past the end",
       [&](std::string &bytes, const ZipLayout &where) {
         putLe32(bytes, central(where, 2, kCentralLocalOffset), 0xffffffffu);
       },
       sizeof(uintptr_t) > 4
           ? "zipreader: Bad offset to local header: -1 (at 2)\n"
           : "zipreader: Integer overflow adding in parseZipArchive\n"},
      {"local header offset pointing at no local header",
       [&](std::string &bytes, const ZipLayout &where) {
         putLe32(bytes, central(where, 1, kCentralLocalOffset), 1);
       },
       "zipreader: Missed a local header sig (at 1)\n"},
      {"local header offset exactly 30 bytes before the end",
       [&](std::string &bytes, const ZipLayout &where) {
         putLe32(bytes, central(where, 1, kCentralLocalOffset),
                 static_cast<uint32_t>(bytes.size() - 30));
       },
       "zipreader: Missed a local header sig (at 1)\n"},
      {"data one byte past the end of the file",
       [&](std::string &bytes, const ZipLayout &where) {
         putLe32(
             bytes, central(where, 2, kCentralCompressedSize),
             static_cast<uint32_t>(bytes.size() - where.dataOffsets[2] + 1));
       },
       "zipreader: Data ran off the end (at 2)\n"},
      {"compressed size of 2^31",
       [&](std::string &bytes, const ZipLayout &where) {
         putLe32(bytes, central(where, 0, kCentralCompressedSize), 0x80000000u);
       },
       "zipreader: Integer overflow adding in parseZipArchive\n"},
      {"data end just above 2^31 - 1",
       [&](std::string &bytes, const ZipLayout &where) {
         putLe32(bytes, central(where, 1, kCentralCompressedSize),
                 static_cast<uint32_t>(0x80000000u - where.dataOffsets[1]));
       },
       "zipreader: Integer overflow adding in parseZipArchive\n"},
      {"local name length pushes the data end past 2^31 - 1",
       [&](std::string &bytes, const ZipLayout &where) {
         putLe32(bytes, central(where, 0, kCentralCompressedSize), 0x7fff0000u);
         putLe16(bytes, where.localHeaders[0] + kLocalNameLength, 0xffff);
       },
       "zipreader: Integer overflow adding in parseZipArchive\n"},
  };

  for (const Refusal &row : rows) {
    std::string bytes = good;
    row.damage(bytes, layout);
    TempDir dir;
    ZipArchive archive;
    const OpenOutcome outcome = openBytes(dir, bytes, archive);
    EXPECT_EQ(outcome.result, -1) << row.defect;
    EXPECT_EQ(outcome.output, row.expectedOutput) << row.defect;
    // A failed open leaves the record closed.
    EXPECT_EQ(archive.fileDescriptor, -1) << row.defect;
    EXPECT_EQ(archive.entries, nullptr) << row.defect;
    EXPECT_EQ(archive.nameTable, nullptr) << row.defect;
  }
}

TEST(ParseZipArchive, AcceptsTheLimitsOfEachCheck) {
  struct Acceptance {
    const char *limit;
    std::function<void(std::string &, const ZipLayout &)> change;
  };
  const std::vector<Acceptance> rows = {
      {"data ending at the last byte of the file",
       [](std::string &bytes, const ZipLayout &where) {
         putLe32(bytes, where.centralHeaders[2] + kCentralCompressedSize,
                 static_cast<uint32_t>(bytes.size() - where.dataOffsets[2]));
       }},
      {"host system 0 with any low byte",
       [](std::string &bytes, const ZipLayout &where) {
         putLe16(bytes, where.centralHeaders[0] + kCentralMadeBy, 0x00ff);
       }},
      {"extra field and comment of the last header past the end",
       [](std::string &bytes, const ZipLayout &where) {
         putLe16(bytes, where.centralHeaders[2] + kCentralExtraLength, 0xffff);
         putLe16(bytes, where.centralHeaders[2] + kCentralCommentLength,
                 0xffff);
       }},
      {"wrong central directory size and total count",
       [](std::string &bytes, const ZipLayout &where) {
         putLe32(bytes, where.endRecord + kEndCentralSize, 7);
         putLe16(bytes, where.endRecord + kEndTotalCount, 9);
       }},
  };
  for (const Acceptance &row : rows) {
    ZipLayout layout;
    std::string bytes = goodArchive(layout);
    row.change(bytes, layout);
    TempDir dir;
    ZipArchive archive;
    const OpenOutcome outcome = openBytes(dir, bytes, archive);
    EXPECT_EQ(outcome.result, 0) << row.limit << ": " << outcome.output;
    EXPECT_EQ(outcome.output, "") << row.limit;
    EXPECT_EQ(archive.entryCount, 3u) << row.limit;
    closeZipArchive(&archive);
  }
}

TEST(ParseZipArchive, NameLengthLimitIs4095) {
  TempDir dir;
  ZipArchive archive;
  const std::string longest(4095, 'n');
  OpenOutcome outcome =
      openBytes(dir, ZipBuilder().add(longest, "x").build(), archive);
  EXPECT_EQ(outcome.result, 0);
  ASSERT_NE(findZipEntry(&archive, longest.c_str()), nullptr);
  closeZipArchive(&archive);

  outcome =
      openBytes(dir, ZipBuilder().add(longest + "n", "x").build(), archive);
  EXPECT_EQ(outcome.result, -1);
  EXPECT_EQ(outcome.output, "zipreader: Filename too long (4096 characters)\n"
                            "zipreader: Invalid filename (at 0)\n");
}

TEST(ParseZipArchive, FillsEntriesFromTheCentralDirectory) {
  ZipBuilderEntry entry;
  entry.name = "file";
  entry.contents = "hello hello hello hello";
  entry.method = 8;
  entry.madeBy = 0x0314;
  entry.extra = "EXTRA";
  entry.comment = "a comment";
  ZipLayout layout;
  std::string bytes = ZipBuilder().add(entry).build(&layout);
  // Sizes in the local header are not used: zero them as a data descriptor
  // writer would.
  putLe32(bytes, layout.localHeaders[0] + 18, 0);
  putLe32(bytes, layout.localHeaders[0] + 22, 0);
  TempDir dir;
  ZipArchive archive;
  ASSERT_EQ(openBytes(dir, bytes, archive).result, 0);
  const ZipEntry &parsed = archive.entries[0];
  EXPECT_EQ(entryName(parsed), "file");
  EXPECT_EQ(parsed.dataOffset, static_cast<int32_t>(layout.dataOffsets[0]));
  EXPECT_EQ(parsed.compressedSize, rawDeflate(entry.contents).size());
  EXPECT_EQ(parsed.uncompressedSize, entry.contents.size());
  EXPECT_EQ(parsed.compressionMethod, 8u);
  EXPECT_EQ(parsed.madeBy, 0x0314u);
  EXPECT_EQ(parsed.dosTimeDate, 0x58210000u);
  EXPECT_EQ(parsed.crc, getLe32(bytes, layout.centralHeaders[0] + kCentralCrc));
  EXPECT_EQ(parsed.externalAttributes, 0100644u << 16);
  EXPECT_EQ(archive.mapping.dataLength, bytes.size());
  closeZipArchive(&archive);
}

TEST(ParseZipArchive, SortsByNameAndKeepsTheFirstDuplicate) {
  TempDir dir;
  ZipArchive archive;
  OpenOutcome outcome = openBytes(
      dir, ZipBuilder().add("b", "").add("ab", "").add("a", "").build(),
      archive);
  ASSERT_EQ(outcome.result, 0);
  std::vector<std::string> order;
  for (uint32_t i = 0; i < archive.entryCount; ++i) {
    order.push_back(entryName(archive.entries[i]));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"a", "ab", "b"}));
  closeZipArchive(&archive);

  outcome = openBytes(dir,
                      ZipBuilder()
                          .add("a", "first")
                          .add("b", "")
                          .add("a", "second")
                          .add("a", "third")
                          .build(),
                      archive);
  ASSERT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.output, "zipreader: WARNING: duplicate entry 'a' in Zip\n"
                            "zipreader: WARNING: duplicate entry 'a' in Zip\n");
  ASSERT_EQ(archive.entryCount, 4u);
  // Equal names keep central directory order: sizes 5, 6, 5 tell them apart.
  EXPECT_EQ(archive.entries[0].compressedSize, 5u);
  EXPECT_EQ(archive.entries[1].compressedSize, 6u);
  EXPECT_EQ(entryName(archive.entries[3]), "b");
  EXPECT_EQ(findZipEntry(&archive, "a"), &archive.entries[0]);
  closeZipArchive(&archive);
}

TEST(ParseZipArchive, UsesTheLastEndSignatureEvenInsideTheComment) {
  ZipLayout layout;
  std::string fake = "PK\x05\x06";
  fake += std::string(18, '\0'); // count 0, offset 0
  const std::string bytes =
      ZipBuilder().add("a", "x").comment("note " + fake).build(&layout);
  TempDir dir;
  ZipArchive archive;
  const OpenOutcome outcome = openBytes(dir, bytes, archive);
  EXPECT_EQ(outcome.result, -1);
  EXPECT_EQ(outcome.output, "zipreader: Invalid entries=0 offset=0 (len=" +
                                std::to_string(bytes.size()) + ")\n");
}

} // namespace

namespace {

// The entry array must be in exactly the order of a stable sort by unsigned
// bytes with shorter prefixes first. Names from a tiny alphabet with many
// shared prefixes, lengths around the sort's 8-byte slices, and duplicates
// stress every branch of the sort.
TEST(ParseZipArchive, EntryOrderMatchesAStableByteSort) {
  std::mt19937 random(1234);
  for (int round = 0; round < 6; ++round) {
    const int count = round < 3 ? 40 : 700;
    ZipBuilder builder;
    std::vector<std::pair<std::string, int>> expected; // name, central index
    const std::string prefix = round % 2 == 0 ? "" : "system/app/";
    for (int i = 0; i < count; ++i) {
      std::string name = prefix;
      const int length = static_cast<int>(random() % 20);
      for (int c = 0; c < length; ++c) {
        name.push_back("ab~ "[random() % 4]);
      }
      builder.add(name, std::to_string(i));
      expected.emplace_back(name, i);
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto &left, const auto &right) {
                       return left.first < right.first; // unsigned for ASCII
                     });
    TempDir dir;
    ZipArchive archive;
    ASSERT_EQ(openBytes(dir, builder.build(), archive).result, 0);
    ZipArchiveCloser closer(&archive);
    ASSERT_EQ(archive.entryCount, static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
      const ZipEntry &entry = archive.entries[i];
      ASSERT_EQ(entryName(entry), expected[static_cast<size_t>(i)].first)
          << "round " << round << " position " << i;
      // Contents are the central directory index: equal names keep order.
      const std::string index =
          std::to_string(expected[static_cast<size_t>(i)].second);
      ASSERT_EQ(entry.compressedSize, index.size());
      ASSERT_EQ(
          std::string(reinterpret_cast<const char *>(archive.mapping.data) +
                          entry.dataOffset,
                      entry.compressedSize),
          index)
          << "round " << round << " position " << i;
    }
  }
}

} // namespace
