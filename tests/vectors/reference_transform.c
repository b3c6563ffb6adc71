/* The reliability scripts' oracle: transforms standard input as the stretch of a file's stream
 * that starts at byte OFFSET and writes it to standard output.
 *
 *   reference_transform KEYWORD OFFSET <in >out
 *
 * The stream is the one a file job runs: started at byte 0 and carried on across all blocks.
 * The pointers are placed where OFFSET bytes leave them, so a stretch far into a file of several
 * GiB is checked without running the whole stream. It shares no code with the program. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cipher.h"

int main(int argc, char** argv) {
  static unsigned char buf[1 << 16];
  struct schedule s;
  struct stream st;
  size_t n, i;
  if (argc != 3) {
    fprintf(stderr, "usage: reference_transform KEYWORD OFFSET <in >out\n");
    return 2;
  }
  if (strlen(argv[1]) < 8) {
    fprintf(stderr, "reference_transform: the keyword needs 8 characters\n");
    return 2;
  }
  make_schedule(argv[1], &s);
  stream_at(&s, strtoull(argv[2], NULL, 10), &st);
  while ((n = fread(buf, 1, sizeof buf, stdin)) > 0) {
    for (i = 0; i < n; i++)
      buf[i] = (unsigned char)(buf[i] ^ next_key_byte(&st));
    if (fwrite(buf, 1, n, stdout) != n)
      return 1;
  }
  return ferror(stdin) ? 1 : 0;
}
