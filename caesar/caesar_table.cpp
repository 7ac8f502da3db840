// State tables: items stored inline in insertion order, in blocks that are
// never reallocated (so item addresses stay valid), with an open-addressing
// index of item numbers for the search. Each index slot holds a 32-bit key
// beside the item number: the item's hash, or, for items of at most four bytes
// compared byte by byte without a hash function of the caller's, the item's
// bytes themselves, so that a search touches the index alone.
#include "caesar/caesar_table.h"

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
// the engine creates a fresh table at every step, mostly for a handful of states.
constexpr CAESAR_TYPE_NATURAL kMaxInitialIndexItems = 1024;
// Block b holds first_block_items << b items; with at least one item in the
// first block, 33 blocks cover every index below 2^32.
constexpr int kMaxBlocks = 33;
constexpr std::size_t kFirstBlockBytes = 4096;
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
  int first_block_shift;  // log2 of the number of items in block 0
  unsigned char* blocks[kMaxBlocks];
  CAESAR_TYPE_NATURAL count;
  CAESAR_TYPE_NATURAL taken;
  unsigned char* put_slot;
  IndexSlot* index;
  int index_bits;  // the index has 2^index_bits slots
  std::size_t index_grow_at;
};

namespace {

void fail(const char* what, const CAESAR_STRUCT_TABLE_1* table) {
  std::fflush(stdout);
  std::fprintf(stderr, "caesar table: %s (table of %u items of %zu bytes)\n", what, table->count,
               table->item_size);
  std::exit(1);
}

struct ItemPlace {
  int block;
  std::size_t offset;
};

ItemPlace place_of(const CAESAR_STRUCT_TABLE_1* table, CAESAR_TYPE_NATURAL item) {
  // With B items in block 0, block b starts at item B * (2^b - 1): adding B to
  // the item number makes its highest bit name the block.
  uint64_t shifted = uint64_t{item} + (uint64_t{1} << table->first_block_shift);
  int high_bit = std::bit_width(shifted) - 1;
  return {high_bit - table->first_block_shift,
          static_cast<std::size_t>(shifted - (uint64_t{1} << high_bit))};
}

unsigned char* item_address(const CAESAR_STRUCT_TABLE_1* table, CAESAR_TYPE_NATURAL item) {
  ItemPlace place = place_of(table, item);
  return table->blocks[place.block] + place.offset * table->stride;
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

// The bytes of an item of at most four bytes as one word, zero-filled.
uint32_t item_word(const unsigned char* item, std::size_t size) {
  if (size == 4) {
    uint32_t word;
    std::memcpy(&word, item, sizeof word);
    return word;
  }
  uint32_t word = 0;
  std::memcpy(&word, item, size);
  return word;
}

uint32_t key_of(const CAESAR_STRUCT_TABLE_1* table, unsigned char* item) {
  if (table->key_is_item) return item_word(item, table->item_size);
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

std::size_t home_slot(const CAESAR_STRUCT_TABLE_1* table, uint32_t key) {
  // Fibonacci hashing: the top bits of the product depend on every bit of the
  // key, so residues with regular low bits (and item bytes such as dense state
  // numbers) still spread over the index.
  return static_cast<std::size_t>((uint64_t{key} * 0x9E3779B97F4A7C15ull) >>
                                  (64 - table->index_bits));
}

// The index is grown once it is more than 5/8 full, which keeps linear probes short.
std::size_t grow_threshold(int bits) {
  return (std::size_t{1} << bits) / 8 * 5;
}

IndexSlot* new_index(int bits) {
  return static_cast<IndexSlot*>(std::calloc(std::size_t{1} << bits, sizeof(IndexSlot)));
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
  std::size_t old_slots = std::size_t{1} << table->index_bits;
  IndexSlot* index = new_index(table->index_bits + 1);
  if (index == nullptr) fail("out of memory for the hash index", table);
  table->index = index;
  table->index_bits += 1;
  table->index_grow_at = grow_threshold(table->index_bits);
  for (std::size_t i = 0; i < old_slots; ++i) {
    if (old_index[i].item_plus_one == 0) continue;
    index[free_slot_for(index, table, old_index[i].key)] = old_index[i];
  }
  std::free(old_index);
}

// Copies the put slot to the end of the item storage and indexes it in the
// given free index slot (found by a search that just failed), or in the first
// free slot of its probe sequence when there is none; returns the stored
// item's address.
unsigned char* append(CAESAR_STRUCT_TABLE_1* table, uint32_t key, IndexSlot* free_slot) {
  if (table->count >= table->limit) {
    if (table->overflow != nullptr) table->overflow();
    // Reached only when there is no overflow procedure or it returned: the
    // table cannot take the item, and dropping it would lose a state silently.
    std::fflush(stdout);
    std::fprintf(stderr, "caesar table: table overflow: the limit of %u items is reached\n",
                 table->limit);
    std::exit(1);
  }
  CAESAR_TYPE_NATURAL item = table->count;
  ItemPlace place = place_of(table, item);
  if (table->blocks[place.block] == nullptr) {
    // The last block is cut at the limit, so a small limit costs little memory.
    uint64_t block_first = uint64_t{item} - place.offset;
    uint64_t block_items = uint64_t{1} << (table->first_block_shift + place.block);
    if (block_items > table->limit - block_first) block_items = table->limit - block_first;
    if (block_items > SIZE_MAX / table->stride) fail("out of memory for items", table);
    table->blocks[place.block] = static_cast<unsigned char*>(
        std::malloc(static_cast<std::size_t>(block_items) * table->stride));
    if (table->blocks[place.block] == nullptr) fail("out of memory for items", table);
  }
  unsigned char* address = table->blocks[place.block] + place.offset * table->stride;
  copy_bytes(address, table->put_slot, table->stride);
  if (table->count >= table->index_grow_at) {
    grow_index(table);
    free_slot = nullptr;  // it lay in the old index
  }
  if (free_slot == nullptr) free_slot = &table->index[free_slot_for(table->index, table, key)];
  *free_slot = {item + 1, key};
  table->count += 1;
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
  std::size_t first_block_items = kFirstBlockBytes / created->stride;
  created->first_block_shift = first_block_items == 0 ? 0 : std::bit_width(first_block_items) - 1;

  CAESAR_TYPE_NATURAL expected = hash_size == 0 ? kDefaultHashSize : hash_size;
  if (expected > kMaxInitialIndexItems) expected = kMaxInitialIndexItems;
  int bits = 4;
  while (grow_threshold(bits) < expected) ++bits;
  created->index_bits = bits;
  created->index_grow_at = grow_threshold(bits);
  created->index = new_index(bits);
  created->put_slot = static_cast<unsigned char*>(std::calloc(1, created->stride));
  if (created->index == nullptr || created->put_slot == nullptr) {
    std::free(created->index);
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
  append(table, key_of(table, table->put_slot), nullptr);
}

CAESAR_TYPE_BOOLEAN CAESAR_SEARCH_AND_PUT_TABLE_1(CAESAR_TYPE_TABLE_1 table,
                                                  CAESAR_TYPE_INDEX_TABLE_1* index,
                                                  CAESAR_TYPE_POINTER* item) {
  uint32_t key = key_of(table, table->put_slot);
  std::size_t mask = (std::size_t{1} << table->index_bits) - 1;
  std::size_t slot = home_slot(table, key);
  for (; table->index[slot].item_plus_one != 0; slot = (slot + 1) & mask) {
    if (table->index[slot].key != key) continue;
    CAESAR_TYPE_NATURAL number = table->index[slot].item_plus_one - 1;
    if (table->key_is_item) {
      if (index != nullptr) *index = number;
      if (item != nullptr) *item = item_address(table, number);
      return 1;
    }
    unsigned char* stored = item_address(table, number);
    if (equal_items(table, stored, table->put_slot)) {
      if (index != nullptr) *index = number;
      if (item != nullptr) *item = stored;
      return 1;
    }
  }
  // The probe ended at the free slot where a new item belongs.
  CAESAR_TYPE_NATURAL number = table->count;
  unsigned char* stored = append(table, key, &table->index[slot]);
  if (index != nullptr) *index = number;
  if (item != nullptr) *item = stored;
  return 0;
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
  for (unsigned char* block : (*table)->blocks) std::free(block);
  std::free((*table)->index);
  std::free((*table)->put_slot);
  std::free(*table);
  *table = nullptr;
}
