// Texture groups, the texture-load manager's page and group requests over real files (read
// and decoded on job-manager workers in the threaded suite), the texture built-ins and
// image load requests with their events. Graphics run on the null device.
#include "graphics/Graphics.h"
#include "graphics/GraphicsBuiltins.h"
#include "graphics/GraphicsLog.h"
#include "graphics/display/Display.h"
#include "graphics/image/ImageEncodersTestSupport.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "library/AsyncRequests.h"
#include "library/LibraryTestSupport.h"
#include "library/MiscBuiltins.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "library/file/LoadSave.h"
#include "runtime/JobManager.h"
#include "runtime/memory/MemoryManager.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace TextureLoadManager_test {

namespace {

// Log text of the running test. It is global because the sink lambda captures nothing, and SetUp
// clears it so that one test's messages cannot satisfy another's search.
std::string g_log;

Bytes PNGOf(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  PNGTestImage image;
  image.width = w;
  image.height = h;
  image.colourType = 6;  // RGBA
  for (int i = 0; i < w * h; ++i) image.rows.insert(image.rows.end(), {r, g, b, 255});
  return EncodePNG(image);
}

// Gives each test its own game directory, a null graphics device and an initialised manager. The
// helpers make the two things a load needs, a file under the game directory and a table entry
// without data, and TearDown undoes the process-wide settings.
class TextureLoadTest : public libtest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    // The static runs the registration once per process, however many tests use the fixture.
    static const bool registered = [] {
      Builtins_Register_Texture();
      return true;
    }();
    (void)registered;
    g_log.clear();
    Graphics_SetLogSink([](const char* t) { g_log += t; });
    // Process id plus test name keeps the directories of test processes running side by side
    // apart.
    root_ = std::filesystem::temp_directory_path() /
            ("kf_texload_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "game" / "pages");
    std::filesystem::create_directories(root_ / "save");
    ::setenv("KILNFORGE_SAVE_DIR", (root_ / "save").c_str(), 1);
    LoadSave_SetGameDirectory((root_ / "game").c_str());
    LoadSave_SetGame("texload", false, false);
    SavePrePend_Reset();
    Display_SetDeviceChoice(DisplayDeviceChoice::kNull);
    ASSERT_TRUE(Graphics_Init(nullptr, 64, 48, 0));
    TextureLoadManager::Init();
  }
  void TearDown() override {
    // Texture entries go first, while the graphics device they belong to still exists.
    Texture_FreeEverything();
    Texture_SetDebugLevel(0);
    Graphics_Shutdown();
    Display_SetDeviceChoice(DisplayDeviceChoice::kOpenGL);
    Graphics_SetLogSink(nullptr);
    Async_FreeAll();
    // A test's event handler writes through g_events into a vector on that test's stack, so it is
    // unhooked before the next test starts.
    Async_SetEventFire(nullptr);
    DsAll_Destroy();
    ::unsetenv("KILNFORGE_SAVE_DIR");
    SavePrePend_Reset();
    std::filesystem::remove_all(root_);
    BuiltinTest::TearDown();
  }

  void Write(const std::string& name, const Bytes& bytes) {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a load opens it.
    std::ofstream(root_ / "game" / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                  static_cast<std::streamsize>(bytes.size()));
  }
  // An external page of a group: its page number and slot as the TXTR loader sets them.
  static int ExternalPage(int pageNumber, int slot) {
    // Null data of size 0 gives an entry that has to be loaded from a file. In a group the file
    // name takes the slot, without a group the page number: page number 1 in slot 0 of group new
    // reads new_0.png, while page number 5 in no group reads texture_5.zqtex.
    const int index = Texture_AddFromPageData(nullptr, 0, 0);
    TextureEntry* e = Texture_GetEntry(index);
    e->pageNumber = pageNumber;
    e->groupSlot = slot;
    return index;
  }
  // Adds a group and returns its index, the last one in the table. The pages are texture indices
  // already, so no remapping is needed, but TextureGroup_AssignPages has to run after the group is
  // added or its pages would not know their group.
  static int Group(const char* name, int loadType, std::vector<int32_t> pages, const char* dir = "") {
    TextureGroup g;
    g.name = name;
    g.directory = dir;
    g.extension = ".png";
    g.loadType = loadType;
    g.pages = std::move(pages);
    g.sprites = {4, 7};
    TextureGroup_Add(g);
    TextureGroup_AssignPages();
    return TextureGroup_Count() - 1;
  }
  RValue Str(const char* s) { return valuetest::Text(s); }

