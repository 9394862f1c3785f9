#pragma once
// Everything of our OpenFX C interface in one include.

#include "ofx/api/ofx_colour.h"
#include "ofx/api/ofx_core.h"
#include "ofx/api/ofx_image_effect.h"
#include "ofx/api/ofx_memory.h"
#include "ofx/api/ofx_message.h"
#include "ofx/api/ofx_multithread.h"
#include "ofx/api/ofx_param.h"
#include "ofx/api/ofx_property.h"
#include "ofx/api/torvane_passes.h"
