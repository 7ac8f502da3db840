/*
 * Checks the state tables through their public calls: an item is written to the put slot, put with
 * or without a search, then read back by index, address or take cursor. The main fixture creates a
 * new table before each case and runs it under several key bounds, so the numbering has to be the
 * same whichever way items are found. A second fixture swaps in its own comparison and hash
 * functions. The remaining tests create their own tables for item sizes, the item limit and
 * creation with a bad size. Hash call counters are shared at namespace level and must be reset
 * before use.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "caesar/caesar_table.h"

namespace {

// A table of 4-byte items with the defaults the engine uses for the sizes;
// the parameter is the bound below which items are found by key (0: none), so
// that every case runs on the hash index alone and on both ways mixed.
class WordTable : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override { create(nullptr, nullptr); }
  void TearDown() override { CAESAR_DELETE_TABLE_1(&table_); }

  // Tests that need other functions call this again after SetUp, so the table already held is
  // deleted first; on the first call the handle is null, which the delete accepts. The bound has
  // to be set here, while the table is still empty.
  void create(CAESAR_TYPE_COMPARE_FUNCTION compare, CAESAR_TYPE_HASH_FUNCTION hash,
              CAESAR_TYPE_NATURAL limit = 0, void (*overflow)(void) = nullptr) {
    CAESAR_DELETE_TABLE_1(&table_);
    CAESAR_CREATE_TABLE_1(&table_, sizeof(uint32_t), 0, limit, 0, 1, compare, hash, nullptr,
                          overflow);
    // A fatal assertion leaves only this function, not the test that called it.
    ASSERT_NE(table_, nullptr);
    if (GetParam() != 0) {
      // Only a table searched by the item bytes takes a bound.
      EXPECT_EQ(caesar_table_find_by_key(table_, GetParam()),
                compare == nullptr && hash == nullptr);
    }
  }

  // Outcome of one search and put. When found is true, index and address belong to the item stored
  // earlier, not to a new one.
  struct Put {
    bool found;
    CAESAR_TYPE_INDEX_TABLE_1 index;
    uint32_t* address;
  };

  Put search_and_put(uint32_t value) {
    std::memcpy(CAESAR_PUT_BASE_TABLE_1(table_), &value, sizeof value);
    Put result{};
    CAESAR_TYPE_POINTER address = nullptr;
    result.found = CAESAR_SEARCH_AND_PUT_TABLE_1(table_, &result.index, &address) != 0;
    result.address = static_cast<uint32_t*>(address);
    return result;
  }

  void put(uint32_t value) {
    std::memcpy(CAESAR_PUT_BASE_TABLE_1(table_), &value, sizeof value);
    CAESAR_PUT_TABLE_1(table_);
  }

  // Copies the item out by index. A null address is recorded as a failure and gives 0, so the test
  // goes on without reading through null.
  uint32_t at(CAESAR_TYPE_INDEX_TABLE_1 index) {
    CAESAR_TYPE_POINTER address = nullptr;
    CAESAR_RETRIEVE_I_B_TABLE_1(table_, index, &address);
    EXPECT_NE(address, nullptr);
    uint32_t value = 0;
    if (address != nullptr) std::memcpy(&value, address, sizeof value);
    return value;
  }

  CAESAR_TYPE_TABLE_1 table_ = nullptr;
};

// Repeats take no number: 70, 5, 1234567 and 0 get 0 to 3, the second 5 and 70 give back 1 and 0,
// and 9 gets 4. With bound 50, the values 5, 0 and 9 are found by key while 70 and 1234567 go
// through the hash index, yet all share one numbering.
TEST_P(WordTable, SearchAndPutNumbersNewItemsInOrderAndFindsDuplicates) {
  const uint32_t values[] = {70, 5, 1234567, 0, 5, 70, 9, 0};
  const struct {
    bool found;
    CAESAR_TYPE_INDEX_TABLE_1 index;
  } expected[] = {{false, 0}, {false, 1}, {false, 2}, {false, 3},
                  {true, 1},  {true, 0},  {false, 4}, {true, 3}};
  std::vector<uint32_t*> first_address;
  for (std::size_t i = 0; i < std::size(values); ++i) {
    Put result = search_and_put(values[i]);
    EXPECT_EQ(result.found, expected[i].found) << "put " << i;
    EXPECT_EQ(result.index, expected[i].index) << "put " << i;
    ASSERT_NE(result.address, nullptr);
    EXPECT_EQ(*result.address, values[i]);
    if (!result.found) {
      // Addresses are pushed only for new items, so the position in this vector equals the item's
      // index and a later duplicate can be looked up by it.
      first_address.push_back(result.address);
    } else {
      EXPECT_EQ(result.address, first_address[result.index]) << "put " << i;
    }
  }
  EXPECT_EQ(CAESAR_PUT_INDEX_TABLE_1(table_), 5u);
  const uint32_t stored[] = {70, 5, 1234567, 0, 9};
  for (CAESAR_TYPE_INDEX_TABLE_1 i = 0; i < 5; ++i) EXPECT_EQ(at(i), stored[i]);
}

TEST_P(WordTable, PutWithoutSearchAppendsEvenAnEqualItem) {
  put(8);
  put(8);
  EXPECT_EQ(CAESAR_PUT_INDEX_TABLE_1(table_), 2u);
  Put result = search_and_put(8);
  EXPECT_TRUE(result.found);
  // Two equal items are stored and either may be the one found, so only the range of the index is
  // checked.
  EXPECT_LT(result.index, 2u);
  EXPECT_EQ(CAESAR_PUT_INDEX_TABLE_1(table_), 2u);
}

// Every item in one probe sequence, through the growth of the index: only the
// items' bytes can tell them apart.
CAESAR_TYPE_NATURAL same_hash_for_all(CAESAR_TYPE_POINTER, CAESAR_TYPE_NATURAL,
                                      CAESAR_TYPE_NATURAL) {
  return 7;
}

TEST_P(WordTable, ItemsWithOneHashValueStayApart) {
  // A table with its own hash function refuses the bound, so this case runs on the hash index
  // under every parameter.
  create(nullptr, same_hash_for_all);
  const uint32_t count = 2000;
  for (uint32_t v = 0; v < count; ++v) {
    Put result = search_and_put(v * 3u);
    ASSERT_FALSE(result.found) << v;
    ASSERT_EQ(result.index, v);
  }
  for (uint32_t v = 0; v < count; v += 37) {
    EXPECT_TRUE(search_and_put(v * 3u).found) << v;
    EXPECT_EQ(search_and_put(v * 3u).index, v);
    // Stored values are multiples of 3, so v * 3 + 1 is absent although its hash is the same. This
    // search appends it, which leaves the indexes of the first 2000 items as they were.
    EXPECT_FALSE(search_and_put(v * 3u + 1).found) << v;
  }
}

TEST_P(WordTable, AddressesStayValidWhileTheTableGrows) {
  const uint32_t count = 300000;
  std::vector<uint32_t*> addresses;
  for (uint32_t v = 0; v < count; ++v) {
    // The largest product, 299999 * 7919 = 2375692081, fits in 32 bits, so no two values coincide
    // by wrapping. With the bound 524288, items up to v = 66 (522654) are found by key and the
    // later ones by hash.
    Put result = search_and_put(v * 7919u);
    ASSERT_FALSE(result.found);
    ASSERT_EQ(result.index, v);
    addresses.push_back(result.address);
  }
  EXPECT_EQ(CAESAR_PUT_INDEX_TABLE_1(table_), count);
  for (uint32_t v = 0; v < count; v += 997) {
    EXPECT_EQ(*addresses[v], v * 7919u);
    CAESAR_TYPE_POINTER address = nullptr;
    CAESAR_RETRIEVE_I_B_TABLE_1(table_, v, &address);
    EXPECT_EQ(address, addresses[v]);
    Put again = search_and_put(v * 7919u);
    EXPECT_TRUE(again.found);
    EXPECT_EQ(again.index, v);
    EXPECT_EQ(again.address, addresses[v]);
  }
}

TEST_P(WordTable, TakeCursorIsFirstInFirstOutAndReachesItemsAddedDuringTheLoop) {
  EXPECT_TRUE(CAESAR_EXPLORED_TABLE_1(table_));
  EXPECT_EQ(CAESAR_GET_BASE_TABLE_1(table_), nullptr);
  // A breadth-first closure: each taken n adds 2n+1 and 2n+2 below 40, as the
  // engine adds the targets of internal steps while it takes states.
  put(0);
  std::vector<uint32_t> taken;
  while (!CAESAR_EXPLORED_TABLE_1(table_)) {
    uint32_t n = 0;
    std::memcpy(&n, CAESAR_GET_BASE_TABLE_1(table_), sizeof n);
    CAESAR_GET_TABLE_1(table_);
    taken.push_back(n);
    // Taking 0 adds 1 and 2, taking 1 adds 3 and 4, and so on up to 19, which adds 39 and drops
    // 40. Putting n itself again must find the stored item; if it were appended, the loop would
    // never run out of items.
    for (uint32_t next : {2 * n + 1, 2 * n + 2, n}) {
      if (next < 40) search_and_put(next);
    }
  }
  ASSERT_EQ(taken.size(), 40u);
  for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(taken[i], i);
  EXPECT_EQ(CAESAR_GET_BASE_TABLE_1(table_), nullptr);
  CAESAR_GET_TABLE_1(table_);  // nothing left to take: no effect
  // An exhausted cursor is not finished for good: the next item appended becomes the one to take.
  put(99);
  EXPECT_FALSE(CAESAR_EXPLORED_TABLE_1(table_));
  EXPECT_EQ(*static_cast<uint32_t*>(CAESAR_GET_BASE_TABLE_1(table_)), 99u);
}

TEST_P(WordTable, RetrieveBeyondTheItemsGivesNull) {
  put(1);
  // Starts as a non-null address, so the null seen afterwards must have been written by the call.
  // Index 1 is the first one past the single item.
  CAESAR_TYPE_POINTER address = &address;
  CAESAR_RETRIEVE_I_B_TABLE_1(table_, 1, &address);
  EXPECT_EQ(address, nullptr);
}

TEST_P(WordTable, DeleteReleasesAndNullsTheHandle) {
  for (uint32_t v = 0; v < 10000; ++v) put(v);
  CAESAR_DELETE_TABLE_1(&table_);
  EXPECT_EQ(table_, nullptr);
  CAESAR_DELETE_TABLE_1(&table_);  // a null handle is left alone
}

// Items below the bound and beyond it, interleaved, through many growths of
// the index and of the item blocks: numbered as a plain map numbers them.
TEST_P(WordTable, NumbersItemsInOrderOfArrivalWhicheverWayTheyAreFound) {
  std::vector<uint32_t> first_seen;
  // Reference numbering by value. UINT32_MAX marks a value not seen yet and cannot be a real
  // number here, since at most 200000 items are put.
  std::vector<uint32_t> number_of(1 << 20, UINT32_MAX);
  uint32_t x = 12345;
  for (int i = 0; i < 200000; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every run. The low 8
    // bits are dropped because they repeat with short periods in such a generator; the 20 bits
    // kept give values on both sides of the bound 524288.
    x = x * 1103515245u + 12345u;
    const uint32_t value = (x >> 8) & ((1 << 20) - 1);
    Put result = search_and_put(value);
    const bool known = number_of[value] != UINT32_MAX;
    ASSERT_EQ(result.found, known) << i;
    if (!known) {
      number_of[value] = static_cast<uint32_t>(first_seen.size());
      first_seen.push_back(value);
    }
    ASSERT_EQ(result.index, number_of[value]) << i;
    ASSERT_EQ(*result.address, value);
  }
  EXPECT_EQ(CAESAR_PUT_INDEX_TABLE_1(table_), first_seen.size());
  for (uint32_t i = 0; i < first_seen.size(); i += 101) EXPECT_EQ(at(i), first_seen[i]);
}

TEST_P(WordTable, BoundIsTakenOnlyByAnEmptyTable) {
  put(3);
  // With a nonzero parameter the table also has a bound already, so the stored item alone is the
  // ground for refusal only in the hash-only run. Afterwards 3 is still found and 4 gets the next
  // number.
  EXPECT_FALSE(caesar_table_find_by_key(table_, 100));
  EXPECT_TRUE(search_and_put(3).found);
  EXPECT_EQ(search_and_put(4).index, 1u);
}

// 0 leaves the hash index alone, 50 puts few items under the key lookup, and 1 << 19 (524288) puts
// about half of the 20-bit values there. The generated names use letters and digits only, as the
// test framework requires.
INSTANTIATE_TEST_SUITE_P(Bounds, WordTable, ::testing::Values(0u, 50u, 1u << 19),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return info.param == 0 ? std::string("HashOnly")
                                                  : "FoundByKeyBelow" + std::to_string(info.param);
                         });

TEST(FoundByKey, OnlyForItemsOfAtMostAWordComparedByTheirBytes) {
  CAESAR_TYPE_TABLE_1 table = nullptr;
  CAESAR_CREATE_TABLE_1(&table, 8, 0, 0, 0, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(table, nullptr);
  EXPECT_FALSE(caesar_table_find_by_key(table, 100));
  CAESAR_DELETE_TABLE_1(&table);
  CAESAR_CREATE_TABLE_1(&table, 2, 0, 0, 0, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(caesar_table_find_by_key(table, 1000));
  EXPECT_FALSE(caesar_table_find_by_key(table, 1000));  // one bound per table
  // 7 and 999 lie below the bound, while 1000 is the first value outside it and goes through the
  // hash index with 65535. The repeated 7 and 999 add nothing, which leaves 4 items.
  for (uint16_t v : {7, 999, 1000, 7, 65535, 999}) {
    std::memcpy(CAESAR_PUT_BASE_TABLE_1(table), &v, sizeof v);
    CAESAR_SEARCH_AND_PUT_TABLE_1(table, nullptr, nullptr);
  }
  EXPECT_EQ(CAESAR_PUT_INDEX_TABLE_1(table), 4u);
  CAESAR_DELETE_TABLE_1(&table);
}

// Items whose first word is a key and whose second word is ignored by the
// comparison, as a model may leave bytes out of state equality.
struct Keyed {
  uint32_t key;
  uint32_t payload;
};

CAESAR_TYPE_NATURAL g_hash_calls = 0;
CAESAR_TYPE_NATURAL g_last_size = 0;
CAESAR_TYPE_NATURAL g_last_modulus = 0;

// Must agree with the hash functions used beside it: items equal here need equal hash values, or a
// search could miss them. key_hash therefore reads only the key as well.
CAESAR_TYPE_BOOLEAN same_key(CAESAR_TYPE_POINTER a, CAESAR_TYPE_POINTER b) {
  return static_cast<Keyed*>(a)->key == static_cast<Keyed*>(b)->key;
}

CAESAR_TYPE_NATURAL key_hash(CAESAR_TYPE_POINTER item, CAESAR_TYPE_NATURAL size,
                             CAESAR_TYPE_NATURAL modulus) {
  ++g_hash_calls;
  g_last_size = size;
  g_last_modulus = modulus;
  return static_cast<Keyed*>(item)->key % modulus;
}

// Every item in one bucket: the search must still tell items apart.
CAESAR_TYPE_NATURAL constant_hash(CAESAR_TYPE_POINTER, CAESAR_TYPE_NATURAL, CAESAR_TYPE_NATURAL) {
  return 42;
}

class KeyedTable : public ::testing::TestWithParam<CAESAR_TYPE_HASH_FUNCTION> {
 protected:
  void TearDown() override { CAESAR_DELETE_TABLE_1(&table_); }
  // Only the key of the returned item is checked, because a found item keeps the payload it was
  // first stored with.
  bool search_and_put(uint32_t key, uint32_t payload, CAESAR_TYPE_INDEX_TABLE_1* index) {
    Keyed item{key, payload};
    std::memcpy(CAESAR_PUT_BASE_TABLE_1(table_), &item, sizeof item);
    CAESAR_TYPE_POINTER address = nullptr;
    bool found = CAESAR_SEARCH_AND_PUT_TABLE_1(table_, index, &address) != 0;
    EXPECT_EQ(static_cast<Keyed*>(address)->key, key);
    return found;
  }
  CAESAR_TYPE_TABLE_1 table_ = nullptr;
};

TEST_P(KeyedTable, UsesTheGivenCompareAndHash) {
  CAESAR_CREATE_TABLE_1(&table_, sizeof(Keyed), 0, 0, 0, 1, same_key, GetParam(), nullptr, nullptr);
  ASSERT_NE(table_, nullptr);
  // The counter outlives a single test, so it is cleared before the puts that are counted below.
  g_hash_calls = 0;
  CAESAR_TYPE_INDEX_TABLE_1 index = 0;
  for (uint32_t key = 0; key < 500; ++key) {
    EXPECT_FALSE(search_and_put(key, 1, &index));
    EXPECT_EQ(index, key);
  }
  for (uint32_t key = 0; key < 500; key += 7) {
    EXPECT_TRUE(search_and_put(key, 2, &index)) << key;  // payload differs, key matches
    EXPECT_EQ(index, key);
  }
  EXPECT_EQ(CAESAR_PUT_INDEX_TABLE_1(table_), 500u);
  CAESAR_TYPE_POINTER stored = nullptr;
  CAESAR_RETRIEVE_I_B_TABLE_1(table_, 7, &stored);
  EXPECT_EQ(static_cast<Keyed*>(stored)->payload, 1u);  // the first item stays
  if (GetParam() == key_hash) {
    // One hash call for each search: 500 first puts plus 72 repeats (keys 0, 7, ... 497). Growing
    // the index must not call the function again, or the count would be higher.
    EXPECT_EQ(g_hash_calls, 500u + 72u);
    EXPECT_EQ(g_last_size, sizeof(Keyed));
    EXPECT_GT(g_last_modulus, 500u);
  }
}

INSTANTIATE_TEST_SUITE_P(HashFunctions, KeyedTable, ::testing::Values(key_hash, constant_hash));

TEST(OddSizedItems, KeepTheirBytes) {
  for (CAESAR_TYPE_NATURAL size : {1u, 2u, 3u, 4u, 6u, 8u, 13u, 5000u}) {
    CAESAR_TYPE_TABLE_1 table = nullptr;
    CAESAR_CREATE_TABLE_1(&table, size, 0, 0, 0, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(table, nullptr);
    // One byte holds only 256 different values; from two bytes on, 3000 numbers fit.
    const unsigned distinct = size == 1 ? 256 : 3000;
    for (int round = 0; round < 2; ++round) {
      for (unsigned n = 0; n < distinct; ++n) {
        auto* slot = static_cast<unsigned char*>(CAESAR_PUT_BASE_TABLE_1(table));
        // Fills the whole item first, so that bytes beyond the number are defined and the same in
        // both rounds. The number is then laid over the start, cut to the item size; on a
        // little-endian machine its low bytes come first, which keeps even the short items
        // distinct.
        std::memset(slot, static_cast<int>(n % 251), size);
        std::memcpy(slot, &n, size < sizeof n ? size : sizeof n);
        caesar_table_prefetch(table, slot);  // a hint that changes nothing
        CAESAR_TYPE_INDEX_TABLE_1 index = 0;
        CAESAR_TYPE_POINTER address = nullptr;
        // Round 0 must append each item and round 1 must find it, with the same index n both
        // times.
        EXPECT_EQ(CAESAR_SEARCH_AND_PUT_TABLE_1(table, &index, &address), round == 1);
        EXPECT_EQ(index, n);
        EXPECT_EQ(std::memcmp(address, slot, size), 0);
      }
    }
    EXPECT_EQ(CAESAR_PUT_INDEX_TABLE_1(table), distinct) << "size " << size;
    CAESAR_DELETE_TABLE_1(&table);
  }
}

void overflow_exit_7() {
  std::fputs("overflow procedure called\n", stderr);
  std::exit(7);
}

void overflow_returns() {}

// The limit is 3 items, so 0, 1 and 2 are stored and the put of 3 overflows. With by_key_below at
// 10, all four values go through the key lookup.
void fill_limited_table(void (*overflow)(void), uint32_t by_key_below = 0) {
  CAESAR_TYPE_TABLE_1 table = nullptr;
  CAESAR_CREATE_TABLE_1(&table, 4, 0, 3, 0, 1, nullptr, nullptr, nullptr, overflow);
  if (by_key_below != 0) caesar_table_find_by_key(table, by_key_below);
  try {
    for (uint32_t v = 0; v < 4; ++v) {
      std::memcpy(CAESAR_PUT_BASE_TABLE_1(table), &v, 4);
      CAESAR_TYPE_INDEX_TABLE_1 index = 0;
      CAESAR_TYPE_POINTER address = nullptr;
      CAESAR_SEARCH_AND_PUT_TABLE_1(table, &index, &address);
    }
  } catch (...) {
    // The table is a plain handle with no destructor, so it is released here before the exception
    // goes on to the caller.
    CAESAR_DELETE_TABLE_1(&table);
    throw;
  }
  CAESAR_DELETE_TABLE_1(&table);
}

TEST(TableLimitDeathTest, OverflowProcedureIsCalledAtTheLimit) {
  EXPECT_EXIT(fill_limited_table(overflow_exit_7), ::testing::ExitedWithCode(7),
              "overflow procedure called");
}

TEST(TableLimit, WithoutOverflowProcedureThePutThrows) {
  struct Case {
    const char* name;
    void (*overflow)(void);
    uint32_t by_key_below;
  };
  // All three ways must end in the same exception and text: no procedure to call, a procedure that
  // returns, and items that bypass the hash index.
  const Case cases[] = {
      {"no overflow procedure", nullptr, 0},
      {"overflow procedure returns", overflow_returns, 0},
      {"items found by key count towards the limit", nullptr, 10},
  };
  for (const Case& c : cases) {
    try {
      fill_limited_table(c.overflow, c.by_key_below);
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const CaesarTableError& error) {
      EXPECT_STREQ(error.what(), "caesar table: table overflow: the limit of 3 items is reached")
          << c.name;
    }
  }
}

TEST(TableLimit, ItemsUpToTheLimitAreStored) {
  CAESAR_TYPE_TABLE_1 table = nullptr;
  // If the limit were applied one item early, this procedure would end the whole test program with
  // status 7.
  CAESAR_CREATE_TABLE_1(&table, 4, 0, 3, 0, 1, nullptr, nullptr, nullptr, overflow_exit_7);
  for (uint32_t v = 0; v < 3; ++v) {
    std::memcpy(CAESAR_PUT_BASE_TABLE_1(table), &v, 4);
    CAESAR_PUT_TABLE_1(table);
  }
  uint32_t again = 1;  // an equal item is found, not appended, even when full
  std::memcpy(CAESAR_PUT_BASE_TABLE_1(table), &again, 4);
  CAESAR_TYPE_INDEX_TABLE_1 index = 0;
  CAESAR_TYPE_POINTER address = nullptr;
  EXPECT_TRUE(CAESAR_SEARCH_AND_PUT_TABLE_1(table, &index, &address));
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(CAESAR_PUT_INDEX_TABLE_1(table), 3u);
  CAESAR_DELETE_TABLE_1(&table);
}

TEST(TableCreateDeathTest, ItemSizeZeroIsAProgrammingError) {
  CAESAR_TYPE_TABLE_1 table = nullptr;
  EXPECT_DEATH(CAESAR_CREATE_TABLE_1(&table, 0, 0, 0, 0, 1, nullptr, nullptr, nullptr, nullptr),
               "item size 0");
}

}  // namespace
