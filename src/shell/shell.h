// What the shell offers main(): the command tail, the batch road with its parameter error
// report, the interactive program, and the reports of failures.
#pragma once

#include "shell/batch.h"
#include "shell/command_line.h"
#include "shell/device_switch.h"
#include "shell/program.h"
#include "shell/report.h"
