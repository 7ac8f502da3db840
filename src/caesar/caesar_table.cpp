// State tables: items stored inline in insertion order, in blocks that are
// never reallocated (so item addresses stay valid), with an open-addressing
// index of item numbers for the search. Each index slot holds a 32-bit key
// beside the item number: the item's hash, or, for items of at most four bytes
// compared byte by byte without a hash function of the caller's, the item's
// bytes themselves, so that a search touches the index alone. Items that are
// small numbers below a bound the caller gives (the states of a table-driven
// model) are found instead in an array of item numbers by the item itself:
// one look per search, no probing, four bytes per possible item.
#include "caesar/caesar_table.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr CAESAR_TYPE_NATURAL kDefaultLimit = 16777215;
constexpr CAESAR_TYPE_NATURAL kDefaultHashSize = 131071;
// The modulus handed to the item hash function. A prime, so that hashes which
// are plain residues (such as the models' XOR of big-endian words) keep the
// information of every bit; the index then scrambles the residue itself.
constexpr CAESAR_TYPE_NATURAL kHashModulus = 2147483647;  // 2^31 - 1
// The index starts sized for at most this many items, however large the hint:
// a table that stays small costs little.
constexpr CAESAR_TYPE_NATURAL kMaxInitialIndexItems = 1024;
// Items live in blocks of this many bytes (or of one item, for larger items),
// a power of two of items each, so that an item's block and place are bits of
// its number.
constexpr std::size_t kBlockBytes = std::size_t{1} << 16;
struct IndexSlot {
  uint32_t item_plus_one;  // 0 marks a free slot, so a fresh index is calloc'ed memory
  uint32_t key;            // the item's hash value (or its bytes): most probes need no comparison
};

[[noreturn]] void fail(const char* what, const CAESAR_STRUCT_TABLE_1* table);

}  // namespace

struct CAESAR_STRUCT_TABLE_1 {
  std::size_t item_size;
  std::size_t stride;  // item size rounded up to the item's natural alignment
  CAESAR_TYPE_NATURAL limit;
  CAESAR_TYPE_COMPARE_FUNCTION compare;
  CAESAR_TYPE_HASH_FUNCTION hash;
  bool key_is_item;  // the key holds the item's bytes: equal keys are equal items
  void (*overflow)(void);
  int block_shift;          // log2 of the number of items per block
  unsigned char** blocks;   // by item number >> block_shift; null until used
  std::size_t block_count;  // entries of blocks

  CAESAR_TYPE_NATURAL count;
  CAESAR_TYPE_NATURAL taken;
  unsigned char* append_at;   // where the next item goes in its block
  unsigned char* append_end;  // end of that block
  // An append at this count needs more than a copy: the limit is reached or
  // the index grows.
  CAESAR_TYPE_NATURAL check_at;
  unsigned char* put_slot;
  IndexSlot* index;    // aligned to a cache line, within index_memory
  void* index_memory;  // as allocated
  int index_bits;      // the index has 2^index_bits slots
  std::size_t index_grow_at;
  CAESAR_TYPE_NATURAL indexed;  // items in the index (all but those in by_key)
  // Item number + 1 (0: none) by item, for the items below by_key_bound; null
  // when the caller gave no bound.
  uint32_t* by_key;
  uint32_t by_key_bound;
};

namespace {

void fail(const char* what, const CAESAR_STRUCT_TABLE_1* table) {
  char message[160];
  std::snprintf(message, sizeof message, "caesar table: %s (table of %u items of %zu bytes)", what,
                table->count, table->item_size);
  throw CaesarTableError(message);
}

unsigned char* item_address(const CAESAR_STRUCT_TABLE_1* table, CAESAR_TYPE_NATURAL item) {
  std::size_t in_block = item & ((std::size_t{1} << table->block_shift) - 1);
  return table->blocks[item >> table->block_shift] + in_block * table->stride;
}

// The table's own hash of the item bytes, for tables without a hash function:
// eight bytes at a time, each word mixed in by a multiplication, the high half
// folded into the low one.
uint32_t default_hash(const unsigned char* bytes, std::size_t size) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ size;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  if (i < size) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + i, size - i);
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  return static_cast<uint32_t>(h);
}

