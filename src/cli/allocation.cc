// The program's allocation function: the standard one, except that a failure is noted
// (base/out_of_memory.h) before std::bad_alloc is thrown, so that a failure the PDF
// library catches and reads as damage still fails the run.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "base/out_of_memory.h"

#ifdef SHEETSORT_JEMALLOC
// jemalloc's settings, read when it starts. It hands address space it no longer uses back
// to the system instead of keeping it for later: kept, it grew by ever larger steps, and a
// join of 200,000 listings of one page reached 1.3 GB of address space against 1.1 GB this
// way (glibc's allocator: 1.2 GB), for about 2% of the speed.
extern "C" const char* malloc_conf;
const char* malloc_conf = "retain:false";
#endif

namespace {

#ifdef __linux__
// Address space held back from the start for what a run does once its memory has run out:
// the failure unwinds through destructors that allocate a little, the PDF library's
// document among them, and an allocation that fails there, where nothing may throw, would
// end the program without its error line. The first failure hands the space back before
// it is reported. Reserved, never touched: it takes no memory, only room in the address
// space, which is what a limit on it (or a full one) leaves none of.
constexpr std::size_t kReserve = std::size_t{64} << 20;

std::atomic<void*> reserve = [] {
  void* p = ::mmap(nullptr, kReserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}();

void handBackReserve() noexcept {
  if (void* p = reserve.exchange(nullptr)) ::munmap(p, kReserve);
}
#else
void handBackReserve() noexcept {}
#endif

void* allocate(std::size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    if (void* p = std::malloc(size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      base::NoteOutOfMemory();
      handBackReserve();
      throw std::bad_alloc();
    }
    handler();
  }
}

void* allocateOrNull(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocateOrNull(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocateOrNull(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
