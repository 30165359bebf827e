/*
 * Implements the name index that the archive reader builds. Items are filed by a 32-bit name hash
 * into a power-of-two slot array with linear probing, and lookupOrAdd both searches and inserts.
 * createEntryHashTable rounds the size up to a power of two so that masking the hash can replace a
 * modulus. An insert that leaves the table more than five eighths full doubles the array through
 * growEntryHashTable, which refiles each item by its stored hash. freeEntryHashTable first clears
 * the table, releasing items through the optional callback, and then frees the slots and the
 * record.
 */
#include "zipreader/EntryHashTable.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The slot count is an int, so the largest table has 2^30 slots.
constexpr uint32_t kMaxSlotCount = 1u << 30;

// First empty slot of the probe sequence that starts at `hash`.
HashSlot *firstFreeSlot(HashSlot *slots, int slotCount, uint32_t hash) {
  // The mask works only because slotCount is a power of two: with 16 slots the mask is 15, so hash
  // 35 starts at slot 3.
  const uint32_t mask = static_cast<uint32_t>(slotCount) - 1;
  uint32_t index = hash & mask;
  while (slots[index].item != nullptr) {
    index = (index + 1) & mask;
  }
  return &slots[index];
}

// Doubles the slot array. There is no sane way to go on without it, and the
// archive reader sizes its tables so that this never happens while indexing.
void growEntryHashTable(EntryHashTable *table) {
  // The min keeps the doubled count within an int. At 2^30 slots no larger array is possible, so
  // newSlots stays null and the process aborts.
  const int newCount = static_cast<int>(std::min<uint32_t>(
      static_cast<uint32_t>(table->slotCount) * 2, kMaxSlotCount));
  auto *newSlots = static_cast<uint32_t>(table->slotCount) >= kMaxSlotCount
                       ? nullptr
                       : static_cast<HashSlot *>(std::calloc(
                             static_cast<size_t>(newCount), sizeof(HashSlot)));
  if (newSlots == nullptr) {
    std::printf("zipreader: hash table resize failure\n");
    std::fflush(stdout);
    std::abort();
  }
  // The stored hashes are reused rather than recomputed. Positions can still change because the
  // new mask has one more bit.
  for (int i = 0; i < table->slotCount; ++i) {
    const HashSlot &old = table->slots[i];
    if (old.item != nullptr) {
      *firstFreeSlot(newSlots, newCount, old.hash) = old;
    }
  }
  std::free(table->slots);
  table->slots = newSlots;
  table->slotCount = newCount;
}

} // namespace

uint32_t entryNameHash(const char *name, size_t length) {
  uint32_t hash = 2;
  for (size_t i = 0; i < length; ++i) {
    // Example: the name "a" (byte 97) hashes to 2 * 31 + 97 = 159.
    hash = hash * 31 + static_cast<unsigned char>(name[i]);
  }
  return hash;
}

uint32_t hashTableSizeForEntries(uint32_t count) {
  // The product is taken in 64 bits so that large counts cannot wrap. Example: 5 entries give 5 *
  // 8 / 5 + 1 = 9, which rounds to 16 slots.
  return static_cast<uint32_t>(static_cast<uint64_t>(count) * 8 / 5 + 1);
}

uint32_t roundUpToPowerOfTwo(uint32_t value) {
  // Subtracting 1 and then smearing the high bit downward makes an exact power of two map to
  // itself: 9 becomes 8, smears to 15 and returns 16, while 16 becomes 15 and returns 16. A value
  // of 0 would wrap to 0, which createEntryHashTable refuses before calling.
  value -= 1;
  value |= value >> 1;
  value |= value >> 2;
  value |= value >> 4;
  value |= value >> 8;
  value |= value >> 16;
  return value + 1;
}

EntryHashTable *createEntryHashTable(uint32_t initialSize,
                                     ReleaseItemFunction releaseItem) {
  // The limit is checked before rounding, so 2^30 + 1, which would round to 2^31 and not fit in an
  // int, is refused.
  if (initialSize == 0 || initialSize > kMaxSlotCount) {
    return nullptr;
  }
  auto *table =
      static_cast<EntryHashTable *>(std::calloc(1, sizeof(EntryHashTable)));
  if (table == nullptr) {
    return nullptr;
  }
  const uint32_t slotCount = roundUpToPowerOfTwo(initialSize);
  table->slots =
      static_cast<HashSlot *>(std::calloc(slotCount, sizeof(HashSlot)));
  if (table->slots == nullptr) {
    std::free(table);
    return nullptr;
  }
  table->slotCount = static_cast<int>(slotCount);
  table->itemCount = 0;
  table->releaseItem = releaseItem;
  return table;
}

const void *lookupOrAdd(EntryHashTable *table, uint32_t hash, const void *key,
                        CompareItemFunction compare, bool add) {
  const uint32_t mask = static_cast<uint32_t>(table->slotCount) - 1;
  uint32_t index = hash & mask;
  // The table is never more than five eighths full, so the probe ends.
  while (table->slots[index].item != nullptr) {
    const HashSlot &slot = table->slots[index];
    // The hashes are compared first, so compare runs only when the hashes are equal.
    if (slot.hash == hash && compare(slot.item, key) == 0) {
      return slot.item;
    }
    index = (index + 1) & mask;
  }
  if (!add) {
    return nullptr;
  }
  // The key goes into the empty slot where the probe stopped, which is the end of its probe chain.
  table->slots[index].hash = hash;
  table->slots[index].item = key;
  table->itemCount += 1;
  // Example: a 16-slot table grows on its 11th item, because 8 * 11 = 88 exceeds 5 * 16 = 80.
  if (5 * static_cast<int64_t>(table->slotCount) <
      8 * static_cast<int64_t>(table->itemCount)) {
    growEntryHashTable(table);
  }
  return key;
}

void clearEntryHashTable(EntryHashTable *table) {
  for (int i = 0; i < table->slotCount; ++i) {
    HashSlot &slot = table->slots[i];
    if (slot.item != nullptr && table->releaseItem != nullptr) {
      table->releaseItem(slot.item);
    }
    // Every slot is reset, so the table is empty and reusable afterwards.
    slot = HashSlot{};
  }
  table->itemCount = 0;
}

void freeEntryHashTable(EntryHashTable *table) {
  if (table == nullptr) {
    return;
  }
  clearEntryHashTable(table);
  std::free(table->slots);
  std::free(table);
}
