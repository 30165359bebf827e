#include "ZipBuilder.h"

#include <stdexcept>
#include <zlib.h>

namespace {

void appendLe16(std::string &out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>(value >> 8));
}

void appendLe32(std::string &out, uint32_t value) {
  appendLe16(out, static_cast<uint16_t>(value & 0xffff));
  appendLe16(out, static_cast<uint16_t>(value >> 16));
}

uint32_t crcOf(std::string_view data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef *>(data.data()),
            static_cast<uInt>(data.size())));
}

} // namespace

ZipBuilder &ZipBuilder::add(ZipBuilderEntry entry) {
  entries_.push_back(std::move(entry));
  return *this;
}

ZipBuilder &ZipBuilder::add(std::string name, std::string contents,
                            uint16_t method) {
  ZipBuilderEntry entry;
  entry.name = std::move(name);
  entry.contents = std::move(contents);
  entry.method = method;
  return add(std::move(entry));
}

ZipBuilder &ZipBuilder::comment(std::string text) {
  comment_ = std::move(text);
  return *this;
}

ZipBuilder &ZipBuilder::prefix(std::string bytes) {
  prefix_ = std::move(bytes);
  return *this;
}

std::string ZipBuilder::build(ZipLayout *layout) const {
  ZipLayout where;
  std::string out = prefix_;
  std::vector<std::string> stored;
  for (const ZipBuilderEntry &entry : entries_) {
    stored.push_back(entry.method == 8 ? rawDeflate(entry.contents)
                                       : entry.contents);
    const std::string &data = stored.back();
    where.localHeaders.push_back(out.size());
    appendLe32(out, 0x04034b50);
    appendLe16(out, 20); // version needed
    appendLe16(out, 0);  // flags
    appendLe16(out, entry.method);
    appendLe16(out, 0);      // time
    appendLe16(out, 0x5821); // date: 2024-01-01
    appendLe32(out, crcOf(entry.contents));
    appendLe32(out, static_cast<uint32_t>(data.size()));
    appendLe32(out, static_cast<uint32_t>(entry.contents.size()));
    appendLe16(out, static_cast<uint16_t>(entry.name.size()));
    appendLe16(out, static_cast<uint16_t>(entry.extra.size()));
    out += entry.name;
    out += entry.extra;
    where.dataOffsets.push_back(out.size());
    out += data;
  }
  where.centralDirectory = out.size();
  for (size_t i = 0; i < entries_.size(); ++i) {
    const ZipBuilderEntry &entry = entries_[i];
    where.centralHeaders.push_back(out.size());
    appendLe32(out, 0x02014b50);
    appendLe16(out, entry.madeBy);
    appendLe16(out, 20);
    appendLe16(out, 0);
    appendLe16(out, entry.method);
    appendLe16(out, 0);
    appendLe16(out, 0x5821);
    appendLe32(out, crcOf(entry.contents));
    appendLe32(out, static_cast<uint32_t>(stored[i].size()));
    appendLe32(out, static_cast<uint32_t>(entry.contents.size()));
    appendLe16(out, static_cast<uint16_t>(entry.name.size()));
    appendLe16(out, static_cast<uint16_t>(entry.extra.size()));
    appendLe16(out, static_cast<uint16_t>(entry.comment.size()));
    appendLe16(out, 0);              // disk
    appendLe16(out, 0);              // internal attributes
    appendLe32(out, 0100644u << 16); // external attributes: regular file
    appendLe32(out, static_cast<uint32_t>(where.localHeaders[i]));
    out += entry.name;
    out += entry.extra;
    out += entry.comment;
  }
  where.endRecord = out.size();
  appendLe32(out, 0x06054b50);
  appendLe16(out, 0);
  appendLe16(out, 0);
  appendLe16(out, static_cast<uint16_t>(entries_.size()));
  appendLe16(out, static_cast<uint16_t>(entries_.size()));
  appendLe32(out,
             static_cast<uint32_t>(where.endRecord - where.centralDirectory));
  appendLe32(out, static_cast<uint32_t>(where.centralDirectory));
  appendLe16(out, static_cast<uint16_t>(comment_.size()));
  out += comment_;
  if (layout != nullptr) {
    *layout = std::move(where);
  }
  return out;
}

std::string rawDeflate(std::string_view data) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef *>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) {
    throw std::runtime_error("deflate did not finish");
  }
  out.resize(stream.total_out);
  return out;
}

void putLe16(std::string &bytes, size_t offset, uint16_t value) {
  bytes.at(offset) = static_cast<char>(value & 0xff);
  bytes.at(offset + 1) = static_cast<char>(value >> 8);
}

void putLe32(std::string &bytes, size_t offset, uint32_t value) {
  putLe16(bytes, offset, static_cast<uint16_t>(value & 0xffff));
  putLe16(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

uint32_t getLe32(std::string_view bytes, size_t offset) {
  uint32_t value = 0;
  for (size_t i = 4; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes.at(offset + i));
  }
  return value;
}

std::string pseudoRandomBytes(size_t length, uint32_t seed) {
  std::string out(length, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char &byte : out) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state & 0xff);
  }
  return out;
}