// The put slot holds at least a word, and what lies beyond an item of fewer
// bytes stays zero: the first word of the slot is the key of a small item.
constexpr std::size_t kPutSlotMinimum = sizeof(uint64_t);

uint32_t put_slot_word(const CAESAR_STRUCT_TABLE_1* table) {
  uint32_t word;
  std::memcpy(&word, table->put_slot, sizeof word);
  return word;
}

uint32_t key_of(const CAESAR_STRUCT_TABLE_1* table, unsigned char* item) {
  if (table->hash == nullptr) return default_hash(item, table->item_size);
  return table->hash(item, static_cast<CAESAR_TYPE_NATURAL>(table->item_size), kHashModulus);
}

// Copies and compares of items of the sizes that states usually have compile
// to a load and a store, where a call of memcpy or memcmp would cost more than
// the whole rest of a search.
template <typename Word>
bool equal_words(const unsigned char* a, const unsigned char* b) {
  Word x;
  Word y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x == y;
}

bool equal_bytes(const unsigned char* a, const unsigned char* b, std::size_t size) {
  switch (size) {
    case 1:
      return *a == *b;
    case 2:
      return equal_words<uint16_t>(a, b);
    case 4:
      return equal_words<uint32_t>(a, b);
    case 8:
      return equal_words<uint64_t>(a, b);
    default:
      return std::memcmp(a, b, size) == 0;
  }
}

void copy_bytes(unsigned char* to, const unsigned char* from, std::size_t size) {
  switch (size) {
    case 1:
      *to = *from;
      break;
    case 2:
      std::memcpy(to, from, 2);
      break;
    case 4:
      std::memcpy(to, from, 4);
      break;
    case 8:
      std::memcpy(to, from, 8);
      break;
    default:
      std::memcpy(to, from, size);
  }
}

bool equal_items(const CAESAR_STRUCT_TABLE_1* table, unsigned char* a, unsigned char* b) {
  if (table->compare == nullptr) return equal_bytes(a, b, table->item_size);
  return table->compare(a, b) != 0;
}

// Keys that differ in their last three bits only, such as neighbouring state
// numbers, have their home slots side by side in one cache line of the index:
// a closure that meets states in the order of their numbers then finds eight
// of them per line fetched. The other bits choose the line by Fibonacci
// hashing, whose top bits depend on every bit of the key, so that residues
// with regular low bits still spread over the index.
constexpr int kLineBits = 3;  // 8 slots of 8 bytes: one cache line
constexpr std::size_t kLineBytes = sizeof(IndexSlot) << kLineBits;
static_assert(kLineBytes == 64);

std::size_t home_slot(const CAESAR_STRUCT_TABLE_1* table, uint32_t key) {
  uint64_t line = (uint64_t{key >> kLineBits} * 0x9E3779B97F4A7C15ull) >>
                  (64 - (table->index_bits - kLineBits));
  return static_cast<std::size_t>(line << kLineBits | (key & ((1u << kLineBits) - 1)));
}

// The index is grown once it is more than 5/8 full, which keeps linear probes short.
std::size_t grow_threshold(int bits) {
  return (std::size_t{1} << bits) / 8 * 5;
}

// An index of 2^bits free slots aligned to a cache line (null when memory is
// short); *memory receives what to free.
IndexSlot* new_index(int bits, void** memory) {
  std::size_t bytes = (std::size_t{1} << bits) * sizeof(IndexSlot);
  *memory = std::calloc(1, bytes + kLineBytes);
  if (*memory == nullptr) return nullptr;
  auto address = reinterpret_cast<std::uintptr_t>(*memory);
  return reinterpret_cast<IndexSlot*>((address + kLineBytes - 1) / kLineBytes * kLineBytes);
}

std::size_t free_slot_for(const IndexSlot* index, const CAESAR_STRUCT_TABLE_1* table,
                          uint32_t key) {
  std::size_t mask = (std::size_t{1} << table->index_bits) - 1;
  std::size_t slot = home_slot(table, key);
  while (index[slot].item_plus_one != 0) slot = (slot + 1) & mask;
  return slot;
}

