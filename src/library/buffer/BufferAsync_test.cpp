/*
 * Drives the asynchronous buffer routines mostly through the script functions and checks files,
 * events, errors and console lines. A typical test queues work, runs ProcessHttpEvents as the
 * asynchronous pass, then looks at the results, since no file is written and no buffer filled
 * before that pass. EventMaps_TakeFired, TakeErrors and TakeConsole hand over what was collected,
 * so the place of each call decides which messages it is compared with.
 */
#include "library/buffer/BufferAsync.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "library/AsyncRequests.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/BufferTestSupport.h"
#include "library/buffer/IBuffer.h"

using namespace buffertest;

namespace {

using BufferAsync = BufferFixture;

double Create(double size, double kind) { return CallReal("buffer_create", Args().N(size).N(kind).N(1)); }

IBuffer* Get(double index) { return Buffer_Get(static_cast<int32_t>(index)); }

using Pairs = std::vector<std::pair<std::string, double>>;

// Expected map of the default completion routine. The order matters, because the pairs are
// compared as a list.
Pairs SaveLoadPairs(double id, double status) { return {{"id", id}, {"status", status}, {"error", 0}}; }

TEST_F(BufferAsync, SaveOutsideAGroupLandsInTheDefaultFolder) {
  const double b = Create(0, eBuffer_Grow);
  CallReal("buffer_write", Args().N(b).N(eBuffer_Text).S("payload"));
  // Size -1 saves up to the end of the used size, here 7 bytes. With no group open the call
  // returns the request's id at once.
  const double id = CallReal("buffer_save_async", Args().N(b).S("save.dat").N(0).N(-1));
  EXPECT_GE(id, 0);
  EXPECT_EQ(ReadFile(SavePath("default/save.dat")), "<missing>");  // nothing before the pass
  ProcessHttpEvents();
  EXPECT_EQ(ReadFile(SavePath("default/save.dat")), "payload");
  const auto fired = EventMaps_TakeFired();
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].subtype, 72);
  EXPECT_EQ(fired[0].pairs, SaveLoadPairs(id, 1));
  EXPECT_EQ(EventMaps_Live(), 0);  // destroyed after the event
  EXPECT_EQ(Async_GetLoadMap(), -1);
  EXPECT_EQ(Async_CountRecords(), 0);
}

// The buffer has 32 bytes but only 10 are used. Offset 4 with size 100 is cut to the last 6 bytes;
// offset 20 moves back to 10, leaves nothing and still writes an empty file.
TEST_F(BufferAsync, SaveRangesComeFromTheUsedSizeAndAreCopiedAtOnce) {
  const double b = Create(32, eBuffer_Fixed);
  CallReal("buffer_write", Args().N(b).N(eBuffer_Text).S("0123456789"));
  CallReal("buffer_save_async", Args().N(b).S("cut.dat").N(4).N(100));
  CallReal("buffer_save_async", Args().N(b).S("none.dat").N(20).N(5));
  CallReal("buffer_poke", Args().N(b).N(5).N(eBuffer_U8).N('X'));  // after queueing: not saved
  CallReal("buffer_delete", Args().N(b));                         // saves hold no buffer
  ProcessHttpEvents();
  EXPECT_EQ(ReadFile(SavePath("default/cut.dat")), "456789");
  EXPECT_EQ(ReadFile(SavePath("default/none.dat")), "");
  EXPECT_EQ(EventMaps_TakeFired().size(), 2u);
  // The delete was not refused, because a save adds no pending load to its buffer.
  EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(BufferAsync, GroupOfSavesIsOneRequestWrittenNewestFirst) {
  const double a = Create(0, eBuffer_Grow), c = Create(0, eBuffer_Grow);
  CallReal("buffer_write", Args().N(a).N(eBuffer_Text).S("A"));
  CallReal("buffer_write", Args().N(c).N(eBuffer_Text).S("B"));
  CallReal("buffer_async_group_begin", Args().S("saves"));
  EXPECT_TRUE(BufferAsync_GroupIsOpen());
  // Here -1 is no error: the record waits in the pending list and the id comes from the group's
  // end.
  EXPECT_EQ(CallReal("buffer_save_async", Args().N(a).S("a.dat").N(0).N(-1)), -1);
  EXPECT_EQ(CallReal("buffer_save_async", Args().N(c).S("b.dat").N(0).N(-1)), -1);
  EXPECT_EQ(CallReal("buffer_async_group_option", Args().S("accountindex").N(3)), 0);
  EXPECT_EQ(BufferAsync_Options().accountIndex, 3);
  const double id = CallReal("buffer_async_group_end", Args());
  EXPECT_GE(id, 0);
  EXPECT_FALSE(BufferAsync_GroupIsOpen());
  // Ending the group puts the account index back to -1, so the 3 does not carry over to the next
  // group.
  EXPECT_EQ(BufferAsync_Options().accountIndex, -1);
  ProcessHttpEvents();
  EXPECT_EQ(ReadFile(SavePath("saves/a.dat")), "A");
  EXPECT_EQ(ReadFile(SavePath("saves/b.dat")), "B");
  const auto fired = EventMaps_TakeFired();
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].pairs, SaveLoadPairs(id, 1));
}

