#pragma once

// For filters that watch every object of the process: the web engine's own widgets keep their
// type information hidden in its library, and UBSan's vptr check takes such a live widget for a
// broken object. A function marked so calls only QObject's and QWidget's own members on what it
// watches, after Qt has told it the object's kind.
#if defined(__GNUC__) || defined(__clang__)
#define YSJ_NO_VPTR_CHECK __attribute__((no_sanitize("vptr")))
#else
#define YSJ_NO_VPTR_CHECK
#endif
