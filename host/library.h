#pragma once
// What a program may use of the host library, and all it includes of it:
// a Host made from its options, the bundles it loads and their plug-ins, an
// Instance on a project driven through its clips, parameters and renders,
// the images and colour conversion a render takes and gives, the CPUs a
// sequence's frames share, and the one error type all of these throw.
// host/README.md says what each offers.

#include "host/colour.h"
#include "host/host.h"
#include "host/host_error.h"
#include "host/host_options.h"
#include "host/image_buffer.h"
#include "host/instance.h"
#include "host/plugin.h"
#include "host/project.h"
#include "host/render_options.h"
#include "host/spare_cpus.h"
#include "ofx/api/torvane_passes.h"
