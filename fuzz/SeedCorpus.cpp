// Writes the seed corpora of the fuzz targets: archives made with the tests'
// archive builder and text inputs like the tests' fixtures, one folder per
// target, one file per seed, each named after what it shows.
//
//   fuzz_seed_corpus OUTPUT_FOLDER
#include "ZipBuilder.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Entry names the check looks up in a package; they must match the names in CheckPackage.cpp, or
// the typical seeds stop at the lookup.
const char kScatterName[] = "scatter.txt";
const char kTypeName[] = "type.txt";
const char kScriptName[] = "META-INF/com/google/android/updater-script";

// A scatter file in the tests' style; the "{" and "}" lines between entries are lines the scatter
// reader has to pass over without making a record.
const char kScatter[] = "PRELOADER 0x0\n"
                        "{\n"
                        "}\n"
                        "MBR 0x600000\n"
                        "ANDROID 0x1000000\n"
                        "CACHE 0x2000000\n"
                        "USRDATA 0x3000000\n";

// Asserts that the device or product is "phone" and that the fingerprint is one of two values;
// kBuildProperties below holds the second, so the pair makes a passing input.
const char kScript[] =
    "assert(getprop(\"ro.product.device\") == \"phone\" ||\n"
    "       getprop(\"ro.build.product\") == \"phone\");\n"
    "assert(file_getprop(\"/system/build.prop\", \"ro.build.fingerprint\") == "
    "\"vendor/phone/phone:4.2/A1/1:user/release-keys\" ||\n"
    "       file_getprop(\"/system/build.prop\", \"ro.build.fingerprint\") == "
    "\"vendor/phone/phone:4.2/A2/2:user/release-keys\");\n";

const char kBuildProperties[] =
    "# begin build properties\n"
    "ro.build.fingerprint=vendor/phone/phone:4.2/A2/2:user/release-keys\n"
    "ro.product.device=phone\n"
    "ro.build.product=phone\n";

// One corpus file: name is its file name inside the target's folder, bytes its whole contents.
struct Seed {
  std::string name;
  std::string bytes;
};

// Empties and recreates the folder, then writes each seed; stops at the first file that cannot be
// opened or written and reports it, leaving the files written before it.
bool writeSeeds(const fs::path &folder, const std::vector<Seed> &seeds) {
  // Seeds of an earlier version of this program must not linger.
  std::error_code error;
  fs::remove_all(folder, error);
  fs::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(),
                 error.message().c_str());
    return false;
  }
  for (const Seed &seed : seeds) {
    std::ofstream stream(folder / seed.name,
                         std::ios::binary | std::ios::trunc);
    stream.write(seed.bytes.data(),
                 static_cast<std::streamsize>(seed.bytes.size()));
    // The stream's state covers both a failed open and a failed write.
    if (!stream) {
      std::fprintf(stderr, "cannot write %s\n", (folder / seed.name).c_str());
      return false;
    }
  }
  return true;
}

// The three entries the check needs: the scatter stored (method 0), the type "1\n" and the script
// deflated (method 8).
std::string typicalPackage() {
  return ZipBuilder()
      .add(kScatterName, kScatter, 0)
      .add(kTypeName, "1\n", 8)
      .add(kScriptName, kScript, 8)
      .build();
}

// Names out of order, sharing a long prefix, with duplicates: more than the
// few dozen entries below which the reader sorts by comparison.
std::string manyEntries() {
  ZipBuilder builder;
  for (int i = 0; i < 90; ++i) {
    char name[48];
    // (i * 37) % 90 scrambles the order: i = 1 gives "system/app/37/lib", i = 2 gives
    // "system/app/74/lib", i = 3 gives "system/app/21/base.apk".
    std::snprintf(name, sizeof name, "system/app/%02d/%s", (i * 37) % 90,
                  i % 3 == 0 ? "base.apk" : "lib");
    // Data lengths cycle from 0 to 4 bytes; even i is stored, odd i deflated.
    builder.add(name, std::string(static_cast<size_t>(i % 5), 'x'),
                i % 2 == 0 ? 0 : 8);
  }
  // The scatter entry comes last, after the 90 others.
  builder.add(kScatterName, kScatter);
  return builder.build();
}

