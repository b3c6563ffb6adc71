// What the shell offers main(): the command line, the batch run and the interactive program.
#pragma once

#include "shell/command_line.h"
