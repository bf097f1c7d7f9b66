// The viewer's messages, each ending with the '$' that DOS print stops at.
#pragma once

extern const char USAGE_TEXT[];
extern const char VERSION_TEXT[];
extern const char NO_ADAPTER_TEXT[];
extern const char INAPPROPRIATE_TEXT[];
