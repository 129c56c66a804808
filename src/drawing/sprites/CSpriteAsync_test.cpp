// Sprites whose images arrive later: sprite_add_ext from files (read and decoded on job-manager
// workers) and from a loopback HTTP server, sprite_add of URLs, skeletons with their atlas
// and page images, and the statuses of the image-loaded event for each way a load ends.
#include "drawing/sprites/CSprite.h"
#include "drawing/skeleton/SkeletonTestSupport.h"
#include "drawing/sprites/SpriteRuntimeTestSupport.h"
#include "graphics/Graphics.h"
#include "graphics/display/Display.h"
#include "graphics/surface/PixelTransfer.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "library/AsyncRequests.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "library/extension/RunnerInterface.h"
#include "library/file/LoadSave.h"
#include "library/http/Http.h"
#include "runtime/JobManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefString.h"
#include "runtime/RuntimeHooks.h"
#include "script/FunctionTable.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// Answers GET requests one connection at a time: "/<name>" with the body given for it, any
// other path with 404 and a short page.
class ImageServer {
 public:
  // Port 0 (left by the zeroed address) lets the system pick a free port, which getsockname reads
  // back for Url. The thread starts last, once the socket listens and the port is known.
  explicit ImageServer(std::map<std::string, std::string> bodies) : m_bodies(std::move(bodies)) {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    listen(m_listen, 8);
    m_thread = std::thread([this] { Loop(); });
  }
  // The flag must be set before the join, or the loop never ends. The listening socket closes only
  // after the join, since the loop still polls it until then.
  ~ImageServer() {
    m_stop = true;
    m_thread.join();
    close(m_listen);
  }
  std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

 private:
  void Loop() {
    while (!m_stop) {
      pollfd p{m_listen, POLLIN, 0};
      // The 20 ms timeout brings the loop back to m_stop even when no client connects.
      if (poll(&p, 1, 20) <= 0) continue;
      const int c = accept(m_listen, nullptr, nullptr);
      if (c >= 0) Serve(c);
    }
  }
  // Reads until the blank line that ends the request headers, the client closes, or 250 polls of
  // 20 ms (about 5 s) have passed. It then answers with whatever came in.
  void Serve(int c) {
    std::string in;
    for (int i = 0; i < 250 && in.find("\r\n\r\n") == std::string::npos; ++i) {
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[2048];
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, size_t(n));
    }
    // The path lies between the first two spaces: in "GET /strip.png HTTP/1.1" it starts at 4 and
    // is 10 characters long. With an empty request npos + 1 wraps to 0, the path comes out empty
    // and the answer is the 404.
    const size_t start = in.find(' ') + 1;
    const std::string path = in.substr(start, in.find(' ', start) - start);
    auto it = m_bodies.find(path);
    const std::string body = it != m_bodies.end() ? it->second : "missing page";
    const std::string out = std::string("HTTP/1.1 ") + (it != m_bodies.end() ? "200 OK" : "404 Not Found") +
                            "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                            body;
    // With MSG_NOSIGNAL a client that has already gone makes send fail, where SIGPIPE would end
    // the whole test process.
    send(c, out.data(), out.size(), MSG_NOSIGNAL);
    shutdown(c, SHUT_WR);
    close(c);
  }
  std::map<std::string, std::string> m_bodies;
  int m_listen = -1, m_port = 0;
  // Written by the test's thread and read by the server's, hence atomic.
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

struct LoadedEvent {
  int subtype;
  std::string filename;
  double id, httpStatus, status;
};
// Record receives only the event's subtype, so it reaches the running fixture's list through this
// pointer. It is set in SetUp and null again after TearDown.
std::vector<LoadedEvent>* g_events = nullptr;

RValue Str(const char* text) {
  RValue v;
  RValue_SetString(&v, text);
  return v;
}
RValue Num(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}

void Record(int32_t subtype) {
  // A slow download also posts the HTTP client's progress events (subtype 62): not ours.
  if (subtype != 60) return;
  const CDS_Map* m = DsMap_Get(Async_GetLoadMap());
  // Looks a key up in the event's map; null when there is no map or no such key.
  auto field = [m](const char* key) -> const RValue* {
    RValueHolder k;
    RValue_SetString(k.Get(), key);
    const DsMapEntry* e = m ? m->Find(k.Get()) : nullptr;
    return e ? &e->m_value : nullptr;
  };
  // The values are copied out here, while the event is being fired, so the tests never depend on
  // the map living longer.
  const RValue* name = field("filename");
  auto real = [&](const char* key) {
    const RValue* v = field(key);
    // -99 is none of the statuses or ids the tests expect, so a missing field fails the comparison
    // and can't pass as 0.
    return v ? v->m_real : -99;
  };
  g_events->push_back({subtype, name && name->m_pString ? name->m_pString->Text() : "", real("id"),
                       real("http_status"), real("status")});
}

