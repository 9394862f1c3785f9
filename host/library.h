#pragma once
// What a program may use of the host library, and all it needs to include:
// a Host with its options, the bundles it loads and their plug-ins, an
// Instance driven through its clips, parameters and renders, the images and
// colour conversion a render takes and gives, and the errors all of these
// throw. host/README.md says what each offers.

#include "host/colour.h"
#include "host/host.h"
#include "host/host_error.h"
#include "host/image_buffer.h"
#include "host/instance.h"
#include "host/plugin.h"
#include "host/spare_cpus.h"
#include "ofx/api/torvane_passes.h"
