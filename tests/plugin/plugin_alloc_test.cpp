// SPDX-License-Identifier: GPL-3.0-or-later
// The plugin's run() on the audio thread never allocates, frees, locks, waits or opens a file.
// This executable replaces the allocator (and the few lock, wait and file calls a plugin could
// reach) with counting versions that forward to glibc, and wraps the loaded plugin's run() so
// that only what happens inside it is counted: the host's own bookkeeping around a cycle and
// its worker (which may allocate) are not. The host's schedule_work, which a real host makes
// real-time safe, is left out of the count too; its map() is not, as the plugin must not call
// it from run().
//
// The sanitizers bring allocators of their own, which cannot be replaced: there the test skips.

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELK_ALLOC_HOOKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELK_ALLOC_HOOKS 0
#endif
#endif
#ifndef VELK_ALLOC_HOOKS
#define VELK_ALLOC_HOOKS 1
#endif

#include <dlfcn.h>
#include <fcntl.h>
#include <lilv/lilv.h>
#include <lv2/worker/worker.h>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "files/CompositionFile.h"
#include "tests/plugin/BusySong.h"
#include "tests/plugin/LilvHost.h"

namespace {

constexpr bool kHooks = VELK_ALLOC_HOOKS;

// What the plugin did inside run(), on the thread that runs it.
struct Counts {
  long allocations = 0, frees = 0, locks = 0, waits = 0, opens = 0, maps = 0, runs = 0;
};
thread_local bool counting = false;
thread_local Counts counts;

}  // namespace

#if VELK_ALLOC_HOOKS
namespace {
void Count(long Counts::*which) {
  if (counting) ++(counts.*which);
}

// Stops counting for a call into the host that a real host makes real-time safe.
struct Pause {
  bool was = counting;
  Pause() { counting = false; }
  ~Pause() { counting = was; }
};
}  // namespace

