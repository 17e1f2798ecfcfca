// Export macros of the project's two shared libraries.
//
// The libraries are built with hidden visibility: only declarations marked
// with one of these macros are part of a library's interface. ZelPlatform
// (the framework layer) marks its public classes and functions with
// ZEL_PLATFORM_API, ZelVisVRML (parser, import, export and the other
// writers) with ZEL_VRML_API. Everything else stays internal to its library.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define ZEL_PLATFORM_API __attribute__((visibility("default")))
#define ZEL_VRML_API __attribute__((visibility("default")))
#else
#define ZEL_PLATFORM_API
#define ZEL_VRML_API
#endif
