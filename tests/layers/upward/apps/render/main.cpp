// A program past the library's public header.
#include "host/instance.h"
#include "host/library.h"
