// Key/value fields of driver command lines: "key=value" items separated by tabs.
//
// Both operations work in place: they write string ends into the caller's text,
// and the fields and values they hand back point into that text, so they stay
// valid only while the text does.
#pragma once

/// One entry of a caller's key table. A table is sorted by name in strcmp order
/// (it is searched by bisection); each entry names the variable that receives
/// the key's value, which the caller sets to null beforehand.
typedef struct Pair_t {
  const char* name;  ///< the key, compared byte for byte
  char** value;      ///< where the value found for the key is stored
} Pair;

/// Splits str in place at the characters of delims and stores the start of each
/// field in args; returns the number of fields (0 when maxargs <= 0). With
/// multiflag 0 every delimiter ends a field (so empty fields occur); otherwise a
/// run of delimiters counts as one and leading or trailing ones give no field.
/// The maxargs-th field is left unterminated: it holds the rest of the text.
int getfields(char* str, char** args, int maxargs, int multiflag, const char* delims);

/// Splits s in place into tab-separated "key=value" fields and stores each value
/// through the entry of its key in the table argv of argc entries. Unknown keys
/// are skipped silently; a field that is not key, "=", value prints
/// "A_WARNING getfields returns %d"; a key given again prints "A_WARNING
/// get_items: multiple values for key %s" and its later value wins. Warnings go
/// to standard output and are not flushed.
void get_pairs(char* s, Pair* argv, int argc);

/// strcmp order of two Pair names; the comparison of the table search.
int paircmp(const void* a, const void* b);
