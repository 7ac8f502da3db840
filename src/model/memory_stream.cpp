/*
 * Builds a stdio stream over a growing heap buffer by giving fopencookie four callbacks. They
 * share one Contents, whose single position serves both reads and writes, as in a file. The stream
 * owns that record until fclose runs close_contents.
 */
#include "model/memory_stream.h"

#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct Contents {
  char* bytes;
  std::size_t size;      // bytes written so far (the end of the "file")
  std::size_t capacity;  // bytes allocated
  std::size_t position;  // where the next read or write starts
};

ssize_t write_contents(void* cookie, const char* data, std::size_t length) {
  auto* c = static_cast<Contents*>(cookie);
  if (length > SIZE_MAX - c->position) return -1;
  std::size_t end = c->position + length;
  if (end > c->capacity) {
    // Doubles from at least 256 bytes: an end of 1000 gives 256, 512, then 1024. Near the top of
    // the range it takes the exact end, as doubling would overflow.
    std::size_t capacity = c->capacity < 256 ? 256 : c->capacity;
    while (capacity < end) capacity = capacity > SIZE_MAX / 2 ? end : capacity * 2;
    // Kept apart from c->bytes, which stays valid and owned if the reallocation fails.
    char* grown = static_cast<char*>(std::realloc(c->bytes, capacity));
    if (grown == nullptr) return -1;
    c->bytes = grown;
    c->capacity = capacity;
  }
  // A position beyond the end (after a seek) leaves a gap that reads as zeros.
  if (c->position > c->size) std::memset(c->bytes + c->size, 0, c->position - c->size);
  std::memcpy(c->bytes + c->position, data, length);
  c->position = end;
  // Overwriting the start never shortens the contents.
  if (end > c->size) c->size = end;
  return static_cast<ssize_t>(length);
}

ssize_t read_contents(void* cookie, char* data, std::size_t length) {
  auto* c = static_cast<Contents*>(cookie);
  // A result of 0 tells stdio that the end is reached.
  if (c->position >= c->size) return 0;
  std::size_t available = c->size - c->position;
  if (length > available) length = available;
  std::memcpy(data, c->bytes + c->position, length);
  c->position += length;
  return static_cast<ssize_t>(length);
}

int seek_contents(void* cookie, off64_t* offset, int whence) {
  auto* c = static_cast<Contents*>(cookie);
  off64_t base = 0;
  switch (whence) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = static_cast<off64_t>(c->position);
      break;
    case SEEK_END:
      base = static_cast<off64_t>(c->size);
      break;
    default:
      return -1;
  }
  if (*offset < -base) return -1;
  // May lie beyond the end; nothing is allocated until a write.
  c->position = static_cast<std::size_t>(base + *offset);
  *offset = static_cast<off64_t>(c->position);
  return 0;
}

int close_contents(void* cookie) {
  auto* c = static_cast<Contents*>(cookie);
  std::free(c->bytes);
  std::free(c);
  return 0;
}

}  // namespace

std::FILE* open_memory_stream() {
  // Zeroed, so the first write reallocates a null pointer, which acts as malloc.
  auto* contents = static_cast<Contents*>(std::calloc(1, sizeof(Contents)));
  if (contents == nullptr) return nullptr;
  cookie_io_functions_t functions{read_contents, write_contents, seek_contents, close_contents};
  std::FILE* stream = fopencookie(contents, "w+", functions);
  // Without a stream, close_contents will never run, so the record is freed here.
  if (stream == nullptr) std::free(contents);
  return stream;
}