std::vector<Seed> archiveSeeds() {
  std::vector<Seed> seeds;
  seeds.push_back({"typical-package.zip", typicalPackage()});
  seeds.push_back({"many-entries-shared-prefix.zip", manyEntries()});
  // Two entries named "a", one stored and one deflated, with "b" between them, so a lookup of "a"
  // has two candidates.
  seeds.push_back({"duplicate-names.zip", ZipBuilder()
                                              .add("a", "first")
                                              .add("b", "other")
                                              .add("a", "second", 8)
                                              .build()});
  // "a" is a prefix of "ab" and sorts before "b", while the entries are added in the order b, ab,
  // a.
  seeds.push_back(
      {"prefix-names.zip",
       ZipBuilder().add("b", "1").add("ab", "2").add("a", "3").build()});
  // One entry with an empty name, and one deflated entry with no data.
  seeds.push_back({"empty-name-and-empty-data.zip",
                   ZipBuilder().add("", "").add(kTypeName, "", 8).build()});
  // Chunks of 32768 bytes: a deflated entry of 70000 bytes, and a stored one
  // just past one chunk.
  seeds.push_back(
      {"deflated-several-chunks.zip",
       ZipBuilder().add(kScatterName, std::string(70000, 'a'), 8).build()});
  seeds.push_back(
      {"stored-past-one-chunk.zip",
       ZipBuilder().add(kTypeName, pseudoRandomBytes(32769, 7), 0).build()});
  // A method number other than 0 and 8, used by no other seed.
  seeds.push_back({"unsupported-method.zip",
                   ZipBuilder().add(kTypeName, "0\n", 12).build()});

  // One entry carrying an extra field and an entry comment, inside an archive that also has an
  // archive comment.
  ZipBuilderEntry extras;
  extras.name = kScriptName;
  extras.contents = kScript;
  extras.method = 8;
  extras.extra = std::string("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9);
  extras.comment = "entry comment";
  seeds.push_back(
      {"extra-fields-and-comments.zip",
       ZipBuilder().add(extras).comment("archive comment").build()});

  // A comment that holds a second end record, which the backward scan finds
  // first.
  {
    ZipLayout layout;
    std::string inner = ZipBuilder().add("a", "x").build(&layout);
    // Everything from inner's end record to its end; its offsets describe inner, not the archive
    // that carries it in a comment.
    const std::string fakeEnd = inner.substr(layout.endRecord);
    seeds.push_back(
        {"comment-hides-end-record.zip",
         ZipBuilder().add("a", "x").comment("note " + fakeEnd).build()});
  }
  // Lying sizes, one field at a time.
  {
    ZipLayout layout;
    std::string bytes = typicalPackage();
    // Repeats typicalPackage()'s entries only to fill layout, whose offsets are then applied to
    // copies of bytes.
    ZipBuilder()
        .add(kScatterName, kScatter, 0)
        .add(kTypeName, "1\n", 8)
        .add(kScriptName, kScript, 8)
        .build(&layout);
    std::string shortDeflate = bytes;
    // Entry 1 is the type file, deflated from "1\n"; a compressed size of 2 cuts its stream short.
    putLe32(shortDeflate,
            layout.centralHeaders[1] + zipfield::kCentralCompressedSize, 2);
    seeds.push_back({"deflate-cut-short.zip", shortDeflate});
    std::string wrongSize = bytes;
    // Entry 2 is the script; a claimed uncompressed size of 5 disagrees with what its deflate
    // stream yields.
    putLe32(wrongSize,
            layout.centralHeaders[2] + zipfield::kCentralUncompressedSize, 5);
    seeds.push_back({"wrong-uncompressed-size.zip", wrongSize});
    std::string pastEnd = bytes;
    // Entry 0, the stored scatter, claims 0x7fffff00 bytes, far more than the archive holds.
    putLe32(pastEnd,
            layout.centralHeaders[0] + zipfield::kCentralCompressedSize,
            0x7fffff00);
    seeds.push_back({"size-runs-past-end.zip", pastEnd});
    std::string overflow = bytes;
    // 0xffffffe0 is 32 below 2^32, so adding any offset of 32 or more to it wraps a 32-bit sum.
    putLe32(overflow,
            layout.centralHeaders[0] + zipfield::kCentralCompressedSize,
            0xffffffe0);
    seeds.push_back({"offset-plus-size-overflows.zip", overflow});
    std::string localOffset = bytes;
    // A local header offset of 0xfffffff0 lies past the archive and wraps a 32-bit sum once 16 or
    // more is added to it.
    putLe32(localOffset,
            layout.centralHeaders[2] + zipfield::kCentralLocalOffset,
            0xfffffff0);
    seeds.push_back({"local-offset-wraps.zip", localOffset});
    std::string control = bytes;
    // Changes the first byte of the type entry's name in the central directory only, so the
    // central name reads "\x07ype.txt" while the local header keeps "type.txt".
    control[layout.centralHeaders[1] + zipfield::kCentralName] = '\x07';
    seeds.push_back({"name-with-control-byte.zip", control});
    std::string host = bytes;
    // Rewrites the first entry's version-made-by field, whose high byte names the host system in
    // the zip format.
    putLe16(host, layout.centralHeaders[0] + zipfield::kCentralMadeBy, 0x0a14);
    seeds.push_back({"made-by-unknown-host.zip", host});
    std::string count = bytes;
    // The end record claims 4 entries where the central directory holds 3.
    putLe16(count, layout.endRecord + zipfield::kEndEntryCount, 4);
    seeds.push_back({"entry-count-too-high.zip", count});
  }
  // A shell line before the first local header, so the archive does not start at offset 0.
  seeds.push_back({"stub-in-front.zip",
                   ZipBuilder().prefix("#!/bin/sh\n").add("a", "x").build()});
  {
    ZipLayout layout;
    const std::string bytes = ZipBuilder().add("a", "x").build(&layout);
    // Only the end record of a one-entry archive: its central directory offset and entry count
    // point at bytes that are not there.
    seeds.push_back({"end-record-only.zip", bytes.substr(layout.endRecord)});
  }
  return seeds;
}

// A tab-separated header, then lines part00, part01 and so on, whose sizes step by 0x100 and whose
// type cycles 0, 1, 2: i = 1 gives "part01 0x200 0x0 1 /dev/block/mmc1". withBmtpool appends one
// more line, so deviceTable(32, true) has 33 lines after the header.
std::string deviceTable(int entries, bool withBmtpool) {
  std::string table = "Part_Name\tSize\tStartAddr\tType\tMapTo\n";
  for (int i = 0; i < entries; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "part%02d 0x%x 0x0 %d /dev/block/mmc%d\n",
                  i, 0x100 * (i + 1), i % 3, i);
    table += line;
  }
  if (withBmtpool) {
    table += "bmtpool 0x0000000000a00000 0xffff00a8 0 /dev/block/mmcblk0\n";
  }
  return table;
}