  std::filesystem::path root_;
};

TEST_F(TextureLoadTest, SynchronousLoadsReadPagesByTheirFileNames) {
  Write("tg_0.png", PNGOf(4, 2, 255, 0, 0));
  Write("pages/td_1.png", PNGOf(2, 2, 0, 255, 0));
  Write("texture_5.zqtex", EncodeQOIF(3, 3, Bytes(36, 200)));
  const int a = ExternalPage(0, 0), b = ExternalPage(1, 1), loose = ExternalPage(5, 0);
  const int tg = Group("tg", 2, {a});
  Group("td", 2, {b}, "pages");
  // The fourth argument asks for a synchronous load, so reading, decoding and creating the texture
  // all happen inside the call and no Update is needed.
  EXPECT_TRUE(Texture_EnsureLoaded(a, false, false, true, true));
  EXPECT_TRUE(Texture_EnsureLoaded(b, false, false, true, true));
  EXPECT_TRUE(Texture_EnsureLoaded(loose, false, false, true, true));
  EXPECT_EQ(Texture_GetEntry(a)->width, 4);
  EXPECT_EQ(Texture_GetEntry(a)->height, 2);
  // One texel of a page 4 wide: 1 / 4 = 0.25.
  EXPECT_FLOAT_EQ(Texture_GetEntry(a)->texelWidth, 0.25f);
  EXPECT_EQ(Texture_GetEntry(b)->width, 2);
  EXPECT_EQ(Texture_GetEntry(loose)->width, 3);
  EXPECT_NE(g_log.find("Loaded texture - tg_0.png - "), std::string::npos);
  EXPECT_NE(g_log.find("Loaded texture - pages/td_1.png - "), std::string::npos);
  EXPECT_EQ(TextureGroup_GetStatus(tg), 3);  // fetched: the request asked for video memory too
  EXPECT_EQ(TextureLoadManager::PageRequestCount(), 0);
}

TEST_F(TextureLoadTest, AMissingPageFailsItsGroupWithoutHanging) {
  const int a = ExternalPage(0, 0), b = ExternalPage(1, 1);
  Write("tg_0.png", PNGOf(2, 2, 1, 2, 3));
  const int tg = Group("tg", 2, {a, b});
  EXPECT_FALSE(Texture_EnsureLoaded(b, false, false, true, true));
  EXPECT_EQ(Texture_GetEntry(b)->loadError, -1);
  // One missing page fails the group as a whole: loaded stays false even though tg_0.png could be
  // read.
  EXPECT_FALSE(TextureLoadManager::LoadGroup(tg, false, false));
  EXPECT_TRUE(TextureGroup_Get(tg)->failed);
  EXPECT_FALSE(TextureGroup_Get(tg)->loaded);
  EXPECT_NE(Texture_GetEntry(a)->texture, nullptr);  // the other page still loaded
  EXPECT_EQ(TextureLoadManager::GroupRequestCount(), 0);
  EXPECT_FALSE(TextureLoadManager::LoadGroup(9, true, false));
  EXPECT_NE(g_log.find("TextureLoadManager::LoadGroup(): Texture group with index 9 not found"), std::string::npos);
}

TEST_F(TextureLoadTest, AWholeGroupIsQueuedOnceForItsFirstPage) {
  const int a = ExternalPage(0, 0), b = ExternalPage(1, 1);
  Group("whole", 1, {a, b});
  // Load type 1 turns the need for one page into a request for the whole group. No Update runs in
  // this test, so the requests stay queued and can be counted.
  EXPECT_TRUE(Texture_EnsureLoaded(a, true, false, false, true));  // pending counts
  // The second page is already covered by that request. It reports false because it is not
  // resident and pending loads do not count here, but it adds no further group or page request.
  EXPECT_FALSE(Texture_EnsureLoaded(b, false, false, false, true));
  EXPECT_EQ(TextureLoadManager::GroupRequestCount(), 1);
  EXPECT_EQ(TextureLoadManager::PageRequestCount(), 2);
  EXPECT_EQ(TextureGroup_GetStatus(0), 1);
  // With loading on demand off nothing more is queued.
  TextureLoadManager::SetLoadOnDemand(false);
  const int c = ExternalPage(2, 0);
  EXPECT_FALSE(Texture_EnsureLoaded(c, false, false, false, true));
  EXPECT_EQ(TextureLoadManager::PageRequestCount(), 2);
}

