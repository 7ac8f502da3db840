#include "model/graph_common.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "caesar/caesar_table.h"
#include "model/memory_stream.h"

void* (*model_allocate)(std::size_t size) = std::malloc;

const char MODEL_MESSAGE_188[] =
    "#188 bug during simulation:\n     memory shortage (too long label)\n";
const char MODEL_MESSAGE_190[] =
    "#190 system error during simulation:\n     memory shortage (too many positions)\n";
const char MODEL_MESSAGE_191[] =
    "#191 bug during simulation:\n     memory shortage (too many successors)\n";

namespace {

CAESAR_TYPE_NATURAL CAESAR_CURRENT_STATE_FORMAT = 0;
CAESAR_TYPE_NATURAL CAESAR_CURRENT_LABEL_FORMAT = 0;
// The scratch stream through which label texts are produced. An in-memory
// stream rather than a temporary file: the engine asks for a label text at
// every visible transition, and a file would cost system calls each time.
std::FILE* CAESAR_BUFFER = nullptr;
char* CAESAR_STRING = nullptr;  // the last label text returned
char CAESAR_RESULT[11];         // a label number in decimal: 10 digits at most
char empty_text[] = "";

void close_scratch_stream() {
  std::fclose(CAESAR_BUFFER);
  CAESAR_BUFFER = nullptr;
}

std::FILE* scratch_stream() {
  // Opened by CAESAR_INIT_GRAPH; opened here too if a caller skipped it, so a
  // label text never meets a missing stream.
  if (CAESAR_BUFFER == nullptr) {
    CAESAR_BUFFER = open_memory_stream();
    if (CAESAR_BUFFER == nullptr) {
      // One small stream at start, whatever the model: no input makes it fail.
      std::fflush(stdout);
      std::fputs("specification module: cannot open the scratch stream for label texts\n", stderr);
      std::exit(1);
    }
    // The stream lives as long as the process; closing it at exit releases its
    // memory as a temporary file would vanish.
    std::atexit(close_scratch_stream);
  }
  return CAESAR_BUFFER;
}

// Writes the label text at the start of the stream and rewinds it; returns the
// text length plus one.
long write_label_text(std::FILE* stream, CAESAR_TYPE_LABEL label) {
  CAESAR_PRINT_LABEL(stream, label);
  long length = std::ftell(stream) + 1;
  std::rewind(stream);
  return length < 1 ? 1 : length;  // a failed position query reads back nothing
}

// Reads the text back with a line read of at most length - 1 characters: a
// longer text left from an earlier label lies beyond and is never read.
void read_label_text(std::FILE* stream, char* text, long length) {
  text[0] = '\0';
  if (std::fgets(text, static_cast<int>(length), stream) == nullptr) text[0] = '\0';
  std::rewind(stream);
}

// Four bytes as a word, the first byte most significant, wherever they lie.
uint32_t big_endian_word(const unsigned char* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
  return word;
}

}  // namespace

void model_fatal(const char* message) {
  std::fputs(message, stdout);
  std::fputs("     quit\n", stdout);
  CAESAR_TERMINATE(1);
  std::exit(1);
}

void model_init_graph() {
  CAESAR_CHECK_VERSION(2.3, 2.3);
  scratch_stream();
}

CAESAR_TYPE_NATURAL model_label_format() {
  return CAESAR_CURRENT_LABEL_FORMAT;
}

CAESAR_TYPE_STRING model_information_label(CAESAR_TYPE_NATURAL number, char* hidden_gate) {
  switch (CAESAR_CURRENT_LABEL_FORMAT) {
    case 1:
      return hidden_gate != nullptr ? hidden_gate : empty_text;
    case 2:
      std::snprintf(CAESAR_RESULT, sizeof CAESAR_RESULT, "%u", number);
      return CAESAR_RESULT;
    default:
      return empty_text;
  }
}

void CAESAR_TERMINATE(CAESAR_TYPE_NATURAL /*code*/) {}

CAESAR_TYPE_BOOLEAN CAESAR_COMPARE_STATE(CAESAR_TYPE_STATE s1, CAESAR_TYPE_STATE s2) {
  return std::memcmp(s1, s2, CAESAR_HINT_SIZE_STATE) == 0;
}

CAESAR_TYPE_NATURAL CAESAR_HASH_STATE(CAESAR_TYPE_STATE s, CAESAR_TYPE_NATURAL m) {
  // Groups of four bytes, the first byte most significant, XORed together; so
  // the value does not depend on the machine's byte order or on the address.
  // Whole groups are read as one word each, since the table hashes every state
  // it meets; only a last, partial group goes byte by byte.
  const auto* bytes = reinterpret_cast<const unsigned char*>(s);
  const CAESAR_TYPE_NATURAL size = CAESAR_HINT_HASH_SIZE_STATE;
  uint32_t hash = 0;
  CAESAR_TYPE_NATURAL i = 0;
  for (; i + 4 <= size; i += 4) hash ^= big_endian_word(bytes + i);
  for (int shift = 24; i < size; ++i, shift -= 8) hash ^= uint32_t{bytes[i]} << shift;
  // A modulus of 0 has no residues: the unreduced value is the only sensible answer.
  return m == 0 ? hash : hash % m;
}

CAESAR_TYPE_NATURAL CAESAR_MAX_FORMAT_STATE(void) {
  return 0;
}

void CAESAR_FORMAT_STATE(CAESAR_TYPE_NATURAL f) {
  if (f > CAESAR_MAX_FORMAT_STATE()) {
    std::fputs("#207 bug during simulation:\n     unknown state printing format\n", stdout);
    return;
  }
  CAESAR_CURRENT_STATE_FORMAT = f;
}

void CAESAR_PRINT_STATE(CAESAR_TYPE_FILE f, CAESAR_TYPE_STATE s) {
  // Format 0, the marking, is the only state format.
  CAESAR_PRINT_MARKING(f, s);
}

CAESAR_TYPE_NATURAL CAESAR_MAX_FORMAT_LABEL(void) {
  return 2;
}

void CAESAR_FORMAT_LABEL(CAESAR_TYPE_NATURAL f) {
  if (f > CAESAR_MAX_FORMAT_LABEL()) {
    std::fputs("#208 bug during simulation:\n     unknown label printing format\n", stdout);
    return;
  }
  CAESAR_CURRENT_LABEL_FORMAT = f;
}

CAESAR_TYPE_STRING CAESAR_STRING_LABEL(CAESAR_TYPE_LABEL l) {
  std::FILE* stream = scratch_stream();
  long length = write_label_text(stream, l);
  std::free(CAESAR_STRING);
  CAESAR_STRING = static_cast<char*>(model_allocate(static_cast<std::size_t>(length)));
  if (CAESAR_STRING == nullptr) model_fatal(MODEL_MESSAGE_188);
  read_label_text(stream, CAESAR_STRING, length);
  return CAESAR_STRING;
}

void CAESAR_DUMP_LABEL(char* buffer, CAESAR_TYPE_LABEL l) {
  std::FILE* stream = scratch_stream();
  long length = write_label_text(stream, l);
  read_label_text(stream, buffer, length);
}
