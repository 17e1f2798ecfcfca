// Export macros of the project's two shared libraries.
//
// The libraries are built with hidden visibility: only declarations marked
// with one of these macros are part of a library's interface. ZelPlatform
// (the framework layer) marks its public classes and functions with
// ZEL_PLATFORM_API, ZelVisVRML (parser, import, export and the other
// writers) with ZEL_VRML_API. Everything else stays internal to its library.
#pragma once

//
// ZEL_VRML_LOCAL keeps one member of an exported class out of the interface
// (the import's traversal, class tables, reader helpers): hosts never call
// it, and calls to it inside the library are direct.
#if defined(__GNUC__) || defined(__clang__)
#define ZEL_PLATFORM_API __attribute__((visibility("default")))
#define ZEL_VRML_API __attribute__((visibility("default")))
#define ZEL_VRML_LOCAL __attribute__((visibility("hidden")))
#else
#define ZEL_PLATFORM_API
#define ZEL_VRML_API
#define ZEL_VRML_LOCAL
#endif
