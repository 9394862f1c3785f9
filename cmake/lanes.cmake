# Lane sources: kernels written once with Highway and compiled, through its
# re-include mechanism (hwy/foreach_target.h), for each instruction set we
# dispatch to. The file itself is built for baseline x86-64; only the code
# between HWY_BEFORE_NAMESPACE and HWY_AFTER_NAMESPACE gets a target's
# instructions, so inline functions shared with the rest of the program stay
# baseline whichever copy the linker keeps.
#
# The targets: SSE4 ("sse4", two doubles), AVX2 ("avx2", four) and AVX3
# ("avx512", eight). Highway's two-lane baseline (EMU128) is off with g++
# before 12.3, which miscompiles it, so the file's last pass is Highway's
# one-lane HWY_SCALAR: compiled, never dispatched to (our scalar path is the
# scalar functions themselves). SSSE3 is left out: without SSE4's blends,
# 32-bit products and 64-bit compares its lanes were no faster than scalar
# code. FMA is left out of the AVX2 target so no instruction can fuse there,
# and AES and carry-less products (unused) so they are not required.
# Headers only: no Highway library is linked (the bundle links only the
# system runtime), so nothing here may call Highway's dynamic dispatch.
set(TORVANE_LANE_DEFINITIONS
    "HWY_DISABLED_TARGETS=(HWY_SSSE3|HWY_AVX3_DL)"
    HWY_DISABLE_BMI2_FMA HWY_DISABLE_PCLMUL_AES)

find_path(TORVANE_HWY_INCLUDE_DIR hwy/highway.h)
if(NOT TORVANE_HWY_INCLUDE_DIR)
  message(FATAL_ERROR "Highway's headers (hwy/highway.h) are missing: install libhwy-dev (scripts/setup.sh does)")
endif()

# torvane_lane_sources(<target> <source>...): adds lane sources to a layer.
function(torvane_lane_sources target)
  target_sources(${target} PRIVATE ${ARGN})
  target_include_directories(${target} SYSTEM PRIVATE ${TORVANE_HWY_INCLUDE_DIR})
  set_property(SOURCE ${ARGN} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS ${TORVANE_LANE_DEFINITIONS})
endfunction()
