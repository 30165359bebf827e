// Open-addressing hash table with linear probing over a power-of-two number of
// slots, mapping an entry name (by its hash and a comparison function) to an
// item pointer. It never owns its items.
#pragma once

#include <cstddef>
#include <cstdint>

struct HashSlot {
  uint32_t hash = 0;
  const void *item = nullptr; // null marks an empty slot
};

using ReleaseItemFunction = void (*)(const void *item);
// Called with a stored item first and the key second; 0 means "matches".
using CompareItemFunction = int (*)(const void *storedItem, const void *key);

struct EntryHashTable {
  int slotCount = 0; // always a power of two
  int itemCount = 0;
  HashSlot *slots = nullptr;
  ReleaseItemFunction releaseItem = nullptr;
};

// h = 2, then h = h * 31 + byte for every byte, modulo 2^32.
uint32_t entryNameHash(const char *name, size_t length);

// count * 8 / 5 + 1: the initial size at which filing `count` entries never
// makes the table grow.
uint32_t hashTableSizeForEntries(uint32_t count);

// Smallest power of two not below `value` (1 to 2^31).
uint32_t roundUpToPowerOfTwo(uint32_t value);

// A new, empty table of roundUpToPowerOfTwo(initialSize) slots, or null when
// memory runs out (nothing is left allocated then). Sizes that would round
// past 2^30 slots are refused the same way, since the slot count is an int.
EntryHashTable *createEntryHashTable(uint32_t initialSize,
                                     ReleaseItemFunction releaseItem);

// Finds the stored item that `compare` matches with `key` under `hash` and
// returns it. With no match, returns null, or, when `add` is set, stores `key`
// itself and returns it (growing the table past five eighths full). A caller
// that inserts detects a duplicate by a result other than its own key. A
// failed growth prints "zipreader: hash table resize failure" and aborts.
const void *lookupOrAdd(EntryHashTable *table, uint32_t hash, const void *key,
                        CompareItemFunction compare, bool add);

// Empties every slot, calling releaseItem (if any) for each stored item.
void clearEntryHashTable(EntryHashTable *table);

// Clears and frees the table; a null table is allowed.
void freeEntryHashTable(EntryHashTable *table);