void grow_index(CAESAR_STRUCT_TABLE_1* table) {
  IndexSlot* old_index = table->index;
  void* old_memory = table->index_memory;
  std::size_t old_slots = std::size_t{1} << table->index_bits;
  IndexSlot* index = new_index(table->index_bits + 1, &table->index_memory);
  if (index == nullptr) fail("out of memory for the hash index", table);
  table->index = index;
  table->index_bits += 1;
  table->index_grow_at = grow_threshold(table->index_bits);
  for (std::size_t i = 0; i < old_slots; ++i) {
    if (old_index[i].item_plus_one == 0) continue;
    index[free_slot_for(index, table, old_index[i].key)] = old_index[i];
  }
  std::free(old_memory);
}

// Makes room for one more item, where that takes more than a copy: throws at
// the limit, grows the index, starts the next block of items.
// False when the index has grown, so that a free slot found before lies in
// the old index.
[[gnu::noinline]] bool make_room(CAESAR_STRUCT_TABLE_1* table) {
  bool index_kept = true;
  if (table->count >= table->limit) {
    if (table->overflow != nullptr) table->overflow();
    // Reached only when there is no overflow procedure or it returned: the
    // table cannot take the item, and dropping it would lose a state silently.
    char message[96];
    std::snprintf(message, sizeof message,
                  "caesar table: table overflow: the limit of %u items is reached", table->limit);
    throw CaesarTableError(message);
  }
  if (table->indexed >= table->index_grow_at) {
    grow_index(table);
    index_kept = false;
  }
  if (table->append_at == table->append_end) {
    // The next item begins a block.
    std::size_t b = table->count >> table->block_shift;
    if (b >= table->block_count) {
      std::size_t count = table->block_count == 0 ? 16 : table->block_count * 2;
      auto* blocks =
          static_cast<unsigned char**>(std::realloc(table->blocks, count * sizeof(unsigned char*)));
      if (blocks == nullptr) fail("out of memory for items", table);
      std::fill(blocks + table->block_count, blocks + count, nullptr);
      table->blocks = blocks;
      table->block_count = count;
    }
    // The last block is cut at the limit, so a small limit costs little memory.
    uint64_t block_first = uint64_t{b} << table->block_shift;
    uint64_t block_items = uint64_t{1} << table->block_shift;
    if (block_items > table->limit - block_first) block_items = table->limit - block_first;
    unsigned char*& block = table->blocks[b];
    if (block == nullptr) {
      block = static_cast<unsigned char*>(
          std::malloc(static_cast<std::size_t>(block_items) * table->stride));
      if (block == nullptr) fail("out of memory for items", table);
    }
    table->append_at = block;
    table->append_end = block + static_cast<std::size_t>(block_items) * table->stride;
  }
  // Items found by key do not fill the index: for the indexed ones, the check
  // comes when the index may be full (early, when items by key came between).
  const uint64_t index_full_at = uint64_t{table->count} + (table->index_grow_at - table->indexed);
  table->check_at =
      index_full_at < table->limit ? static_cast<CAESAR_TYPE_NATURAL>(index_full_at) : table->limit;
  return index_kept;
}

// Copies the put slot to the end of the item storage and indexes it in the
// given free index slot (found by a search that just failed), or in the first
// free slot of its probe sequence when there is none; returns the stored
// item's address.
unsigned char* append(CAESAR_STRUCT_TABLE_1* table, uint32_t key, IndexSlot* free_slot) {
  const CAESAR_TYPE_NATURAL count = table->count;
  const bool by_key = table->key_is_item && key < table->by_key_bound;
  if (count >= table->check_at || table->append_at == table->append_end) {
    if (!make_room(table)) free_slot = nullptr;  // it lay in the old index
  }
  if (by_key) {
    // An equal item put before without a search stays the one found.
    if (table->by_key[key] == 0) table->by_key[key] = count + 1;
  } else {
    if (free_slot == nullptr) free_slot = &table->index[free_slot_for(table->index, table, key)];
    *free_slot = {count + 1, key};
    table->indexed += 1;
  }
  unsigned char* address = table->append_at;
  const std::size_t stride = table->stride;
  table->append_at = address + stride;
  table->count = count + 1;
  copy_bytes(address, table->put_slot, stride);
  return address;
}

}  // namespace

