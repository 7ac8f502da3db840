// Copies of model states held in the events' successor lists. A superstate of a
// million states makes at least a million copies of a few bytes each; taking
// each from the system allocator would cost several times the state size in
// overhead, so copies are carved from large blocks of equal slots and released
// slots are reused. Once no copy is alive (after every step) the blocks beyond
// the first go back to the system, so one huge superstate does not pin its
// memory for the rest of the run.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "caesar/caesar_graph.h"
#include "engine/engine_internal.h"

namespace {

struct Block {
  Block* next;
  size_t slots;
  // the slots follow, aligned for any state
};

constexpr size_t kFirstBlockSlots = 256;
constexpr size_t kLargestBlockSlots = size_t{1} << 20;
constexpr size_t kBlockHeader = (sizeof(Block) + alignof(std::max_align_t) - 1) /
                                alignof(std::max_align_t) * alignof(std::max_align_t);

Block* blocks = nullptr;  // newest first
size_t slot_size = 0;     // bytes per slot, fixed by the first copy
size_t unused_in_newest = 0;
void* free_slots = nullptr;  // released slots, linked through their first bytes
long live = 0;

size_t compute_slot_size() {
  size_t size = CAESAR_HINT_SIZE_STATE < sizeof(void*) ? sizeof(void*) : CAESAR_HINT_SIZE_STATE;
  size_t align =
      CAESAR_HINT_ALIGNMENT_STATE < alignof(void*) ? alignof(void*) : CAESAR_HINT_ALIGNMENT_STATE;
  return (size + align - 1) / align * align;
}

char* slot_in(Block* block, size_t index) {
  return reinterpret_cast<char*>(block) + kBlockHeader + index * slot_size;
}

void add_block() {
  size_t slots = blocks == nullptr ? kFirstBlockSlots : blocks->slots * 2;
  if (slots > kLargestBlockSlots) slots = kLargestBlockSlots;
  Block* block = static_cast<Block*>(emalloc(kBlockHeader + slots * slot_size));
  block->next = blocks;
  block->slots = slots;
  blocks = block;
  unused_in_newest = slots;
}

/// Keeps only the oldest (smallest) block, all of it unused.
void trim() {
  while (blocks != nullptr && blocks->next != nullptr) {
    Block* next_block = blocks->next;
    free(blocks);
    blocks = next_block;
  }
  free_slots = nullptr;
  unused_in_newest = blocks == nullptr ? 0 : blocks->slots;
}

}  // namespace

void* copy_state(const void* state) {
  if (slot_size == 0) slot_size = compute_slot_size();
  void* slot;
  if (free_slots != nullptr) {
    slot = free_slots;
    memcpy(&free_slots, slot, sizeof(void*));
  } else {
    if (unused_in_newest == 0) add_block();
    slot = slot_in(blocks, blocks->slots - unused_in_newest);
    unused_in_newest--;
  }
  copy_state_bytes(slot, state);
  live++;
  return slot;
}

void release_state_copy(void* copy) {
  if (copy == nullptr) return;
  memcpy(copy, &free_slots, sizeof(void*));
  free_slots = copy;
  if (--live == 0) trim();
}

long live_state_copies() {
  return live;
}
