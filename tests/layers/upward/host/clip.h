// The library reaching into a program.
#include "apps/render/options.h"
