// What the test-strings folder offers: the screen that enciphers and deciphers test records.
#pragma once
