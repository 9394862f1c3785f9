#pragma once

#include "ofx/api/ofx.h"

namespace torvane {

// Module state: written only by setHost and the load action, read by every
// action and by the render threads.
extern OfxHost* host;
extern const OfxPropertySuiteV1* props;
extern const OfxImageEffectSuiteV1* effects;
extern const OfxParameterSuiteV1* params;
extern const OfxMultiThreadSuiteV1* threading;  // null when the host has none
extern const OfxMessageSuiteV2* messaging;      // null when the host has no persistent messages
extern bool temporal;                           // the host supports temporal clip access

}  // namespace torvane