TEST_F(TextureLoadTest, GroupBuiltinsAnswerForDataFileGroups) {
  // Four RGBA pixels, 16 bytes. Load type 0 marks the group as part of the data file, so it counts
  // as loaded from the start and cannot be unloaded.
  const int page = Texture_AddFromPixels(2, 2, Bytes(16, 9).data(), 16, 6);
  Group("wad", 0, {page});
  EXPECT_EQ(Num("texturegroup_load", {Str("wad")}), -1);  // already loaded
  EXPECT_EQ(Num("texturegroup_unload", {Str("wad")}), -1);
  EXPECT_NE(g_log.find("TextureLoadManager::UnloadGroup(): Texture group wad is in WAD and can't be unloaded"),
            std::string::npos);
  EXPECT_NE(Texture_GetEntry(page)->texture, nullptr);
  // The result is -1 here as it is for a group already loaded, so the log line is what tells the
  // two apart.
  EXPECT_EQ(Num("texturegroup_load", {Str("nope")}), -1);
  EXPECT_NE(g_log.find("texturegroup_load(): Texture group nope not found"), std::string::npos);
  EXPECT_EQ(Num("texturegroup_load", {valuetest::Real(3)}), -1);
  const RValue& sprites = Call("texturegroup_get_sprites", {Str("wad")});
  ASSERT_EQ(RValue_GetKind(&sprites), VALUE_ARRAY);
  EXPECT_EQ(sprites.m_pArray->Length(), 2);
  EXPECT_EQ(sprites.m_pArray->At(1)->m_real, 7);
  const RValue& none = Call("texturegroup_get_fonts", {Str("nope")});
  ASSERT_EQ(RValue_GetKind(&none), VALUE_ARRAY);
  EXPECT_EQ(none.m_pArray->Length(), 0);
  EXPECT_EQ(Num("texturegroup_get_tilesets", {Str("wad"), Str("x")}), -1);
  EXPECT_NE(m_errors.Last().find("texturegroup_get_tilesets() - needs the name of the texture group"),
            std::string::npos);
  const RValue& pages = Call("texturegroup_get_textures", {Str("wad")});
  EXPECT_EQ(pages.m_pArray->At(0)->m_real, page);
  // Resident after a prefetch, not after a flush.
  EXPECT_EQ(Num("texture_prefetch", {Str("wad")}), -1);
  EXPECT_EQ(Num("texture_is_ready", {Str("wad")}), 1);
  EXPECT_EQ(Num("texturegroup_get_status", {Str("wad")}), 3);
  // Statuses 3 and 2 differ by video memory: the flush drops the device copy, so the group falls
  // from fetched to loaded and the page stops being ready.
  EXPECT_EQ(Num("texture_flush", {valuetest::Real(page)}), -1);
  EXPECT_EQ(Num("texture_is_ready", {valuetest::Real(page)}), 0);
  EXPECT_EQ(Num("texturegroup_get_status", {Str("wad")}), 2);
  EXPECT_EQ(Num("texture_is_ready", {valuetest::Real(999)}), 0);
  EXPECT_EQ(Num("texture_is_ready", {Str("nope")}), 0);
  EXPECT_NE(g_log.find("texture_is_ready(): Texture group nope not found"), std::string::npos);
}

