/* The cipher stated a second time, from its rules alone and in another language, so that the
 * program's engine can be checked against answers it did not compute itself. Shared by the
 * vector generator and the reliability scripts' oracle; it includes nothing from src/.
 *
 * A keyword's first 8 characters are four pairs read as "&H" numbers. The fourth code seeds the
 * generator x <- (229x + 3) mod 256, whose 256 outputs fill table[1..256]; the first three codes
 * give the pointers' start positions (code mod period) + 1 for the periods 239, 241 and 251.
 * Byte j of the stream is table[p1] ^ table[p2] ^ table[p3], the pointers having stepped j
 * times, each back to 1 after its period. */
#ifndef TARNWELL_VECTORS_CIPHER_H
#define TARNWELL_VECTORS_CIPHER_H

#include <stdint.h>

static const int periods[3] = {239, 241, 251};

struct schedule {
  int code[4];
  int start[3];
  int seed;
  int table[257]; /* entries 1 to 256 */
};

struct stream {
  const struct schedule* s;
  int p[3];
};

static int hex_digit_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

/* "&H" and two characters: reading stops at the first character that is not a hex digit. */
static int pair_code(char first, char second) {
  int hi = hex_digit_value(first), lo = hex_digit_value(second);
  if (hi < 0)
    return 0;
  if (lo < 0)
    return hi;
  return hi * 16 + lo;
}

/* `keyword` has at least 8 characters. */
static void make_schedule(const char* keyword, struct schedule* s) {
  int n, x;
  for (n = 0; n < 4; n++)
    s->code[n] = pair_code(keyword[2 * n], keyword[2 * n + 1]);
  for (n = 0; n < 3; n++)
    s->start[n] = s->code[n] % periods[n] + 1;
  s->seed = s->code[3];
  s->table[0] = 0;
  x = s->seed;
  for (n = 1; n <= 256; n++) {
    x = (229 * x + 3) % 256;
    s->table[n] = x;
  }
}

/* The stream positioned `offset` bytes after its start. */
static void stream_at(const struct schedule* s, uint64_t offset, struct stream* st) {
  int n;
  st->s = s;
  for (n = 0; n < 3; n++)
    st->p[n] = (int)(((uint64_t)(s->start[n] - 1) + offset) % (uint64_t)periods[n]) + 1;
}

static int next_key_byte(struct stream* st) {
  const int* t = st->s->table;
  int k = t[st->p[0]] ^ t[st->p[1]] ^ t[st->p[2]];
  int n;
  for (n = 0; n < 3; n++)
    if (++st->p[n] > periods[n])
      st->p[n] = 1;
  return k;
}

#endif