std::vector<Seed> deviceSeeds() {
  // A table like a phone's: space-aligned columns under a tab-separated header, ending in a fat
  // row and a bmtpool row.
  const std::string typical =
      "Part_Name\tSize\tStartAddr\tType\tMapTo\n"
      "preloader    0x0000000000040000   0x0000000000000000   2   "
      "/dev/misc-sd\n"
      "mbr          0x0000000000080000   0x0000000000000000   2   "
      "/dev/block/mmcblk0\n"
      "android      0x0000000020100000   0x0000000002f40000   2   "
      "/dev/block/mmcblk0p3\n"
      "cache        0x0000000007e00000   0x0000000023040000   2   "
      "/dev/block/mmcblk0p4\n"
      "usrdata      0x0000000040000000   0x000000002ae40000   2   "
      "/dev/block/mmcblk0p5\n"
      "fat          0x0000000000000000   0x000000006ae40000   2   "
      "/dev/block/mmcblk0p6\n"
      "bmtpool      0x0000000001500000   0x00000000ff9f0000   2   N/A\n";
  // header-only has no entries; malformed-lines tries a short line, a non-numeric type, "0X" with
  // extra words, "0x" with no digits, a non-hex digit, and 17 hex digits, more than 64 bits hold;
  // long-line-and-fields makes a 300-byte name and fields of 40 bytes or more.
  return {
      {"typical-with-fat.txt", typical},
      {"header-only.txt", "Part_Name Size StartAddr Type MapTo\n"},
      {"thirty-two-entries.txt", deviceTable(32, true)},
      {"thirty-three-entries.txt", deviceTable(33, false)},
      {"malformed-lines.txt", "header\n"
                              "four fields only 2\n"
                              "a 0x10 0x0 x /dev\n"
                              "b 0X1f 0x0 1 /dev extra words\n"
                              "c 0x 0x0 2 /dev\n"
                              "d 0x12g4 0x0 2 /dev\n"
                              "e 0x10000000000000001 0x0 2 /dev\n"},
      {"long-line-and-fields.txt",
       "header\n" + std::string(300, 'n') + " 0x10 0x0 2 /dev\n" +
           std::string(40, 'f') + " 0x" + std::string(40, 'f') + " " +
           std::string(40, 'x') + " 2 " + std::string(40, 'y') + "\n"},
  };
}

std::vector<Seed> scatterSeeds() {
  // Lines "P0 0x0", "P1 0x1000", "P2 0x2000" and so on: the decimal text of i * 1000 is written
  // after "0x".
  std::string many;
  for (int i = 0; i < 34; ++i) {
    many += "P" + std::to_string(i) + " 0x" + std::to_string(i * 1000) + "\n";
  }
  // odd-lines mixes a brace before a name, a lone brace, a single token, blank and space-only
  // lines, extra words, a start without "0x", an upper-case "0X" and a start that is not a number;
  // long-tokens has a 200-byte name and start and a 600-byte name.
  return {
      {"typical.txt", kScatter},
      {"thirty-four-lines.txt", many},
      {"odd-lines.txt", "{ ANDROID 0x10\n"
                        "  {\n"
                        "single\n"
                        "   \n"
                        "\n"
                        "CACHE 0x1a000 extra words\n"
                        "NOPREFIX 1A000\n"
                        "UPPER 0X1A000\n"
                        "SHORT x\n"},
      {"long-tokens.txt", std::string(200, 'N') + " 0x" +
                              std::string(200, 'a') + "\n" +
                              std::string(600, 'L') + " 0x1\n"},
  };
}

