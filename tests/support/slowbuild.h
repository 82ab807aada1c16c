#pragma once

// A sanitizer build runs every line several times slower, and more so on a busy machine. A test's
// bound on a wait for another process to get somewhere is only there to end a run that is stuck:
// in such a build it is stretched by this factor, so that a slow but sound run never meets it.
namespace ZubTest {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool SanitizerBuild = true;
#else
constexpr bool SanitizerBuild = false;
#endif
#else
constexpr bool SanitizerBuild = false;
#endif

constexpr int SlowBuildFactor = SanitizerBuild ? 4 : 1;

// How long the real program is given to end once its main window has closed: its own bounded
// waits for its threads (five seconds for all of them, up to ten for the chart's worker) and then
// the work of ending a process with a whole window behind it. Only a stuck end meets it.
constexpr int ProgramEndMs = 30000 * SlowBuildFactor;

} // namespace ZubTest