TEST_F(BufferAsync, LoadsGrowOrCutAndReleaseTheirBuffers) {
  WriteFile(SavePath("default/file.bin"), "ABCDEFGHIJKL");
  const double g = Create(0, eBuffer_Grow);
  const double f = Create(16, eBuffer_Fixed);
  const double id1 = CallReal("buffer_load_async", Args().N(g).S("file.bin").N(8).N(-1));
  const double id2 = CallReal("buffer_load_async", Args().N(f).S("file.bin").N(8).N(-1));
  EXPECT_EQ(Get(g)->m_pendingLoads, 1);
  // Deleting and resizing are both refused while a load is pending, so the target keeps its index
  // and size until the pass.
  CallReal("buffer_delete", Args().N(g));
  EXPECT_EQ(TakeErrors(), std::vector<std::string>{"Cannot delete buffer, it's in use by 1 others"});
  EXPECT_NE(Get(g), nullptr);
  CallReal("buffer_resize", Args().N(f).N(4));
  EXPECT_EQ(TakeErrors(), std::vector<std::string>{"Cannot resize buffer, it's in use by 1 others"});
  EXPECT_EQ(Get(f)->m_size, 16);
  ProcessHttpEvents();
  EXPECT_EQ(Get(g)->m_size, 20);
  EXPECT_EQ(std::memcmp(Get(g)->Data() + 8, "ABCDEFGHIJKL", 12), 0);
  EXPECT_EQ(std::memcmp(Get(f)->Data() + 8, "ABCDEFGH", 8), 0);
  EXPECT_EQ(Get(g)->m_pendingLoads, 0);
  EXPECT_EQ(Get(f)->m_pendingLoads, 0);
  const auto fired = EventMaps_TakeFired();
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[0].pairs, SaveLoadPairs(id1, 1));  // posting order
  EXPECT_EQ(fired[1].pairs, SaveLoadPairs(id2, 1));
  // There are no "checking file" lines, because the bundle check runs only for requests of two or
  // more files.
  EXPECT_EQ(TakeConsole(), (std::vector<std::string>{"LOAD: numFiles 1, numBundleFiles 0\n",
                                                     "LOAD: numFiles 1, numBundleFiles 0\n"}));
  CallReal("buffer_delete", Args().N(g));
  EXPECT_EQ(Get(g), nullptr);
}

// The first load tries default/bare.bin, then bare.bin, which is in the bundle; size 2 cuts xyz to
// xy. The second finds nothing under either name and reports status 0, yet its event still comes
// and its buffer is released.
TEST_F(BufferAsync, LoadFallsBackToTheBareNameThenFails) {
  WriteFile(BundlePath("bare.bin"), "xyz");
  const double b = Create(0, eBuffer_Grow);
  CallReal("buffer_load_async", Args().N(b).S("bare.bin").N(0).N(2));
  const double missing = CallReal("buffer_load_async", Args().N(b).S("nowhere.bin").N(0).N(-1));
  ProcessHttpEvents();
  EXPECT_EQ(Get(b)->m_size, 2);
  EXPECT_EQ(std::memcmp(Get(b)->Data(), "xy", 2), 0);
  const auto fired = EventMaps_TakeFired();
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[1].pairs, SaveLoadPairs(missing, 0));
  EXPECT_EQ(Get(b)->m_pendingLoads, 0);
}

TEST_F(BufferAsync, BufferFreedUnderALoadIsKeptUntilTheLoadEnds) {
  WriteFile(SavePath("default/f.bin"), "data");
  const double b = Create(8, eBuffer_Fixed);
  IBuffer* held = Get(b);
  CallReal("buffer_load_async", Args().N(b).S("f.bin").N(0).N(-1));
  Buffer_Free(static_cast<int32_t>(b));  // the runner frees it regardless
  EXPECT_EQ(Get(b), nullptr);
  // The slot is reused at once; the load must not land in the new buffer.
  const double other = Create(8, eBuffer_Fixed);
  // The new buffer gets the old index, so a lookup by index would hit the wrong one; the load
  // record goes by its pointer instead.
  EXPECT_EQ(other, b);
  EXPECT_FALSE(Buffer_IsInTable(held));
  ProcessHttpEvents();  // ASan: the held buffer is still alive here and deleted after
  EXPECT_EQ(Get(other)->Data()[0], 0);
  EXPECT_EQ(EventMaps_TakeFired().size(), 1u);
}

