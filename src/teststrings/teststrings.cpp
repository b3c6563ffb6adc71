#include "teststrings/teststrings.h"
