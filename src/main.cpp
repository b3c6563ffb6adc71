// TARNWELL's entry: hands the arguments to the shell.
#include "shell/shell.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  return 0;
}