// The identity target's input: the script's length in two little-endian
// bytes, the script, then the build properties.
std::string identityInput(std::string_view script,
                          std::string_view properties) {
  std::string input;
  // Low byte first, then high byte: a 300-byte script starts with 0x2c, 0x01.
  input += static_cast<char>(script.size() & 0xff);
  input += static_cast<char>(script.size() >> 8 & 0xff);
  input += script;
  input += properties;
  return input;
}

// Besides the passing pair: a fingerprint that is not asserted, a device value ending in "\r", a
// product line without a final newline, a device value with no closing quote, and a script without
// assertions against empty properties.
std::vector<Seed> identitySeeds() {
  return {
      {"typical-pass.bin", identityInput(kScript, kBuildProperties)},
      {"fingerprint-mismatch.bin",
       identityInput(kScript, "ro.build.fingerprint=other\n"
                              "ro.product.device=phone\n")},
      {"carriage-return-device.bin",
       identityInput("getprop(\"ro.product.device\") == \"phone\"\n",
                     "ro.product.device=phone\r\n")},
      {"product-only.bin",
       identityInput("getprop(\"ro.build.product\") == \"phone\"\n",
                     "ro.build.product=phone")},
      {"no-closing-quote.bin",
       identityInput("getprop(\"ro.product.device\") == \"phone\n",
                     "ro.product.device=phone\n")},
      {"no-assertions.bin", identityInput("ui_print(\"hello\");\n", "")},
  };
}

// The layout target's input: flag byte (bit 0 type 2 seen, bit 1 fat type 2
// seen, bit 2 strict), then each list: a count, and per entry a name
// selector (below 8: a tail name) and a start selector (even: start is half
// of it).
std::string layoutInput(uint8_t flags, const std::vector<uint8_t> &names,
                        const std::vector<uint8_t> &deviceStarts,
                        const std::vector<uint8_t> &packageStarts) {
  std::string input(1, static_cast<char>(flags));
  // Both lists reuse names, so each starts vector must be at least as long as names; only the
  // starts differ between the device and the package.
  for (const auto *starts : {&deviceStarts, &packageStarts}) {
    input += static_cast<char>(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      input += static_cast<char>(names[i]);
      // Doubling makes the selector even, so the start read back is the value given: start 3 is
      // written as byte 6.
      input += static_cast<char>((*starts)[i] * 2);
    }
  }
  return input;
}

std::vector<Seed> layoutSeeds() {
  // 8 + 7: a raw name of 7 bytes would follow; 0 to 5 are tail names.
  const std::vector<uint8_t> plain = {0, 1, 2};  // ANDROID CACHE USRDATA
  const std::vector<uint8_t> fat = {0, 1, 2, 5}; // ... FAT
  const std::vector<uint8_t> nodl = {0, 3, 2};   // ANDROID __NODL_CACHE ..
  // Flags are 0 for none, 4 for strict only and 3 for both type-2 bits. Each moved seed sets one
  // package start to 9; tail-moved-strict moves USRDATA from 3 to 9. empty-lists is flag 0
  // followed by two counts of 0.
  return {
      {"equal.bin", layoutInput(0, plain, {1, 2, 3}, {1, 2, 3})},
      {"tail-moved-strict.bin", layoutInput(4, plain, {1, 2, 3}, {1, 2, 9})},
      {"tail-moved-lenient.bin", layoutInput(0, nodl, {1, 2, 3}, {1, 2, 9})},
      {"fat-row-cache-moved.bin",
       layoutInput(3, fat, {1, 2, 3, 4}, {1, 9, 3, 4})},
      {"fat-row-last-moved.bin",
       layoutInput(3, fat, {1, 2, 3, 4}, {1, 2, 3, 9})},
      {"empty-lists.bin", std::string("\0\0\0", 3)},
  };
}

} // namespace

// Exits 2 on wrong usage; the && chain stops at the first folder that fails and exits 1, leaving
// the folders written before it in place.
int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path output(argv[1]);
  const bool written = writeSeeds(output / "archive", archiveSeeds()) &&
                       writeSeeds(output / "device_table", deviceSeeds()) &&
                       writeSeeds(output / "scatter", scatterSeeds()) &&
                       writeSeeds(output / "identity", identitySeeds()) &&
                       writeSeeds(output / "layout", layoutSeeds());
  return written ? 0 : 1;
}