// Frame f of the 96 x 32 test strip: opaque only inside its rectangle, frame 1 empty.
struct Opaque {
  // Corners in columns and rows of the whole strip, both ends included. An x1 below x0 draws
  // nothing.
  int x0, y0, x1, y1;
};
// Frames are 32 columns wide, so the third one covers columns 64 to 95 and its columns 70 to 80
// are 6 to 16 within the frame.
const Opaque kFrames[3] = {{4, 2, 9, 5}, {0, 0, -1, -1}, {70, 10, 80, 20}};

// Writes the strip to the given path and returns the file's bytes, which the URL test serves as a
// download. The path must be two levels below the sandbox root, because the save folder is found
// from it.
std::string StripPng(const std::filesystem::path& path) {
  std::vector<uint32_t> px(96 * 32, 0);
  for (const Opaque& o : kFrames)
    for (int y = o.y0; y <= o.y1; ++y)
      for (int x = o.x0; x <= o.x1; ++x) px[size_t(y) * 96 + size_t(x)] = 0xFF000000u | uint32_t(x);
  // PNG writes go to the save area only; the strip then moves into the game bundle.
  const std::filesystem::path written = path.parent_path().parent_path() / "save" / "written.png";
  write_png_file(written.c_str(), reinterpret_cast<const uint8_t*>(px.data()), 96, 32);
  std::filesystem::rename(written, path);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// SetUp starts no job-manager workers. A test that needs them calls StartWorkers itself, which
// leaves the behaviour without workers testable too.
class AsyncSpritesThreaded : public ::testing::Test {
 protected:
  // The sandbox has to be open before the image files are written into its folders. The console
  // text is static and outlives a test, so it is emptied here.
  void SetUp() override {
    RegisterSpriteRuntimeOnce();
    ASSERT_TRUE(sandbox_.Open("asyncsprites"));
    root_ = sandbox_.Root();
    TextureLoadManager::Init();
    Sprite_InstallAsyncLoads();
    g_events = &events_;
    Async_SetEventFire(Record);
    Runtime_SetDiagnosticOutput([](const char* t) { Console() += t; });
    Console().clear();
    png_ = StripPng(root_ / "game" / "strip.png");
    // The file exists and can be read, so loading it gets as far as choosing a decoder and fails
    // there.
    std::ofstream(root_ / "save" / "junk.png") << "not an image";
  }
  // HTTP goes down before the workers because finished downloads are handed to the job manager.
  // The event hook is removed before g_events becomes null, since Record uses the pointer
  // unchecked.
  void TearDown() override {
    Http_Shutdown();
    StopWorkers();
    sandbox_.Close();
    Async_FreeAll();
    Async_SetEventFire(nullptr);
    g_events = nullptr;
    DsAll_Destroy();
    Runtime_SetDiagnosticOutput(nullptr);
  }
  // The diagnostic hook is a lambda without captures, so its text goes to a static string and not
  // to a fixture member.
  static std::string& Console() {
    static std::string s;
    return s;
  }
  void StartWorkers() {
    jobs_ = std::make_unique<JobManager>();
    jobs_->Init(2);
    jobs_->StartThreads();
    g_pJobManager = jobs_.get();
  }
  // Does nothing when the test never started workers. The threads stop first, then the global
  // pointer is cleared, and only then is the manager destroyed.
  void StopWorkers() {
    if (!jobs_) return;
    jobs_->StopThreads();
    g_pJobManager = nullptr;
    jobs_.reset();
  }
  // Frames of the texture-load manager and asynchronous passes until `count` events came.
  bool Pump(size_t count) {
    // Gives up after 3000 rounds of at least 1 ms each, so a lost event fails the caller's
    // assertion and doesn't hang the test. More than `count` events may have arrived on return.
    for (int i = 0; i < 3000 && events_.size() < count; ++i) {
      TextureLoadManager::Update();
      ProcessHttpEvents();
      if (events_.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return events_.size() >= count;
  }
  static int32_t Call(const char* name, std::vector<RValue> args) {
    // Takes the low 32 bits of the result's integer form, not its real value; all ones there read
    // as -1.
    return int32_t(CallSpriteBuiltin(name, std::move(args)).m_i64 & 0xFFFFFFFF);
  }
  // The origin is fixed at (1, 2), the values ExpectStrip checks.
  static int32_t AddExt(const std::string& name, int frames, bool prefetch) {
    return Call("sprite_add_ext", {Str(name.c_str()), Num(frames), Num(1), Num(2), Num(prefetch ? 1 : 0)});
  }
  static void ExpectStrip(const CSprite* s) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_frameCount, 3);
    EXPECT_EQ(s->m_width, 32);
    EXPECT_EQ(s->m_height, 32);
    EXPECT_EQ(s->m_xOrigin, 1);
    EXPECT_EQ(s->m_yOrigin, 2);
    // The box spans the opaque parts of every frame; the empty frame adds nothing.
    EXPECT_EQ(s->m_bboxLeft, 4);
    // The right edge comes from the third frame: crop offset 70 - 64 = 6, width 11, so 6 + 11 - 1
    // = 16. The bottom is 10 + 11 - 1 = 20 in the same way, while left and top come from the first
    // frame.
    EXPECT_EQ(s->m_bboxRight, 16);
    EXPECT_EQ(s->m_bboxTop, 2);
    EXPECT_EQ(s->m_bboxBottom, 20);
    const TPE* f0 = s->GetTPE(0);
    const TPE* f2 = s->GetTPE(2);
    ASSERT_TRUE(f0 && f2);
    EXPECT_EQ(f0->texture, f2->texture);
    EXPECT_NE(Texture_GetEntry(f0->texture), nullptr);
    // Page position and size, crop offset and size, then frame size. The first frame's width is 9
    // - 4 + 1 = 6 and its height 5 - 2 + 1 = 4.
    const int16_t want0[] = {4, 2, 6, 4, 4, 2, 6, 4, 32, 32};
    // x counts from the strip's left edge (70), the crop offset from the frame's own (70 - 2 x 32
    // = 6).
    const int16_t want2[] = {70, 10, 11, 11, 6, 10, 11, 11, 32, 32};
    const int16_t got0[] = {f0->x, f0->y, f0->width, f0->height, f0->cropX, f0->cropY, f0->cropWidth, f0->cropHeight,
                            f0->frameWidth, f0->frameHeight};
    const int16_t got2[] = {f2->x, f2->y, f2->width, f2->height, f2->cropX, f2->cropY, f2->cropWidth, f2->cropHeight,
                            f2->frameWidth, f2->frameHeight};
    EXPECT_EQ(std::vector<int16_t>(got0, got0 + 10), std::vector<int16_t>(want0, want0 + 10));
    EXPECT_EQ(std::vector<int16_t>(got2, got2 + 10), std::vector<int16_t>(want2, want2 + 10));
    // The empty frame still gets a page entry, of size zero, so frame numbers stay in step.
    EXPECT_EQ(s->GetTPE(1)->width, 0);
  }

  SpriteFileSandbox sandbox_;
  std::filesystem::path root_;
  std::string png_;
  std::vector<LoadedEvent> events_;
  std::unique_ptr<JobManager> jobs_;
};

TEST_F(AsyncSpritesThreaded, FilesDecodeOnWorkersIntoFramesOverOneTexture) {
  StartWorkers();
  for (bool prefetch : {false, true}) {
    events_.clear();
    const int32_t index = AddExt("strip.png", 3, prefetch);
    ASSERT_GE(index, 0);
    EXPECT_EQ(Sprite_Get(index)->m_frameCount, 0);  // empty until the request completes
    ASSERT_TRUE(Pump(1));
    EXPECT_EQ(events_[0].subtype, 60);
    EXPECT_EQ(events_[0].filename, "strip.png");
    EXPECT_EQ(events_[0].id, index);
    // A load from a file reports 200 too, although no HTTP is involved.
    EXPECT_EQ(events_[0].httpStatus, 200);
    EXPECT_EQ(events_[0].status, 0);
    ExpectStrip(Sprite_Get(index));
  }
  // No update runs after the event arrived, so a successful request must already be gone by then.
  EXPECT_EQ(TextureLoadManager::ImageRequestCount(), 0);
}

TEST_F(AsyncSpritesThreaded, EveryFailureEndsInItsStatus) {
  StartWorkers();
  // A missing file answers -1 at once, gives its slot back and still posts an event.
  const int32_t before = Sprite_Count();
  EXPECT_EQ(AddExt("none.png", 1, false), -1);
  EXPECT_EQ(Sprite_Count(), before);
  const int32_t junk = AddExt("junk.png", 1, false);
  const int32_t gone = AddExt("strip.png", 3, false);
  // The failed add gave its slot back, so the next sprite gets the same index.
  EXPECT_EQ(junk, before);
  // Pump has not run yet, so the sprite is gone before its request can complete, however far the
  // workers have got.
  Sprite_Delete(gone);
  // Three events: the missing file's, the junk file's and the deleted sprite's. Workers may finish
  // the last two in either order, so they are compared by id.
  ASSERT_TRUE(Pump(3));
  struct Want {
    double id, status;
  } want[] = {{-1, -3}, {double(junk), -5}, {double(gone), -2}};
  std::map<double, double> byId;
  for (const LoadedEvent& e : events_) byId[e.id] = e.status;
  // An id without an event reads as 0 here, which differs from each wanted status and so fails as
  // well.
  for (const Want& w : want) EXPECT_EQ(byId[w.id], w.status) << w.id;
  EXPECT_EQ(Sprite_Get(junk)->m_frameCount, 0);
}

TEST_F(AsyncSpritesThreaded, WithoutWorkersTheDecoderCannotStart) {
  // The file is read on the calling thread, but the PNG decoder does not start, so the request
  // ends as a decoding failure (-5) and the console names the format.
  const int32_t index = AddExt("strip.png", 3, false);
  ASSERT_TRUE(Pump(1));
  EXPECT_EQ(events_[0].id, index);
  EXPECT_EQ(events_[0].status, -5);
  EXPECT_EQ(Console(), "sprite_add_ext() - couldn't decompress PNG\n");
}

TEST_F(AsyncSpritesThreaded, UrlsArriveThroughTheHttpClient) {
  StartWorkers();
  ImageServer server({{"/strip.png", png_}});
  const std::string ok = server.Url("/strip.png"), missing = server.Url("/none.png");
  const int32_t ext = AddExt(ok, 3, false);
  const int32_t extMissing = AddExt(missing, 3, false);
  const int32_t add = Call("sprite_add", {Str(ok.c_str()), Num(3), Num(0), Num(0), Num(1), Num(2)});
  const int32_t addMissing = Call("sprite_add", {Str(missing.c_str()), Num(3), Num(0), Num(0), Num(1), Num(2)});
  // The placeholder variant swallows a failed download's event.
  const int32_t quiet = Sprite_Add(missing.c_str(), 1, SPRITE_COLLIDE_BBOX, false, false, 0, 0, true);
  // Native extensions download into a sprite through the service table.
  ZQRunnerInterface services{};
  RunnerInterface_Fill(&services);
  int32_t viaExtension = -1;
  // After the index come x origin 1, y origin 2, 3 frames and no flags. The record is then the
  // download's user data, and the cleanup service deletes it.
  void* record = services.SpriteAddNew(&viaExtension, 1, 2, 3, 0);
  services.HttpGet(ok.c_str(), 0, services.SpriteAddProcess, services.SpriteAddCleanup, record);
  for (int32_t i : {ext, extMissing, add, addMissing, quiet, viaExtension}) ASSERT_GE(i, 0);
  // Six downloads give five events, because the placeholder variant posts none for its 404.
  ASSERT_TRUE(Pump(5));
  // Runs on until no asynchronous request is left, so that an unwanted sixth event would show up
  // in the count below.
  for (int i = 0; i < 3000 && Async_CountRecords() > 0; ++i) {
    ProcessHttpEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(events_.size(), 5u);
  std::map<double, LoadedEvent> byId;
  for (const LoadedEvent& e : events_) byId[e.id] = e;
  struct Want {
    int32_t id;
    // A reference to one of the strings above, which outlive the table.
    const std::string& url;
    double httpStatus, status;
  } want[] = {{ext, ok, 200, 0},
              {extMissing, missing, 404, -4},
              {add, ok, 200, 0},
              {addMissing, missing, 404, 0},
              {viaExtension, ok, 200, 0}};
  // The two 404s differ in status: sprite_add looks only at the bytes received, and the 12 of
  // "missing page" make it 0, while sprite_add_ext treats any HTTP status but 200 as a failed
  // read, -4.
  for (const Want& w : want) {
    const LoadedEvent& e = byId[w.id];
    EXPECT_EQ(e.filename, w.url) << w.id;
    EXPECT_EQ(e.httpStatus, w.httpStatus) << w.id;
    EXPECT_EQ(e.status, w.status) << w.id;
  }
  ExpectStrip(Sprite_Get(ext));
  const CSprite* added = Sprite_Get(add);
  EXPECT_EQ(added->m_frameCount, 3);
  EXPECT_EQ(added->m_width, 32);
  EXPECT_EQ(added->m_bitmaps.size(), 3u);  // loaded at once when the data arrived
  EXPECT_EQ(Sprite_Get(viaExtension)->m_frameCount, 3);
  EXPECT_EQ(Sprite_Get(viaExtension)->m_yOrigin, 2);
  // A failed download leaves its sprite in place but empty, as the index was already handed out.
  EXPECT_EQ(Sprite_Get(addMissing)->m_frameCount, 0);
  EXPECT_EQ(Sprite_Get(extMissing)->m_frameCount, 0);
  // Loaded sprites keep their "__newsprite" names out of the name lookup; the extension's
  // empty sprite is made as sprite_new makes one.
  for (int32_t i : {ext, add})
    EXPECT_EQ(Sprite_FindByName(("__newsprite" + std::to_string(i)).c_str()), -1) << i;
  EXPECT_EQ(Sprite_FindByName(("__newsprite" + std::to_string(viaExtension)).c_str()), viaExtension);
}

// "sk/<name>.json" with "sk/<name>.atlas" beside it in the bundle, and the atlas's page
// "sk/rig.png": 16 x 8, opaque.
void WriteSkeleton(const std::filesystem::path& root, const char* name, const char* json, bool withAtlas) {
  const std::filesystem::path dir = root / "game" / "sk";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / (std::string(name) + ".json")) << json;
  if (withAtlas) std::ofstream(dir / (std::string(name) + ".atlas")) << skeletontest::Atlas();
  // All skeletons here share one page image, so only the first call writes it.
  if (std::filesystem::exists(dir / "rig.png")) return;
  const std::vector<uint32_t> px(16 * 8, 0xFF0000FFu);
  const std::filesystem::path written = root / "save" / "rig.png";
  write_png_file(written.c_str(), reinterpret_cast<const uint8_t*>(px.data()), 16, 8);
  std::filesystem::rename(written, dir / "rig.png");
}

TEST_F(AsyncSpritesThreaded, SkeletonsLoadWithTheirAtlasAndPageImages) {
  StartWorkers();
  WriteSkeleton(root_, "hero", skeletontest::Json(), true);
  for (bool prefetch : {false, true}) {
    events_.clear();
    const int32_t index = AddExt("sk/hero.json", 1, prefetch);
    ASSERT_GE(index, 0);
    EXPECT_NE(Sprite_Get(index)->m_kind, SPRITE_SKELETAL);  // empty until the request completes
    ASSERT_TRUE(Pump(1));
    EXPECT_EQ(events_[0].filename, "sk/hero.json");
    EXPECT_EQ(events_[0].id, index);
    EXPECT_EQ(events_[0].httpStatus, 200);
    EXPECT_EQ(events_[0].status, 0);
    const CSprite* s = Sprite_Get(index);
    ASSERT_EQ(s->m_kind, SPRITE_SKELETAL);
    // The frame count passed to sprite_add_ext (1) has no effect on a skeletal sprite.
    EXPECT_EQ(s->m_frameCount, INT32_MAX);
    ASSERT_TRUE(s->m_skeleton && s->m_skeleton->IsValid());
    EXPECT_EQ(s->m_skeleton->m_data->animations.size(), 2u);
    // The page image next to the atlas became the page's texture.
    const TextureEntry* page = Texture_GetEntry(s->m_skeleton->GetAtlasPageTexture(0));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width, 16);
    EXPECT_EQ(page->height, 8);
  }
  // A skeleton the reader refuses, one without its atlas, and one whose sprite went meanwhile.
  WriteSkeleton(root_, "bad", "{\"bones\": []}", true);
  WriteSkeleton(root_, "lone", skeletontest::Json(), false);
  events_.clear();
  Console().clear();
  const int32_t bad = AddExt("sk/bad.json", 1, false);
  const int32_t lone = AddExt("sk/lone.json", 1, false);
  const int32_t gone = AddExt("sk/hero.json", 1, false);
  Sprite_Delete(gone);
  ASSERT_TRUE(Pump(3));
  std::map<double, double> byId;
  for (const LoadedEvent& e : events_) byId[e.id] = e.status;
  // A refused skeleton and a missing atlas both count as failed reads, so they share the -4 of a
  // failed download and not the -5 of a decoding failure.
  EXPECT_EQ(byId[bad], -4);
  EXPECT_EQ(byId[lone], -4);
  EXPECT_EQ(byId[gone], -2);
  EXPECT_NE(Sprite_Get(bad)->m_kind, SPRITE_SKELETAL);
  EXPECT_NE(Console().find("Error: the skeleton has no bones\n"), std::string::npos);
  TextureLoadManager::Update();  // failed requests are let go one step after their event
  EXPECT_EQ(TextureLoadManager::ImageRequestCount(), 0);
}

}  // namespace