TEST_F(TextureLoadTest, SetModeAndDebugMessages) {
  DebugOverlay_State().flags = 0;
  // The first argument asks for explicit loading, so 1 turns loading on demand off. The second
  // switches the debug view, and the third names the fallback sprite; sprite 12 does not exist
  // here, so that setting goes back to -1.
  EXPECT_EQ(Num("texturegroup_set_mode", {valuetest::Real(1), valuetest::Real(1), valuetest::Real(12)}), -1);
  EXPECT_FALSE(TextureLoadManager::LoadOnDemand());
  EXPECT_EQ(DebugOverlay_State().flags, 0x40000080u);
  EXPECT_EQ(TextureLoadManager::FallbackSprite(), -1);
  EXPECT_NE(g_log.find("texturegroup_mode: Specified sprite 12 does not exist, switching back to default"),
            std::string::npos);
  Num("texturegroup_set_mode", {valuetest::Real(0), valuetest::Real(0)});
  EXPECT_TRUE(TextureLoadManager::LoadOnDemand());
  EXPECT_EQ(DebugOverlay_State().flags, 0x40000000u);  // the overlay stays open
  DebugOverlay_State().flags = 0;

  const int loose = Texture_AddFromPixels(2, 2, Bytes(16, 1).data(), 16, 6);
  const int grouped = Texture_AddFromPixels(2, 2, Bytes(16, 1).data(), 16, 6);
  Group("gr", 0, {grouped});
  Num("texture_debug_messages", {valuetest::Real(1)});
  Num("texture_flush", {valuetest::Real(loose)});
  Num("texture_flush", {valuetest::Real(grouped)});
  g_log.clear();
  // Level 1 reports pages that belong to a group and keeps quiet about the others; level 2 also
  // reports pages without one.
  Num("texture_prefetch", {valuetest::Real(loose)});
  Num("texture_prefetch", {valuetest::Real(grouped)});
  EXPECT_EQ(g_log.find("Group: None"), std::string::npos);
  EXPECT_NE(g_log.find("Texture unpacked - Group: \"gr\", Texture ID: 1, Width: 2, Height 2"), std::string::npos);
  Num("texture_debug_messages", {valuetest::Real(2)});
  Num("texture_flush", {valuetest::Real(loose)});
  EXPECT_NE(g_log.find("Texture flushed - Group: None, Texture ID: 0, Width: 2, Height 2"), std::string::npos);
}

struct ImageEvent {
  int subtype;
  double status, id;
};
std::vector<ImageEvent>* g_events = nullptr;
// Reads a number from the map of the event being delivered. A missing map or key gives -99, which
// matches none of the statuses and ids the test expects, so an absent field shows up as a failure.
double Field(const char* key) {
  RValueHolder k;
  RValue_SetString(k.Get(), key);
  const CDS_Map* m = DsMap_Get(Async_GetLoadMap());
  const DsMapEntry* e = m ? m->Find(k.Get()) : nullptr;
  return e ? e->m_value.m_real : -99;
}

TEST_F(TextureLoadTest, ImageRequestsAlwaysReportHowTheyEnded) {
  std::vector<ImageEvent> events;
  g_events = &events;
  Async_SetEventFire([](int32_t subtype) { g_events->push_back({subtype, Field("status"), Field("id")}); });
  ImageLoadHooks hooks;
  hooks.spriteExists = [](int) { return true; };
  TextureLoadManager::SetImageLoadHooks(hooks);
  // Three requests for three endings: nothing to load, abandoned, cancelled. The frame count of -2
  // is stored as 0.
  auto* empty = TextureLoadManager::InitRequest(new ImageLoadRequest, "a.png", 3, -2, 0, 0, 0, 0);
  auto* gone = TextureLoadManager::InitRequest(new ImageLoadRequest, "b.png", 4, 1, 0, 0, 0, 0);
  auto* quiet = TextureLoadManager::InitRequest(new ImageLoadRequest, "c.png", 5, 1, 0, 0, 0, 0);
  EXPECT_EQ(empty->frameCount, 0);
  EXPECT_EQ(gone->id, empty->id + 1);
  for (ImageLoadRequest* r : {empty, gone, quiet}) TextureLoadManager::CompleteRequest(r, true);
  EXPECT_EQ(TextureLoadManager::ImageRequestCount(), 3);
  EXPECT_EQ(TextureLoadManager::FindRequest(gone->id), gone);
  TextureLoadManager::SetRequestState(empty, 2);  // nothing to load
  // Abandoning goes by sprite number, not request id, so 4 hits the second request, which still
  // reports, with status -2.
  TextureLoadManager::AbandonImageRequest(4);
  TextureLoadManager::SetRequestState(gone, 6);
  quiet->cancelled = true;
  TextureLoadManager::SetRequestState(quiet, 6);
  for (int i = 0; i < 4; ++i) TextureLoadManager::Update();
  EXPECT_EQ(TextureLoadManager::ImageRequestCount(), 0);
  for (int i = 0; i < 4 && events.size() < 2; ++i) ProcessHttpEvents();
  ASSERT_EQ(events.size(), 2u);  // the cancelled one ends silently
  EXPECT_EQ(events[0].subtype, 60);
  EXPECT_EQ(events[0].status, -3);
  // The id field of the event is the sprite number given to InitRequest, not the id of the
  // request.
  EXPECT_EQ(events[0].id, 3);
  EXPECT_EQ(events[1].status, -2);
  EXPECT_EQ(events[1].id, 4);
}

