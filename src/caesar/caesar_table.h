// State tables and the version check of the transition-system kit, written for
// this project: only what the engine relies on.
//
// A table stores fixed-size items (specification states) once each, inline, in
// insertion order. Items get dense indexes 0, 1, 2, ... and never move until the
// table is deleted. A first-in-first-out take cursor walks the items; items
// appended while walking are taken later in the same walk.
#pragma once

#include <stdexcept>

#include "caesar/caesar_graph.h"

/// A table could not take an item: memory ran short, or its limit was reached
/// and no overflow procedure ended the program. What the input made too big is
/// the program's to report: thrown up to its main, what() says which.
class CaesarTableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

typedef struct CAESAR_STRUCT_TABLE_1* CAESAR_TYPE_TABLE_1;
typedef CAESAR_TYPE_NATURAL CAESAR_TYPE_INDEX_TABLE_1;

/// Item equality over the item bytes; null means byte equality.
typedef CAESAR_TYPE_BOOLEAN (*CAESAR_TYPE_COMPARE_FUNCTION)(CAESAR_TYPE_POINTER,
                                                            CAESAR_TYPE_POINTER);
/// Item hash: (item, item size, modulus) -> value below the modulus.
typedef CAESAR_TYPE_NATURAL (*CAESAR_TYPE_HASH_FUNCTION)(CAESAR_TYPE_POINTER, CAESAR_TYPE_NATURAL,
                                                         CAESAR_TYPE_NATURAL);
typedef void (*CAESAR_TYPE_PRINT_FUNCTION)(CAESAR_TYPE_FILE, CAESAR_TYPE_POINTER);

/// Creates an empty table; *table becomes null when memory is short.
/// base_size is the item size in bytes (must be above 0); limit_size 0 means
/// 16777215 items; hash_size 0 means 131071 entries (a sizing hint); the
/// remaining arguments may be null (byte equality; hash of the item bytes).
/// The hash function is always called with the prime modulus 2^31 - 1; the
/// table scrambles its value itself. mark_size, prime and print are accepted
/// and unused. Appending beyond the limit calls overflow; when there is none
/// (or it returns) the put throws CaesarTableError ("caesar table: table
/// overflow: ..."). Memory shortage while a table grows throws the same
/// ("caesar table: out of memory ...").
void CAESAR_CREATE_TABLE_1(CAESAR_TYPE_TABLE_1* table, CAESAR_TYPE_NATURAL base_size,
                           CAESAR_TYPE_NATURAL mark_size, CAESAR_TYPE_NATURAL limit_size,
                           CAESAR_TYPE_NATURAL hash_size, CAESAR_TYPE_BOOLEAN prime,
                           CAESAR_TYPE_COMPARE_FUNCTION compare, CAESAR_TYPE_HASH_FUNCTION hash,
                           CAESAR_TYPE_PRINT_FUNCTION print, void (*overflow)(void));
/// The put slot: the caller writes the next item there before a put.
CAESAR_TYPE_POINTER CAESAR_PUT_BASE_TABLE_1(CAESAR_TYPE_TABLE_1 table);
/// Appends the item in the put slot without searching for an equal one.
void CAESAR_PUT_TABLE_1(CAESAR_TYPE_TABLE_1 table);
/// True when an item equal to the put slot is stored (nothing is added);
/// false when the put slot was appended. Either way the outputs give the
/// stored item's index and address.
CAESAR_TYPE_BOOLEAN CAESAR_SEARCH_AND_PUT_TABLE_1(CAESAR_TYPE_TABLE_1 table,
                                                  CAESAR_TYPE_INDEX_TABLE_1* index,
                                                  CAESAR_TYPE_POINTER* item);
/// Number of items stored.
CAESAR_TYPE_NATURAL CAESAR_PUT_INDEX_TABLE_1(CAESAR_TYPE_TABLE_1 table);
/// Address of the oldest item not yet taken; null when every item is taken.
CAESAR_TYPE_POINTER CAESAR_GET_BASE_TABLE_1(CAESAR_TYPE_TABLE_1 table);
/// Marks that item taken.
void CAESAR_GET_TABLE_1(CAESAR_TYPE_TABLE_1 table);
/// True when every stored item has been taken.
CAESAR_TYPE_BOOLEAN CAESAR_EXPLORED_TABLE_1(CAESAR_TYPE_TABLE_1 table);
/// *item becomes the address of the item with that index (null beyond the count).
void CAESAR_RETRIEVE_I_B_TABLE_1(CAESAR_TYPE_TABLE_1 table, CAESAR_TYPE_INDEX_TABLE_1 index,
                                 CAESAR_TYPE_POINTER* item);
/// Releases the table and its items; *table becomes null.
void CAESAR_DELETE_TABLE_1(CAESAR_TYPE_TABLE_1* table);

/// This project's own addition: a hint that the item (item size bytes at the
/// address) will soon be searched for, so that the part of the index where
/// that search begins is fetched into the cache meanwhile. Changes nothing
/// else. Only tables searched by the item bytes alone (no compare and no hash
/// function, items of at most four bytes) take the hint; others ignore it.
void caesar_table_prefetch(CAESAR_TYPE_TABLE_1 table, CAESAR_TYPE_POINTER item);

/// This project's own addition: items of a table searched by the item bytes
/// alone (no compare and no hash function, items of at most four bytes) that,
/// read as a number, lie below bound are found by that number in an array of
/// bound entries rather than through the hash index; others as before. Only
/// the speed and the memory change. For a table still empty; false (and
/// nothing changed) for any other table or when memory is short.
bool caesar_table_find_by_key(CAESAR_TYPE_TABLE_1 table, CAESAR_TYPE_NATURAL bound);

/// The kit's version check: ends the program with exit status 1 and a report on
/// stderr unless this kit's version (2.3) lies within [lowest, highest].
void CAESAR_CHECK_VERSION(CAESAR_TYPE_VERSION lowest, CAESAR_TYPE_VERSION highest);