TEST_F(BufferAsync, GroupsOfLoadsAndTheirRefusals) {
  WriteFile(SavePath("slot/one.bin"), "1");
  WriteFile(SavePath("slot/two.bin"), "2");
  const double a = Create(0, eBuffer_Grow), c = Create(0, eBuffer_Grow);
  CallReal("buffer_async_group_begin", Args().S("slot"));
  CallReal("buffer_load_async", Args().N(a).S("one.bin").N(0).N(-1));
  // The group already holds a load, so the save is refused, but the group stays open and takes the
  // next load.
  EXPECT_EQ(CallReal("buffer_save_async", Args().N(c).S("x.bin").N(0).N(-1)), -1);
  EXPECT_EQ(TakeErrors(), std::vector<std::string>{"mixing async save and loads in the same group"});
  CallReal("buffer_load_async", Args().N(c).S("two.bin").N(0).N(-1));
  const double id = CallReal("buffer_async_group_end", Args());
  ProcessHttpEvents();
  EXPECT_EQ(Get(a)->Data()[0], '1');
  EXPECT_EQ(Get(c)->Data()[0], '2');
  auto fired = EventMaps_TakeFired();
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].pairs, SaveLoadPairs(id, 1));
  // New records go to the front of the list, so two.bin, queued last, is checked first.
  EXPECT_EQ(TakeConsole(), (std::vector<std::string>{"LOAD: checking file two.bin\n", "LOAD: checking file one.bin\n",
                                                     "LOAD: numFiles 2, numBundleFiles 0\n"}));
  // A bundle file in a group of loads refuses the group and closes it.
  WriteFile(BundlePath("shipped.bin"), "s");
  CallReal("buffer_async_group_begin", Args().S("mixed"));
  CallReal("buffer_load_async", Args().N(a).S("shipped.bin").N(0).N(-1));
  CallReal("buffer_load_async", Args().N(c).S("two.bin").N(0).N(-1));
  // One bundle file drops the whole group: two.bin is checked first and passes, then the check
  // stops at shipped.bin.
  EXPECT_EQ(CallReal("buffer_async_group_end", Args()), -1);
  EXPECT_FALSE(BufferAsync_GroupIsOpen());
  EXPECT_EQ(TakeErrors(), std::vector<std::string>{"Do not mix buffer loads from bundle and savedata in one group."});
  EXPECT_EQ(TakeConsole(), (std::vector<std::string>{"LOAD: checking file two.bin\n",
                                                     "LOAD: checking file shipped.bin\n",
                                                     "LOAD: numFiles 2, numBundleFiles 1\n"}));
  EXPECT_EQ(Get(a)->m_pendingLoads, 0);  // released with the dropped records
  EXPECT_EQ(Get(c)->m_pendingLoads, 0);
  // The refusal comes before a request is created, so there is none to clean up.
  EXPECT_EQ(Async_CountRecords(), 0);
}