// File reads and decodes on job-manager workers.
class TextureLoadThreadedTest : public TextureLoadTest {
 protected:
  void SetUp() override {
    TextureLoadTest::SetUp();
    // Workers is virtual and is called from SetUp rather than from a constructor, so a derived
    // fixture's count is used.
    jobs_.Init(Workers());
    jobs_.StartThreads();
    g_pJobManager = &jobs_;
  }
  void TearDown() override {
    // The workers stop before the pointer is cleared and before the base class frees textures and
    // files, since a running job could still use them.
    jobs_.StopThreads();
    g_pJobManager = nullptr;
    TextureLoadTest::TearDown();
  }
  // Frames until the group reaches the status, at most about two seconds.
  bool PumpUntil(int group, int status) {
    for (int i = 0; i < 2000; ++i) {
      TextureLoadManager::Update();
      // The status can be right while the group request is still queued, so both conditions are
      // required; otherwise a test could check the queues a frame too early.
      if (TextureGroup_GetStatus(group) == status && TextureLoadManager::GroupRequestCount() == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  virtual int Workers() const { return 2; }
  JobManager jobs_;
};

TEST_F(TextureLoadThreadedTest, FetchedPagesAreDecodedOnWorkers) {
  Write("bg_0.png", PNGOf(8, 4, 0, 0, 255));
  Write("bg_1.png", PNGOf(2, 2, 0, 255, 0));
  const int a = ExternalPage(0, 0), b = ExternalPage(1, 1);
  const int bg = Group("bg", 2, {a, b});
  EXPECT_EQ(Num("texturegroup_load", {Str("bg")}), -1);  // queued in the background
  EXPECT_EQ(Num("texturegroup_get_status", {Str("bg")}), 1);
  EXPECT_EQ(Num("texturegroup_load", {Str("bg")}), -1);  // already queued
  ASSERT_TRUE(PumpUntil(bg, 3)) << g_log;
  EXPECT_EQ(Texture_GetEntry(a)->width, 8);
  EXPECT_TRUE(Texture_GetEntry(b)->texture->flags & kTextureResident);
  EXPECT_EQ(TextureLoadManager::PageRequestCount(), 0);
  EXPECT_EQ(Num("texturegroup_unload", {Str("bg")}), 0);
  EXPECT_EQ(Texture_GetEntry(a)->texture, nullptr);
  EXPECT_EQ(TextureGroup_GetStatus(bg), 0);
}

TEST_F(TextureLoadThreadedTest, AMissingFileEndsTheBackgroundLoadAsFailed) {
  const int a = ExternalPage(0, 0);
  const int bg = Group("bg", 2, {a});
  TextureLoadManager::LoadGroup(bg, false, true);
  // Waits for the queue to empty instead of for a status, because a failed load does not reach a
  // loaded one. The bound turns a hang into a failed check.
  for (int i = 0; i < 2000 && TextureLoadManager::GroupRequestCount() > 0; ++i) {
    TextureLoadManager::Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(TextureLoadManager::GroupRequestCount(), 0);
  EXPECT_TRUE(TextureGroup_Get(bg)->failed);
  EXPECT_EQ(Texture_GetEntry(a)->loadError, -1);
}

// A worker callback of the sprite module's kind: it finds its request, and writes to it only
// after the main thread has reset the manager.
struct LateWriter {
  // found tells the test that the worker holds its pointer, resetDone lets the worker write, and
  // finished says it is done with this object. They are atomic because the two threads spin on
  // them.
  int32_t id;
  std::atomic<bool> found{false}, resetDone{false}, finished{false};
};

void WriteLate(void* argument) {
  auto* w = static_cast<LateWriter*>(argument);
  ImageLoadRequest* r = TextureLoadManager::FindRequest(w->id);
  w->found = true;
  while (!w->resetDone) std::this_thread::yield();
  if (r) {
    r->data = static_cast<uint8_t*>(MemAlloc(16, __FILE__, __LINE__, false));
    r->size = 16;
    TextureLoadManager::SetRequestState(r, 6);
  }
  // This is the last access to the writer, which lives on the test's stack: once the flag is seen
  // the test may return.
  w->finished = true;
}

TEST_F(TextureLoadThreadedTest, AResetNeverFreesAnImageRequestAWorkerIsWritingTo) {
  ImageLoadRequest* r = TextureLoadManager::InitRequest(new ImageLoadRequest, "late.png", 0, 1, 0, 0, 0, 0);
  TextureLoadManager::CompleteRequest(r, true);  // registered, waiting for its data
  LateWriter writer{r->id};
  ASSERT_GE(jobs_.SubmitTask(WriteLate, 0, &writer, -1, nullptr, 0, false), 0);
  while (!writer.found) std::this_thread::yield();
  // The worker holds a pointer to the request now. Reset takes the request off the list, so the
  // count is 0, but its memory has to stay until the worker has reported.
  TextureLoadManager::Reset();
  EXPECT_EQ(TextureLoadManager::ImageRequestCount(), 0);
  writer.resetDone = true;
  while (!writer.finished) std::this_thread::yield();
  TextureLoadManager::Update();  // lets the retired request go, with the data it was given
  EXPECT_EQ(TextureLoadManager::FindRequest(writer.id), nullptr);
}

// One worker, held busy, so the reads queue behind it in order.
class TextureLoadOneWorkerThreadedTest : public TextureLoadThreadedTest {
 protected:
  int Workers() const override { return 1; }
};

std::atomic<bool> g_held{false}, g_release{false};
void HoldWorker(void*) {
  g_held = true;
  while (!g_release) std::this_thread::yield();
}

TEST_F(TextureLoadOneWorkerThreadedTest, AReadStartedBeforeAResetNeverFeedsANewerPage) {
  Write("old_0.png", PNGOf(8, 4, 255, 0, 0));
  Write("new_0.png", PNGOf(2, 2, 0, 255, 0));
  const int a = ExternalPage(0, 0), b = ExternalPage(1, 0);
  Group("old", 2, {a});
  const int fresh = Group("new", 2, {b});
  g_held = g_release = false;
  ASSERT_GE(jobs_.SubmitTask(HoldWorker, 0, nullptr, -1, nullptr, 0, false), 0);
  while (!g_held) std::this_thread::yield();
  EXPECT_FALSE(Texture_EnsureLoaded(a, false, false, false, true));
  TextureLoadManager::Update();  // its read now waits for the worker
  // Reset forgets the request while its read still sits in the job queue. That read reports later
  // with the old request's id and must not be matched to the request made next.
  TextureLoadManager::Reset();
  EXPECT_FALSE(Texture_EnsureLoaded(b, false, false, false, true));
  TextureLoadManager::Update();  // and the new page's read after it
  g_release = true;
  ASSERT_TRUE(PumpUntil(fresh, 3)) << g_log;
  for (int i = 0; i < 2000 && TextureLoadManager::PageRequestCount() > 0; ++i) {
    TextureLoadManager::Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The size shows whose data arrived: new_0.png is 2 x 2, old_0.png is 8 x 4.
  EXPECT_EQ(Texture_GetEntry(b)->width, 2);
  EXPECT_EQ(Texture_GetEntry(b)->height, 2);
  EXPECT_EQ(Texture_GetEntry(a)->texture, nullptr);
}

}  // namespace

}  // namespace TextureLoadManager_test
