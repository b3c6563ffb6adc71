/* Writes the cipher's known answers from the second statement of the cipher in cipher.h.
 *
 *   gen_vectors schedules        > schedules.txt   keyword table: codes, start pointers, seed,
 *                                                  random table, first KiB of the keystream
 *   gen_vectors display KEYWORD  > display_KEYWORD.txt   the 25 screen rows at the end of the
 *                                                  keyword dialog with the D choice
 *
 * The files are checked in; the ctest case vectors.up_to_date runs this again and compares. */
#include <stdio.h>
#include <string.h>

#include "cipher.h"

/* Edge cases of the pair reading and of the pointers' ranges: lower and upper case, pairs that
 * stop at a non-digit, codes that wrap or reach the top of a period, seed 0, characters past
 * the eighth. */
static const char* const keywords[] = {
    "0123abcd", "0123ABCD", "00000000",      "FFFFFFFF", "EEF0FA11",
    "EFF1FB00", "1G2 z3-Q", "A1B2C3D4extra", "7f80017e", "d00dfeed",
};

enum { kKeystreamBytes = 1024, kPerLine = 32 };

static void print_schedule(const char* keyword) {
  struct schedule s;
  struct stream st;
  int n, line;
  make_schedule(keyword, &s);
  printf("keyword \"%s\"\n", keyword);
  printf("codes %d %d %d %d\n", s.code[0], s.code[1], s.code[2], s.code[3]);
  printf("loop_pointers %d %d %d\n", s.start[0], s.start[1], s.start[2]);
  printf("seed %d\n", s.seed);
  for (n = 1; n <= 256; n++)
    printf("%s%d%s", n % 16 == 1 ? "table " : " ", s.table[n], n % 16 == 0 ? "\n" : "");
  /* Each line placed at its own offset, as the oracle places a stretch of a file. */
  for (line = 0; line < kKeystreamBytes / kPerLine; line++) {
    stream_at(&s, (uint64_t)line * kPerLine, &st);
    printf("keystream %4d ", line * kPerLine);
    for (n = 0; n < kPerLine; n++)
      printf("%02x", next_key_byte(&st));
    printf("\n");
  }
  printf("\n");
}

/* ---- the dialog's text, row by row ---- */

enum { kWidth = 80, kRows = 25, kMaxRows = 40 };
static char rows[kMaxRows][kWidth + 1];
static int row_count;

static void add_row(const char* text) {
  snprintf(rows[row_count++], kWidth + 1, "%s", text);
}

static void add_rowf(const char* format, int a, int b, int c, int d) {
  char text[kWidth + 1];
  snprintf(text, sizeof text, format, a, b, c, d);
  add_row(text);
}

static void build_display(const char* keyword) {
  struct schedule s;
  char text[kWidth + 1];
  int n, used = 0;
  make_schedule(keyword, &s);
  add_row("");
  add_row("                              SELECT KEYWORD");
  add_row("");
  add_row("                Press Enter for NO visible display of Keyword OR");
  add_row("                Press K for a visible display of Keyword only OR");
  add_row("                Press D for display of pointers and random numbers D");
  add_row("");
  add_row("                         Old Keyword is    "); /* none before the first keyword */
  add_row("");
  snprintf(text, sizeof text, "                Enter new 8 character (hex) Keyword %s", keyword);
  add_row(text);
  add_row("");
  add_row("                           1st    2nd    3rd    4th");
  snprintf(text, sizeof text, "           Keyword Codes  &H%.2s   &H%.2s   &H%.2s   &H%.2s",
           keyword, keyword + 2, keyword + 4, keyword + 6);
  add_row(text);
  add_rowf("           Hex - Dec       %3d    %3d    %3d    %3d", s.code[0], s.code[1], s.code[2],
           s.code[3]);
  add_rowf("           Loop Pointers   %3d    %3d    %3d", s.start[0], s.start[1], s.start[2], 0);
  add_rowf("           Random Seed                          %3d", s.seed, 0, 0, 0);
  add_row("");
  add_rowf("                         Random number array for seed  %d ", s.seed, 0, 0, 0);
  /* 20 entries of 4 columns fill a row; the last row holds 16. */
  for (n = 1; n <= 256; n++) {
    used += snprintf(text + used, sizeof text - (size_t)used, "%3d ", s.table[n]);
    if (n % 20 == 0 || n == 256) {
      add_row(text);
      used = 0;
    }
  }
  add_row("");
  add_row("                         Press any key to continue _");
}

/* What the screen holds: the last 25 rows, the earlier ones scrolled away; blanks at the end of
 * a row are left out. */
static void print_screen(void) {
  int r;
  for (r = row_count > kRows ? row_count - kRows : 0; r < row_count; r++) {
    size_t len = strlen(rows[r]);
    while (len > 0 && rows[r][len - 1] == ' ')
      len--;
    printf("%.*s\n", (int)len, rows[r]);
  }
}

int main(int argc, char** argv) {
  size_t i;
  if (argc == 2 && strcmp(argv[1], "schedules") == 0) {
    printf("# Known answers of the cipher, one block per keyword. Written by gen_vectors.\n\n");
    for (i = 0; i < sizeof keywords / sizeof keywords[0]; i++)
      print_schedule(keywords[i]);
    return 0;
  }
  if (argc == 3 && strcmp(argv[1], "display") == 0 && strlen(argv[2]) >= 8) {
    build_display(argv[2]);
    print_screen();
    return 0;
  }
  fprintf(stderr, "usage: gen_vectors schedules | gen_vectors display KEYWORD\n");
  return 2;
}