void CAESAR_CREATE_TABLE_1(CAESAR_TYPE_TABLE_1* table, CAESAR_TYPE_NATURAL base_size,
                           CAESAR_TYPE_NATURAL /*mark_size: no operation here reads marks*/,
                           CAESAR_TYPE_NATURAL limit_size, CAESAR_TYPE_NATURAL hash_size,
                           CAESAR_TYPE_BOOLEAN /*prime: the hash modulus is always a prime*/,
                           CAESAR_TYPE_COMPARE_FUNCTION compare, CAESAR_TYPE_HASH_FUNCTION hash,
                           CAESAR_TYPE_PRINT_FUNCTION /*print: no operation here prints*/,
                           void (*overflow)(void)) {
  *table = nullptr;
  if (base_size == 0) {
    // A programming error of the caller, whatever the input.
    std::fflush(stdout);
    std::fprintf(stderr, "caesar table: CAESAR_CREATE_TABLE_1 called with item size 0\n");
    std::abort();
  }
  auto* created =
      static_cast<CAESAR_STRUCT_TABLE_1*>(std::calloc(1, sizeof(CAESAR_STRUCT_TABLE_1)));
  if (created == nullptr) return;
  created->item_size = base_size;
  std::size_t alignment = std::bit_floor(std::size_t{base_size} < 8 ? std::size_t{base_size} : 8);
  created->stride = (base_size + alignment - 1) / alignment * alignment;
  created->limit = limit_size == 0 ? kDefaultLimit : limit_size;
  if (created->limit == UINT32_MAX) created->limit -= 1;  // item + 1 must fit in 32 bits
  created->compare = compare;
  created->hash = hash;
  created->key_is_item = compare == nullptr && hash == nullptr && base_size <= sizeof(uint32_t);
  created->overflow = overflow;
  std::size_t block_items = kBlockBytes / created->stride;
  created->block_shift = block_items == 0 ? 0 : std::bit_width(block_items) - 1;

  CAESAR_TYPE_NATURAL expected = hash_size == 0 ? kDefaultHashSize : hash_size;
  if (expected > kMaxInitialIndexItems) expected = kMaxInitialIndexItems;
  int bits = kLineBits + 1;
  while (grow_threshold(bits) < expected) ++bits;
  created->index_bits = bits;
  created->index_grow_at = grow_threshold(bits);
  created->check_at = 0;  // the first append makes room
  created->index = new_index(bits, &created->index_memory);
  created->put_slot = static_cast<unsigned char*>(
      std::calloc(1, created->stride < kPutSlotMinimum ? kPutSlotMinimum : created->stride));
  if (created->index == nullptr || created->put_slot == nullptr) {
    std::free(created->index_memory);
    std::free(created->put_slot);
    std::free(created);
    return;
  }
  *table = created;
}

CAESAR_TYPE_POINTER CAESAR_PUT_BASE_TABLE_1(CAESAR_TYPE_TABLE_1 table) {
  return table->put_slot;
}

void CAESAR_PUT_TABLE_1(CAESAR_TYPE_TABLE_1 table) {
  append(table, table->key_is_item ? put_slot_word(table) : key_of(table, table->put_slot),
         nullptr);
}