// --- The allocator, forwarding to glibc's -------------------------------------------------
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t size) {
  Count(&Counts::allocations);
  return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
  Count(&Counts::allocations);
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
  Count(&Counts::allocations);
  return __libc_realloc(p, size);
}
void free(void* p) {
  if (p) Count(&Counts::frees);
  __libc_free(p);
}
void* memalign(size_t alignment, size_t size) {
  Count(&Counts::allocations);
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  Count(&Counts::allocations);
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  Count(&Counts::allocations);
  if (alignment < sizeof(void*) || (alignment & (alignment - 1))) return EINVAL;
  void* p = __libc_memalign(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
}  // extern "C"

void* operator new(size_t size) {
  if (void* p = malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return malloc(size ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return malloc(size ? size : 1);
}
void* operator new(size_t size, std::align_val_t a) {
  const auto alignment = static_cast<size_t>(a);
  if (void* p = aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t a) { return operator new(size, a); }
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  const auto alignment = static_cast<size_t>(a);
  return aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t& t) noexcept {
  return operator new(size, a, t);
}
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete(void* p, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { free(p); }

// --- Locks, waits and files, forwarding to the next definition ------------------------------
namespace {
// Looked up at the first call, whenever that comes (a library's start-up may lock before this
// file's statics are made); dlsym allocates through the functions above, which is harmless.
template <typename F>
F Next(F& slot, const char* name) {
  if (!slot) slot = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
  return slot;
}
int (*realMutexLock)(pthread_mutex_t*);
int (*realCondWait)(pthread_cond_t*, pthread_mutex_t*);
int (*realSemWait)(sem_t*);
int (*realOpen)(const char*, int, ...);
int (*realOpen64)(const char*, int, ...);
int (*realOpenat)(int, const char*, int, ...);
int (*realOpenat64)(int, const char*, int, ...);
FILE* (*realFopen)(const char*, const char*);
FILE* (*realFopen64)(const char*, const char*);
LilvInstance* (*realInstantiate)(const LilvPlugin*, double, const LV2_Feature* const*);

// open's mode is there only when a file may be made.
mode_t ModeOf(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}
}  // namespace

extern "C" {
int pthread_mutex_lock(pthread_mutex_t* m) {
  Count(&Counts::locks);
  return Next(realMutexLock, "pthread_mutex_lock")(m);
}
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
  Count(&Counts::waits);
  return Next(realCondWait, "pthread_cond_wait")(c, m);
}
int sem_wait(sem_t* s) {
  Count(&Counts::waits);
  return Next(realSemWait, "sem_wait")(s);
}
int open(const char* path, int flags, ...) {
  Count(&Counts::opens);
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return Next(realOpen, "open")(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  Count(&Counts::opens);
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return Next(realOpen64, "open64")(path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...) {
  Count(&Counts::opens);
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return Next(realOpenat, "openat")(dir, path, flags, mode);
}
int openat64(int dir, const char* path, int flags, ...) {
  Count(&Counts::opens);
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return Next(realOpenat64, "openat64")(dir, path, flags, mode);
}
FILE* fopen(const char* path, const char* mode) {
  Count(&Counts::opens);
  return Next(realFopen, "fopen")(path, mode);
}
FILE* fopen64(const char* path, const char* mode) {
  Count(&Counts::opens);
  return Next(realFopen64, "fopen64")(path, mode);
}
}  // extern "C"

// --- The plugin's run(), counted ------------------------------------------------------------
namespace {
const LV2_Descriptor* pluginDescriptor = nullptr;
LV2_Descriptor countedDescriptor{};

void CountedRun(LV2_Handle handle, uint32_t frames) {
  counting = true;
  ++counts.runs;
  pluginDescriptor->run(handle, frames);
  counting = false;
}

// The host's map() and schedule_work() as the plugin sees them: calls to map are counted (the
// URID extension does not promise it is real-time safe), schedule_work is the host's concern.
struct Wrapped {
  LV2_URID_Map map{};
  LV2_Worker_Schedule schedule{};
  LV2_Feature mapFeature{}, scheduleFeature{};
  std::vector<const LV2_Feature*> features;
};
std::vector<Wrapped*> wrapped;  // each instance's, freed at exit

LV2_URID CountedMap(LV2_URID_Map_Handle handle, const char* uri) {
  Count(&Counts::maps);
  const auto* host = static_cast<const LV2_URID_Map*>(handle);
  return host->map(host->handle, uri);
}

LV2_Worker_Status UncountedSchedule(LV2_Worker_Schedule_Handle handle, uint32_t size,
                                    const void* data) {
  const Pause pause;
  const auto* host = static_cast<const LV2_Worker_Schedule*>(handle);
  return host->schedule_work(host->handle, size, data);
}

struct FreeWrapped {
  ~FreeWrapped() {
    for (Wrapped* w : wrapped) delete w;
  }
} freeWrapped;
}  // namespace

// The host's call to make an instance: the plugin gets the wrapped features, and the instance
// the descriptor whose run() counts.
extern "C" LilvInstance* lilv_plugin_instantiate(const LilvPlugin* plugin, double rate,
                                                 const LV2_Feature* const* features) {
  auto* w = new Wrapped;
  wrapped.push_back(w);
  for (int i = 0; features && features[i]; ++i) {
    const LV2_Feature* f = features[i];
    if (!std::strcmp(f->URI, LV2_URID__map)) {
      w->map = {f->data, &CountedMap};
      w->mapFeature = {LV2_URID__map, &w->map};
      f = &w->mapFeature;
    } else if (!std::strcmp(f->URI, LV2_WORKER__schedule)) {
      w->schedule = {f->data, &UncountedSchedule};
      w->scheduleFeature = {LV2_WORKER__schedule, &w->schedule};
      f = &w->scheduleFeature;
    }
    w->features.push_back(f);
  }
  w->features.push_back(nullptr);
  LilvInstance* instance = Next(realInstantiate, "lilv_plugin_instantiate")(plugin, rate, w->features.data());
  if (instance) {
    pluginDescriptor = instance->lv2_descriptor;
    countedDescriptor = *pluginDescriptor;
    countedDescriptor.run = &CountedRun;
    instance->lv2_descriptor = &countedDescriptor;
  }
  return instance;
}
#endif  // VELK_ALLOC_HOOKS

namespace velk {
namespace {

// Proves the hooks are in place in this build: what they must see, they see.
TEST(PluginRealTime, HooksSeeWhatTheyCount) {
  if (!kHooks) GTEST_SKIP() << "a sanitizer's allocator cannot be replaced";
  counts = {};
  counting = true;
  void* volatile p = std::malloc(24);
  std::free(p);
  int* volatile q = new int(3);
  delete q;
  FILE* f = std::fopen("/dev/null", "r");
  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  pthread_mutex_lock(&m);
  counting = false;
  pthread_mutex_unlock(&m);
  if (f) std::fclose(f);
  EXPECT_GE(counts.allocations, 2);  // and fopen's FILE
  EXPECT_EQ(counts.frees, 2);
  EXPECT_EQ(counts.opens, 1);
  EXPECT_EQ(counts.locks, 1);
}

// A busy song, written as the files layer writes it.
std::string WriteBusySong(const std::filesystem::path& folder, const char* name, int shift) {
  const Composition c = BusySong(shift);
  const std::string path = (folder / name).string();
  EXPECT_TRUE(SaveCompositionFile(path, c).ok);
  return path;
}

int NoteOns(const std::vector<HostEvent>& events, size_t from = 0) {
  int n = 0;
  for (size_t i = from; i < events.size(); ++i)
    if ((events[i].bytes[0] & 0xF0) == 0x90 && events[i].bytes[2] > 0) ++n;
  return n;
}

// A session's worth of what a host does to the plugin, at 64-frame cycles and 48 kHz; every
// run() counted, its work done after it as a host's worker thread would.
TEST(PluginRealTime, RunNeverAllocatesLocksWaitsOrOpensAFile) {
  if (!kHooks) GTEST_SKIP() << "a sanitizer's allocator cannot be replaced";
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("velk-plugin-alloc-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string first = WriteBusySong(folder, "first.vel", 0);
  const std::string second = WriteBusySong(folder, "second.vel", 1);

  LilvHost host(VELK_LV2_DIR, 48000, 5);
  ASSERT_TRUE(host.ready());
  host.events().reserve(1 << 16);
  counts = {};
  long runs = 0;
  const auto play = [&](double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 48000 / 64); ++i) {
      host.Run(64);
      ++runs;
      host.DoWork();
    }
  };

  host.SetFile(first);
  host.SetTransport(false, 400);
  play(0.1);
  host.SetTransport(true, 400);
  play(3);
  const size_t atTempoChange = host.events().size();
  host.SetTransport(true, 250);  // the host's tempo
  play(1);
  host.SetControl("follow_host", 0);  // the plugin's own tempo
  host.SetControl("tempo", 400);
  play(1);
  host.SetControl("follow_host", 1);
  // The controls a host's generic UI shows, where the plugin has them.
  host.SetControl("volume", 40);
  host.SetControl("play_mode", 1);
  play(0.5);
  host.SetControl("volume", 100);
  host.SetControl("play_mode", 0);
  // Chords played in, held a while, let go.
  for (int round = 0; round < 4; ++round) {
    for (uint8_t pitch : {60, 64, 67, 71}) host.PlayMidi({0x9F, pitch, 90}, 10);
    play(0.3);
    for (uint8_t pitch : {60, 64, 67, 71}) host.PlayMidi({0x8F, pitch, 0}, 20);
    play(0.2);
  }
  const size_t atStop = host.events().size();
  host.SetTransport(false, 400);
  play(0.5);
  host.SetTransport(true, 400);
  play(1);
  host.Locate(48000);  // a relocation: from the beginning again
  play(1);
  host.SetFile(second);  // chosen while rolling
  play(2);
  const std::string saved = host.SaveState();
  ASSERT_FALSE(saved.empty());
  ASSERT_TRUE(host.RestoreState(saved));
  play(1);
  host.SetTransport(false, 400);
  play(0.2);

  // The whole course ran through the counted run(), and it played music all along.
  EXPECT_EQ(counts.runs, runs);
  EXPECT_GT(NoteOns(host.events()), 1000);
  EXPECT_GT(NoteOns(host.events(), atTempoChange), 500);
  EXPECT_GT(NoteOns(host.events(), atStop), 200);

  EXPECT_EQ(counts.allocations, 0);
  EXPECT_EQ(counts.frees, 0);
  EXPECT_EQ(counts.locks, 0);
  EXPECT_EQ(counts.waits, 0);
  EXPECT_EQ(counts.opens, 0);
  EXPECT_EQ(counts.maps, 0) << "the host's map() called from run()";
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace velk
