// A parameter that reaches up to its effect.
#include "host/effect.h"