namespace {

// Appends the put slot as a new item, indexed in the free slot where a search
// ended; gives the outputs of CAESAR_SEARCH_AND_PUT_TABLE_1. Usually the item
// is only copied; the rest of an append is a call of its own, so that the
// copy needs no registers saved.
[[gnu::noinline]] CAESAR_TYPE_BOOLEAN put_new_with_room(CAESAR_STRUCT_TABLE_1* table, uint32_t key,
                                                        IndexSlot* free_slot,
                                                        CAESAR_TYPE_INDEX_TABLE_1* index,
                                                        CAESAR_TYPE_POINTER* item) {
  CAESAR_TYPE_NATURAL number = table->count;
  unsigned char* stored = append(table, key, free_slot);
  if (index != nullptr) *index = number;
  if (item != nullptr) *item = stored;
  return 0;
}

// The end of a put that found room in the current block: the item copied to
// address, the next free place, as number; gives the outputs of
// CAESAR_SEARCH_AND_PUT_TABLE_1 for a new item.
[[gnu::always_inline]] inline CAESAR_TYPE_BOOLEAN store_new(CAESAR_STRUCT_TABLE_1* table,
                                                            CAESAR_TYPE_NATURAL number,
                                                            unsigned char* address,
                                                            CAESAR_TYPE_INDEX_TABLE_1* index,
                                                            CAESAR_TYPE_POINTER* item) {
  const std::size_t stride = table->stride;
  table->append_at = address + stride;
  table->count = number + 1;
  copy_bytes(address, table->put_slot, stride);
  if (index != nullptr) *index = number;
  if (item != nullptr) *item = address;
  return 0;
}

// Inlined into the searches: a call per new item would cost about as much as
// the copy it makes.
[[gnu::always_inline]] inline CAESAR_TYPE_BOOLEAN put_new(CAESAR_STRUCT_TABLE_1* table,
                                                          uint32_t key, IndexSlot* free_slot,
                                                          CAESAR_TYPE_INDEX_TABLE_1* index,
                                                          CAESAR_TYPE_POINTER* item) {
  const CAESAR_TYPE_NATURAL number = table->count;
  unsigned char* const address = table->append_at;
  if (number >= table->check_at || address == table->append_end) {
    return put_new_with_room(table, key, free_slot, index, item);
  }
  table->indexed += 1;
  *free_slot = {number + 1, key};
  return store_new(table, number, address, index, item);
}

// The search of a small item below the bound: one look at its entry.
[[gnu::always_inline]] inline CAESAR_TYPE_BOOLEAN search_and_put_by_key(
    CAESAR_STRUCT_TABLE_1* table, uint32_t key, CAESAR_TYPE_INDEX_TABLE_1* index,
    CAESAR_TYPE_POINTER* item) {
  uint32_t& entry = table->by_key[key];
  if (entry != 0) {
    CAESAR_TYPE_NATURAL number = entry - 1;
    if (index != nullptr) *index = number;
    if (item != nullptr) *item = item_address(table, number);
    return 1;
  }
  const CAESAR_TYPE_NATURAL number = table->count;
  unsigned char* const address = table->append_at;
  if (number >= table->limit || address == table->append_end) {
    return put_new_with_room(table, key, nullptr, index, item);
  }
  entry = number + 1;
  return store_new(table, number, address, index, item);
}

// The search of items compared by a hash value and the table's equality.
[[gnu::noinline]] CAESAR_TYPE_BOOLEAN search_and_put_hashed(CAESAR_STRUCT_TABLE_1* table,
                                                            CAESAR_TYPE_INDEX_TABLE_1* index,
                                                            CAESAR_TYPE_POINTER* item) {
  IndexSlot* const slots = table->index;
  const std::size_t mask = (std::size_t{1} << table->index_bits) - 1;
  const uint32_t key = key_of(table, table->put_slot);
  std::size_t slot = home_slot(table, key);
  for (; slots[slot].item_plus_one != 0; slot = (slot + 1) & mask) {
    if (slots[slot].key != key) continue;
    CAESAR_TYPE_NATURAL number = slots[slot].item_plus_one - 1;
    unsigned char* stored = item_address(table, number);
    if (equal_items(table, stored, table->put_slot)) {
      if (index != nullptr) *index = number;
      if (item != nullptr) *item = stored;
      return 1;
    }
  }
  return put_new(table, key, &slots[slot], index, item);
}

}  // namespace

