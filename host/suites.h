#pragma once
// The suites a host hands out through fetchSuite, each made in its own file
// on the objects it serves: property_suite.cpp, parameter_suite.cpp,
// image_effect_suite.cpp, thread_suite.cpp, memory_suite.cpp,
// message_suite.cpp. The limited forms are a host's that lacks some of the
// optional functions (host/host_options.h).

#include "host/host_options.h"
#include "ofx/api/ofx.h"

namespace torvane::host {

const OfxPropertySuiteV1* propertySuite();

const OfxParameterSuiteV1* parameterSuite();
// The parameter suite of a host that offers its key functions and edit
// groups as given.
OfxParameterSuiteV1 limitedParameterSuite(Offered keyFunctions, Offered editGroups);

const OfxImageEffectSuiteV1* imageEffectSuite();

const OfxMultiThreadSuiteV1* multiThreadSuite();
// The multithread suite with multiThread itself as `launch` offers it.
OfxMultiThreadSuiteV1 limitedMultiThreadSuite(Offered launch);

const OfxMemorySuiteV1* memorySuite();
const OfxMessageSuiteV2* messageSuite();

}  // namespace torvane::host
