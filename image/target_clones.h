#pragma once
// KP_CLONES("avx2", "default") marks a hot loop for builds chosen at load time.
// ThreadSanitizer builds get the default one only: the chooser runs while the
// program is relocated, before the sanitizer's runtime is up, and its
// instrumented code crashes there.
#if defined(__SANITIZE_THREAD__)
#define KP_THREAD_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)  // how clang says so
#define KP_THREAD_SANITIZER_BUILD 1
#endif
#endif
#if defined(KP_THREAD_SANITIZER_BUILD)
#define KP_CLONES(...)
#else
#define KP_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#endif
