// What the files folder offers: the file job (interactive and batch) and the timer.
#pragma once
