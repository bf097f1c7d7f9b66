# libimagequant compiled from Debian's source package, by picexe's build and
# by the web page's alike, so that both choose the very same palette from the
# same pixels. The system's shared library cannot do that: it runs its colour
# distances through SSE, which adds the three channels in another order than
# the plain C code, and it spreads its k-means passes over OpenMP threads,
# whose partial sums depend on how many threads the machine has. Both are
# left out here, and floating-point expressions are never contracted into
# fused multiply-adds, whatever the processor offers. Its sorts go through
# a stable sort of ours (tools/lib/imagequant_sort.c): C libraries order
# equal entries differently.
#   imagequant_from_source(TARGET SOURCE_DIR)
# adds the static library TARGET from the unpacked source in SOURCE_DIR.
#   PICSTUB_EXACT_FLOAT_OPTIONS
# are the compile options that keep floating point the same in both builds,
# for the picture code that works in floating point too.
set(PICSTUB_EXACT_FLOAT_OPTIONS -ffp-contract=off)

function(imagequant_from_source target source)
  if(NOT EXISTS "${source}/libimagequant.c")
    message(FATAL_ERROR "${source} holds no libimagequant source")
  endif()
  add_library(${target} STATIC
    ${source}/pam.c ${source}/mediancut.c ${source}/blur.c ${source}/mempool.c
    ${source}/kmeans.c ${source}/nearest.c ${source}/libimagequant.c
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tools/lib/imagequant_sort.c)
  target_include_directories(${target} PUBLIC ${source})
  # Its own build's options (its configure script), without SSE and OpenMP.
  target_compile_options(${target} PRIVATE -std=c99 -O3 -fno-math-errno -funroll-loops
    ${PICSTUB_EXACT_FLOAT_OPTIONS} -w)
  target_compile_definitions(${target} PRIVATE NDEBUG USE_SSE=0 qsort=picstub_imagequant_sort)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()
