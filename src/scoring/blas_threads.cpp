#include "vesk2/scoring/blas_threads.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vesk2 {
namespace {

char one_openblas_thread[] = "OPENBLAS_NUM_THREADS=1";
char* given_way = nullptr;  // the variable that made room for it

bool names(const char* variable, const char* name) {
  const std::size_t length = std::strlen(name);
  return std::strncmp(variable, name, length) == 0 && variable[length] == '=';
}

// The entry OPENBLAS_NUM_THREADS takes: its own, else the shell's `_`
// (the path of the program), else the first.
char** room_for_openblas_threads(char** envp) {
  char** underscore = nullptr;
  for (char** entry = envp; *entry != nullptr; ++entry) {
    if (names(*entry, "OPENBLAS_NUM_THREADS")) return entry;
    if (names(*entry, "_")) underscore = entry;
  }
  return underscore != nullptr ? underscore : *envp != nullptr ? envp : nullptr;
}

// Runs from the executable's .preinit_array, before any library starts and
// before the C library takes `envp` as the environment: the array cannot
// grow then, so one of its entries gives way until main.
void one_thread_for_openblas_pool(int, char**, char** envp) {
  char** const room = room_for_openblas_threads(envp);
  if (room == nullptr) return;
  if (!names(*room, "OPENBLAS_NUM_THREADS")) given_way = *room;
  *room = one_openblas_thread;
}

[[gnu::section(".preinit_array"),
  gnu::used]] void (*const kBeforeLibrariesStart)(int, char**, char**) = one_thread_for_openblas_pool;

template <typename Count>
void set_threads(const char* name) {
  if (auto* const call = reinterpret_cast<void (*)(Count)>(::dlsym(RTLD_DEFAULT, name))) call(1);
}

}  // namespace

// The BLAS that Debian offers as libblas.so.3: OpenBLAS, BLIS (which counts
// in 64 bits) and FlexiBLAS; the reference BLAS has no threads.
void use_one_blas_thread() {
  if (given_way != nullptr) ::putenv(given_way);
  given_way = nullptr;
  set_threads<int>("openblas_set_num_threads");
  set_threads<std::int64_t>("bli_thread_set_num_threads");
  set_threads<int>("flexiblas_set_num_threads");
}

}  // namespace vesk2
