#pragma once

namespace base {

// The PDF library takes many failures while reading a file for damage and carries on
// without the part it could not read, also when the failure was an allocation: a run
// that ran out of memory could then write a result that lacks pages. The program's
// allocation function notes every failure here, and the steps that produce a result ask
// before they hand it on, so such a run fails with "out of memory" instead.

/// Notes that an allocation failed. Safe on any thread, allocates nothing.
void NoteOutOfMemory() noexcept;

/// Whether an allocation of the program has failed since it started.
bool OutOfMemory() noexcept;

}  // namespace base