TEST_F(BufferAsync, GroupMessages) {
  CallReal("buffer_async_group_begin", Args().S("has blank"));
  CallReal("buffer_async_group_begin", Args().S("a/b"));
  EXPECT_FALSE(BufferAsync_GroupIsOpen());
  EXPECT_EQ(CallReal("buffer_async_group_end", Args()), -1);
  CallReal("buffer_async_group_begin", Args().S("ok"));
  CallReal("buffer_async_group_begin", Args().S("again"));
  // Ending a group with nothing queued reports an error and does not close it, which is why the
  // third begin is refused too.
  EXPECT_EQ(CallReal("buffer_async_group_end", Args()), -1);
  EXPECT_TRUE(BufferAsync_GroupIsOpen());  // an empty group stays open
  CallReal("buffer_async_group_begin", Args().S("third"));
  EXPECT_EQ(CallReal("buffer_save_async", Args().N(99).S("x").N(0).N(-1)), -1);
  EXPECT_EQ(TakeErrors(), (std::vector<std::string>{
                              "Group name should not contain whitespace or slash characters.",
                              "Group name should not contain whitespace or slash characters.",
                              "no matching buffer_group_begin", "only one buffer group at a time",
                              "no content in group to save", "only one buffer group at a time",
                              "Illegal Buffer Index 99"}));
  EXPECT_EQ(CallReal("buffer_async_group_option", Args().S("subtitle").S("hello")), 1);
  EXPECT_STREQ(BufferAsync_Options().subtitle, "hello");
  EXPECT_EQ(CallReal("buffer_async_group_option", Args().S("ps4_titleid").S("")), 1);
  // An empty title id is stored as null, whereas an empty subtitle would be kept as text.
  EXPECT_EQ(BufferAsync_Options().ps4TitleId, nullptr);
  EXPECT_EQ(CallReal("buffer_async_group_option", Args().S("showdialog").N(1)), 1);
  EXPECT_EQ(CallReal("buffer_async_group_option", Args().S("ps5_nospace_dialog").N(2)), 0);
  EXPECT_TRUE(BufferAsync_Options().ps5NoSpaceDialog);
  EXPECT_EQ(CallReal("buffer_async_group_option", Args().S("bogus").N(2)), 0);
  EXPECT_EQ(TakeConsole(), std::vector<std::string>{"unknown option bogus passed to F_BUFFER_Async_Group_Option\n"});
}

// An absolute name is used as it stands, so the group folder is neither put in front of it nor
// created.
TEST_F(BufferAsync, AbsoluteNamesIgnoreTheGroupFolder) {
  const double b = Create(0, eBuffer_Grow);
  CallReal("buffer_write", Args().N(b).N(eBuffer_Text).S("abs"));
  const std::string target = SavePath("elsewhere/abs.dat");
  CallReal("buffer_async_group_begin", Args().S("grp"));
  CallReal("buffer_save_async", Args().N(b).S(target.c_str()).N(0).N(-1));
  CallReal("buffer_async_group_end", Args());
  ProcessHttpEvents();
  EXPECT_EQ(ReadFile(target), "abs");
  EXPECT_FALSE(std::filesystem::exists(SavePath("grp")));
}

TEST_F(BufferAsync, QueueServicesWithOwnCompletion) {
  // Static, so the lambda can count without a capture; with one it would not convert to the
  // BufferAsyncComplete function pointer. The reset below covers repeated runs in one process.
  static int calls = 0;
  calls = 0;
  auto complete = [](HTTP_REQ_CONTEXT*, void*, int32_t* map) -> int32_t {
    ++calls;
    *map = EventMaps_Make({{"zip", 1}});
    return 72;
  };
  const double b = Create(0, eBuffer_Grow);
  CallReal("buffer_write", Args().N(b).N(eBuffer_Text).S("z"));
  const int32_t id = BufferAsync_QueueSave(static_cast<int32_t>(b), "z.bin", 0, -1, complete, nullptr, nullptr,
                                           false, "zips");
  EXPECT_GE(id, 0);
  // A bad index fails before a request exists, so complete is not run for it and calls ends at 1.
  EXPECT_EQ(BufferAsync_QueueLoad(1234, "z.bin", 0, -1, complete, nullptr, nullptr, false, nullptr), -1);
  EXPECT_EQ(TakeErrors(), std::vector<std::string>{"Illegal Buffer Index 1234"});
  ProcessHttpEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ReadFile(SavePath("zips/z.bin")), "z");
  const auto fired = EventMaps_TakeFired();
  ASSERT_EQ(fired.size(), 1u);
  // The map is the lambda's alone; id, status and error come only from the default routine.
  EXPECT_EQ(fired[0].pairs, (Pairs{{"zip", 1}}));
}

TEST_F(BufferAsync, ShutDownReleasesQueuedLoads) {
  const double b = Create(4, eBuffer_Fixed);
  CallReal("buffer_async_group_begin", Args().S("g"));
  CallReal("buffer_load_async", Args().N(b).S("f").N(0).N(-1));
  EXPECT_EQ(Get(b)->m_pendingLoads, 1);
  // The load was not yet handed to a request, so the reset has to release it from the pending
  // list.
  BufferAsync_Reset();
  EXPECT_EQ(Get(b)->m_pendingLoads, 0);
  // The reset also closed the group, so this load becomes a request at once.
  CallReal("buffer_load_async", Args().N(b).S("f").N(0).N(-1));
  // In this order the request has to release a buffer that has already left the table.
  Buffer_FreeAll();  // detached, still alive for its request
  Async_FreeAll();   // the request goes without delivery and takes the buffer with it
  EXPECT_TRUE(EventMaps_TakeFired().empty());
}

}  // namespace