// Kept small, so that a caller may have it inlined: the search of a small
// item looks at the index alone, and whatever else a put takes is out of line.
CAESAR_TYPE_BOOLEAN CAESAR_SEARCH_AND_PUT_TABLE_1(CAESAR_TYPE_TABLE_1 table,
                                                  CAESAR_TYPE_INDEX_TABLE_1* index,
                                                  CAESAR_TYPE_POINTER* item) {
  if (!table->key_is_item) return search_and_put_hashed(table, index, item);
  // Equal keys are equal items.
  const uint32_t key = put_slot_word(table);
  if (key < table->by_key_bound) return search_and_put_by_key(table, key, index, item);
  IndexSlot* const slots = table->index;
  const std::size_t mask = (std::size_t{1} << table->index_bits) - 1;
  std::size_t slot = home_slot(table, key);
  for (; slots[slot].item_plus_one != 0; slot = (slot + 1) & mask) {
    if (slots[slot].key != key) continue;
    CAESAR_TYPE_NATURAL number = slots[slot].item_plus_one - 1;
    if (index != nullptr) *index = number;
    if (item != nullptr) *item = item_address(table, number);
    return 1;
  }
  return put_new(table, key, &slots[slot], index, item);
}

void caesar_table_prefetch(CAESAR_TYPE_TABLE_1 table, CAESAR_TYPE_POINTER item) {
  if (!table->key_is_item) return;
  uint32_t key = 0;
  if (table->item_size == sizeof key) {
    std::memcpy(&key, item, sizeof key);
  } else {
    std::memcpy(&key, item, table->item_size);
  }
  if (key < table->by_key_bound) {
    __builtin_prefetch(&table->by_key[key]);
  } else {
    __builtin_prefetch(&table->index[home_slot(table, key)]);
  }
}

bool caesar_table_find_by_key(CAESAR_TYPE_TABLE_1 table, CAESAR_TYPE_NATURAL bound) {
  if (!table->key_is_item || table->count != 0 || table->by_key != nullptr || bound == 0) {
    return false;
  }
  // calloc'ed: pages of entries never written are never touched.
  auto* entries = static_cast<uint32_t*>(std::calloc(bound, sizeof(uint32_t)));
  if (entries == nullptr) return false;
  // The index keeps only the items beyond the bound, usually none: it starts
  // at its smallest, so that a table made for a short run costs little.
  void* memory = nullptr;
  IndexSlot* index = new_index(kLineBits + 1, &memory);
  if (index == nullptr) {
    std::free(entries);
    return false;
  }
  std::free(table->index_memory);
  table->index = index;
  table->index_memory = memory;
  table->index_bits = kLineBits + 1;
  table->index_grow_at = grow_threshold(table->index_bits);
  table->by_key = entries;
  table->by_key_bound = bound;
  return true;
}

CAESAR_TYPE_NATURAL CAESAR_PUT_INDEX_TABLE_1(CAESAR_TYPE_TABLE_1 table) {
  return table->count;
}

CAESAR_TYPE_POINTER CAESAR_GET_BASE_TABLE_1(CAESAR_TYPE_TABLE_1 table) {
  return table->taken < table->count ? item_address(table, table->taken) : nullptr;
}

void CAESAR_GET_TABLE_1(CAESAR_TYPE_TABLE_1 table) {
  if (table->taken < table->count) table->taken += 1;
}

CAESAR_TYPE_BOOLEAN CAESAR_EXPLORED_TABLE_1(CAESAR_TYPE_TABLE_1 table) {
  return table->taken >= table->count;
}

void CAESAR_RETRIEVE_I_B_TABLE_1(CAESAR_TYPE_TABLE_1 table, CAESAR_TYPE_INDEX_TABLE_1 index,
                                 CAESAR_TYPE_POINTER* item) {
  *item = index < table->count ? item_address(table, index) : nullptr;
}

void CAESAR_DELETE_TABLE_1(CAESAR_TYPE_TABLE_1* table) {
  if (table == nullptr || *table == nullptr) return;
  for (std::size_t b = 0; b < (*table)->block_count; ++b) std::free((*table)->blocks[b]);
  std::free((*table)->blocks);
  std::free((*table)->index_memory);
  std::free((*table)->by_key);
  std::free((*table)->put_slot);
  std::free(*table);
  *table = nullptr;
}
