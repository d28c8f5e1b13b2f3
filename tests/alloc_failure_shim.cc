// Loaded into the program under test with LD_PRELOAD: makes one allocation fail. The Nth
// call of malloc from the start of main() (N from FAIL_ALLOCATION_NUMBER, counted over all
// threads) returns null, as when memory has run out; the program's operator new then
// throws std::bad_alloc. Every other call is served by the allocator the program links
// (jemalloc on Linux, else the C library's), which also frees what it served. Without the
// variable nothing fails. The calls of the libraries' static initialisers are not counted: no
// program can answer a failure there.

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

extern "C" void* __libc_malloc(std::size_t size);

namespace {

std::atomic<bool> armed{false};
std::atomic<long> calls{0};

long failingCall() {
  static const long n = [] {
    const char* v = std::getenv("FAIL_ALLOCATION_NUMBER");
    return v != nullptr ? std::atol(v) : 0L;
  }();
  return n;
}

using MainFunction = int (*)(int, char**, char**);
MainFunction programMain = nullptr;

int armedMain(int argc, char** argv, char** env) {
  failingCall();
  armed.store(true);
  return programMain(argc, argv, env);
}

using MallocFunction = void* (*)(std::size_t);
std::atomic<MallocFunction> nextMalloc{nullptr};
std::atomic<bool> finding{false};

// The malloc the program would call without this shim, found at the first call (before
// main(), on the one thread there is then).
void* allocateAsTheProgramWould(std::size_t size) {
  MallocFunction next = nextMalloc.load();
  if (next == nullptr) {
    // dlsym does not allocate when it finds a symbol; should it ever, its own needs are
    // served by the C library.
    if (finding.exchange(true)) return __libc_malloc(size);
    next = reinterpret_cast<MallocFunction>(::dlsym(RTLD_NEXT, "malloc"));
    if (next == nullptr) next = __libc_malloc;
    nextMalloc.store(next);
  }
  return next(size);
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  if (armed.load()) {
    const long n = failingCall();
    if (n > 0 && calls.fetch_add(1) + 1 == n) return nullptr;
  }
  return allocateAsTheProgramWould(size);
}

// The C library starts main() through this function: taking its place lets the counting
// begin with main().
extern "C" int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(),
                                 void (*fini)(), void (*rtldFini)(), void* stackEnd) {
  using Start = int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(), void*);
  auto start = reinterpret_cast<Start>(::dlsym(RTLD_NEXT, "__libc_start_main"));
  programMain = main;
  return start(armedMain, argc, argv, init, fini, rtldFini, stackEnd);
}
