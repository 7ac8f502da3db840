// The store of successor states (see successors.h): entries in blocks of
// doubling size that never move, so appending never copies what is stored, and
// entry numbers find their block by their highest bit.
#include "engine/successors.h"

#include <bit>
#include <cstdio>
#include <cstdlib>

#include "caesar/caesar_graph.h"
#include "engine/engine.h"
#include "terms/terms.h"

namespace {

uint32_t round_up(uint32_t n, uint32_t multiple) {
  return (n + multiple - 1) / multiple * multiple;
}

void fix_layout(SuccessorStore& store) {
  uint32_t alignment = CAESAR_HINT_ALIGNMENT_STATE < 1 ? 1 : CAESAR_HINT_ALIGNMENT_STATE;
  store.state_offset = round_up(sizeof(uint32_t), alignment);
  uint32_t entry_alignment = alignment < sizeof(uint32_t) ? sizeof(uint32_t) : alignment;
  store.stride = round_up(store.state_offset + CAESAR_HINT_SIZE_STATE, entry_alignment);
}

uint64_t block_entries(int block) {
  return uint64_t{1} << (SuccessorStore::kFirstBlockShift + block);
}

struct EntryPlace {
  int block;
  uint64_t offset;  // in entries
};

EntryPlace place_of(uint32_t entry) {
  // Block b starts at entry 1024 * (2^b - 1): adding 1024 makes the highest
  // bit name the block.
  uint64_t shifted = uint64_t{entry} + block_entries(0);
  int high_bit = std::bit_width(shifted) - 1;
  return {high_bit - SuccessorStore::kFirstBlockShift, shifted - (uint64_t{1} << high_bit)};
}

unsigned char* entry_address(uint32_t entry) {
  EntryPlace place = place_of(entry);
  const SuccessorStore& store = successor_store();
  return store.blocks[place.block] + place.offset * store.stride;
}

}  // namespace

ut_successors* new_successors() {
  auto* list = static_cast<ut_successors*>(emalloc(sizeof(ut_successors)));
  list->newest = kNoSuccessor;
  list->count = 0;
  return list;
}

void release_successors(ut_successors* list) {
  free(list);
}

void grow_successor_store() {
  SuccessorStore& store = successor_store();
  if (store.stride == 0) fix_layout(store);
  if (store.used == kNoSuccessor) throw OutOfMemory("not enough memory for table of new event");
  EntryPlace place = place_of(store.used);
  if (place.block >= SuccessorStore::kMaxBlocks) {
    throw OutOfMemory("not enough memory for table of new event");
  }
  unsigned char*& block = store.blocks[place.block];
  if (block == nullptr) {
    block = static_cast<unsigned char*>(emalloc(block_entries(place.block) * store.stride));
  }
  store.cursor = block;
  store.block_end = block + block_entries(place.block) * store.stride;
}

SuccessorStore::~SuccessorStore() {
  for (unsigned char* block : blocks) free(block);
}

void empty_successor_store() {
  SuccessorStore& store = successor_store();
  // A run that meets one huge superstate should not keep its memory for good,
  // nor one that alternates between sizes give it back and take it again.
  uint64_t keep = uint64_t{store.used > store.last_used ? store.used : store.last_used} * 2;
  store.last_used = store.used;
  uint64_t first_of_block = 0;
  for (int b = 0; b < SuccessorStore::kMaxBlocks; ++b) {
    if (b > 0 && first_of_block >= keep && store.blocks[b] != nullptr) {
      free(store.blocks[b]);
      store.blocks[b] = nullptr;
    }
    first_of_block += block_entries(b);
  }
  store.used = 0;
  store.cursor = nullptr;
  store.block_end = nullptr;
}

const void* successor_state(uint32_t entry) {
  return entry_address(entry) + successor_store().state_offset;
}

uint32_t older_successor(uint32_t entry) {
  uint32_t older;
  std::memcpy(&older, entry_address(entry), sizeof older);
  return older;
}
