#pragma once

namespace vesk2 {

// Keeps the BLAS library that the decompositions call to the thread that
// calls it, through the library's own call, looked up at run time: both
// programs run threads of their own. A library without such a call is left
// as it is.
//
// OpenBLAS starts a pool of threads as it is loaded, before main: each
// worker claims a large buffer at once and under an address-space limit
// retries the claim for ever, so that the program never exits, or the pool
// fails to start and OpenBLAS ends the program. Its own call cannot stop a
// pool that has started; only the environment it starts in can. So a
// program that links this sets OPENBLAS_NUM_THREADS=1 before any library
// starts, whatever the environment says, and this call, first in main,
// gives the environment back its other variables.
void use_one_blas_thread();

}  // namespace vesk2
