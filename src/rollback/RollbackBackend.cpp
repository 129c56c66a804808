/*
 * Runs rollback sessions on one machine and forwards the session functions to the backend in use.
 * LocalBackend holds back the start until Idle may announce it with event 1003, and until then
 * both backends refuse local input. After that a frame goes AddLocalInput, SynchronizeInput,
 * AdvanceFrame: input is gathered in records, handed to the game, then cleared. In the sync test
 * AdvanceFrame also loads the previous frame and has the listener run the game again, which calls
 * back into SynchronizeInput and AdvanceFrame while m_rollingBack is set.
 */
#include "rollback/RollbackBackend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rollback/SessionListener.h"

// ---------------------------------------------------------------- shared by both

int32_t LocalBackend::Idle() {
  // With neither manual start nor preferences the first Idle starts the session. Either option
  // alone holds it until StartGame has set m_started.
  if (!m_running && ((!m_manualStart && !m_usePrefs) || m_started)) {
    SessionEvent running;
    running.code = 1003;
    m_listener->OnEvent(running);
    // Set after the listener returns, so input added from inside its handler for 1003 is still
    // refused. From here on the event is not sent again.
    m_running = true;
  }
  return kRollbackOk;
}

// Only notes the request; the next Idle sends the running event. With preferences in use they must
// have been accepted first.
int32_t LocalBackend::StartGame() {
  if (m_usePrefs && !m_prefsSet) return kRollbackInvalidRequest;
  m_started = true;
  return kRollbackOk;
}

int32_t LocalBackend::Chat(const char* text, int32_t recipient) {
  SessionEvent chat;
  chat.code = 1013;
  chat.player = 0;
  chat.a = recipient;
  // snprintf cuts a long text to the size of the event's buffer and still terminates it; a null
  // text becomes an empty one.
  std::snprintf(chat.text, sizeof chat.text, "%s", text ? text : "");
  m_listener->OnEvent(chat);
  return kRollbackOk;
}

// Preferences are accepted only before the session runs, and may be given again until then. Zero
// bytes with a null pointer are valid and count as set, which lets StartGame through.
int32_t LocalBackend::Prefs(const uint8_t* bytes, int32_t size, int32_t player) {
  if (!m_usePrefs || m_running) return kRollbackInvalidRequest;
  if (size > kRollbackPrefsMaxBytes) return kRollbackPrefsTooLarge;
  // A negative size passes the upper limit above, so it is caught here.
  if (size < 0 || (size > 0 && !bytes)) return kRollbackInvalidRequest;
  SessionEvent prefs;
  prefs.code = 1014;
  prefs.player = player;
  prefs.a = size;
  // The backend keeps no copy of the bytes, only the fact that they were given.
  prefs.bytes = bytes;
  m_listener->OnEvent(prefs);
  m_prefsSet = true;
  return kRollbackOk;
}

namespace {

// Input bytes ORed into a record; more than a record holds is refused.
bool OrInputInto(GameInput* input, const uint8_t* bytes, int32_t size) {
  // Everything is checked before the first byte is written, so a refused input leaves the record
  // as it was.
  if (size < 0 || size > kGameInputMaxBytes || (size > 0 && !bytes)) return false;
  // Several inputs in one frame add up: 0x01 and then 0x04 leave 0x05. Bytes past size keep their
  // value.
  for (int32_t k = 0; k < size; ++k) input->bits[k] |= bytes[k];
  return true;
}

}  // namespace

// ---------------------------------------------------------------- single player

SinglePlayerBackend::SinglePlayerBackend(SessionListener* listener, bool manualStart, bool usePrefs)
    : LocalBackend(listener, manualStart, usePrefs) {}

int32_t SinglePlayerBackend::AddPlayer(const RollbackPlayer& player, int32_t* handle) {
  // The one player has number 1 and handle 0. On refusal the handle is not written.
  if (player.number != 1) return kRollbackPlayerOutOfRange;
  *handle = 0;
  return kRollbackOk;
}

// The handle is ignored, as there is just one record to add to.
int32_t SinglePlayerBackend::AddLocalInput(int32_t, const uint8_t* bytes, int32_t size) {
  if (!m_running) return kRollbackNotRunning;
  return OrInputInto(&m_input, bytes, size) ? kRollbackOk : kRollbackInvalidRequest;
}

int32_t SinglePlayerBackend::SynchronizeInput(uint8_t* bytes, int32_t size, int32_t* disconnectFlags) {
  if (size < 0 || size > kGameInputMaxBytes) return kRollbackInvalidRequest;
  // Reading does not use the input up, so a second call in the same frame gives the same bytes;
  // AdvanceFrame clears them.
  std::memcpy(bytes, m_input.bits, size_t(size));
  if (disconnectFlags) *disconnectFlags = 0;
  return kRollbackOk;
}

int32_t SinglePlayerBackend::AdvanceFrame() {
  ++m_frame;
  std::memset(m_input.bits, 0, sizeof m_input.bits);
  return kRollbackOk;
}

// ---------------------------------------------------------------- sync test

SyncTestBackend::SyncTestBackend(SessionListener* listener, const char*, int32_t players, int32_t inputSize,
                                 bool manualStart, bool usePrefs)
    : LocalBackend(listener, manualStart, usePrefs),
      m_players(players > 0 ? players : 0),
      // A record holds 30 bytes: a larger input would run past it.
      m_inputSize(inputSize < 0 ? 0 : inputSize > kGameInputMaxBytes ? kGameInputMaxBytes : inputSize),
      m_current(size_t(m_players)),
      m_last(size_t(m_players)) {
  // Sync gets the same listener as the backend, since saving and loading the game's state goes
  // through it.
  SyncConfig config;
  config.listener = listener;
  config.predictionFrames = 8;
  m_sync.Init(config);
}

// Player numbers count from 1 and handles from 0, so number 3 gets handle 2, the index of its
// record.
int32_t SyncTestBackend::AddPlayer(const RollbackPlayer& player, int32_t* handle) {
  if (player.number < 1 || player.number > m_players) return kRollbackPlayerOutOfRange;
  *handle = player.number - 1;
  return kRollbackOk;
}

int32_t SyncTestBackend::AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) {
  if (!m_running) return kRollbackNotRunning;
  if (handle < 0 || handle >= m_players) return kRollbackPlayerOutOfRange;
  // Goes to m_current, which a replay does not read. Up to 30 bytes are accepted, but
  // SynchronizeInput hands out only the first m_inputSize of them.
  return OrInputInto(&m_current[size_t(handle)], bytes, size) ? kRollbackOk : kRollbackInvalidRequest;
}

int32_t SyncTestBackend::SynchronizeInput(uint8_t* bytes, int32_t size, int32_t* disconnectFlags) {
  // Every player's record goes out: the room given must hold them all.
  if (size < m_players * m_inputSize) return kRollbackInvalidRequest;
  if (!m_rollingBack) {
    // Saves the starting state before any frame has changed it; later states are saved as frames
    // advance.
    if (m_sync.FrameCount() == 0) m_sync.SaveCurrentFrame();
    // Players after the first get fresh random bytes in place of their gathered input. This is
    // done in live frames only, since new bytes in a replay would make it differ from the run it
    // repeats.
    if (m_randomInput)
      for (int32_t p = 1; p < m_players; ++p)
        for (int32_t k = 0; k < m_inputSize; ++k) m_current[size_t(p)].bits[k] = static_cast<uint8_t>(std::rand() & 0xFF);
  }
  // m_last records what the game is given. A live AdvanceFrame copies it to m_saved, and the
  // replay gets that copy back.
  m_last = m_rollingBack ? m_saved : m_current;
  for (int32_t p = 0; p < m_players; ++p)
    std::memcpy(bytes + p * m_inputSize, m_last[size_t(p)].bits, size_t(m_inputSize));
  if (disconnectFlags) *disconnectFlags = 0;
  return kRollbackOk;
}

// Traced for the second live frame: f0 is 1 and f is 2, the state at 1 is loaded, the game runs
// once more up to 2, and the two checksums for 2 are compared.
int32_t SyncTestBackend::AdvanceFrame() {
  const int32_t f0 = m_sync.FrameCount();
  m_sync.IncrementFrame();
  for (GameInput& input : m_current) std::memset(input.bits, 0, sizeof input.bits);
  // This is the call made from within the replay. Returning here ends the nesting; going on would
  // start a replay of the replay.
  if (m_rollingBack) return kRollbackOk;

  const int32_t f = m_sync.FrameCount();
  const SavedFrame& live = m_sync.GetLastSavedFrame();
  m_savedFrame = f;
  m_saved = m_last;
  // Copied before the replay, which saves this frame number again. A null state gives an empty
  // copy.
  m_savedState.assign(live.state, live.state + (live.state ? live.stateSize : 0));
  m_savedChecksum = live.checksum;
  // The frame of a room change and the first frame are not replayed.
  if (f0 == m_syncFrame || f0 == m_syncFrame + 1) {
    // Marked as verified though not replayed, so that the next replay starts from here.
    // m_syncFrame begins at -1, so the first frame (f0 of 0) matches the second test; a
    // SyncOnFrame at count 5 skips the frames begun at 5 and 6.
    m_lastVerified = f;
    return kRollbackOk;
  }
  if (f <= m_lastVerified) return kRollbackOk;

  m_sync.LoadFrame(m_lastVerified);
  // Must be set before the listener runs the game, as it makes SynchronizeInput return m_saved and
  // the nested AdvanceFrame return early.
  m_rollingBack = true;
  m_listener->AdvanceFrame();
  // Holds only if the listener advanced exactly one frame: from 1 back to 2 in the example above.
  if (m_savedFrame != m_sync.FrameCount()) {
    std::fprintf(stderr, "Frame number %d does not match saved frame number %d\n", m_savedFrame, f);
    Rollback_DebugBreak();
  }
  const SavedFrame& replayed = m_sync.GetLastSavedFrame();
  if (replayed.checksum != m_savedChecksum) {
    const int32_t savedSize = static_cast<int32_t>(m_savedState.size());
    m_listener->LogState("state-original.log", m_savedState.data(), savedSize);
    m_listener->LogState("state-rollback.log", replayed.state, replayed.stateSize);
    m_listener->CompareStates(m_savedState.data(), savedSize, replayed.state, replayed.stateSize);
    std::fprintf(stderr, "Checksum for frame %d does not match saved (%d != %d)\n", f, replayed.checksum,
                 m_savedChecksum);
    Rollback_DebugBreak();
  }
  // Reached after a mismatch too if Rollback_DebugBreak returns. The frame then counts as verified
  // and the game continues from the replayed state.
  m_lastVerified = f;
  m_rollingBack = false;
  return kRollbackOk;
}

int32_t SyncTestBackend::SetRandomInput(bool on) {
  m_randomInput = on;
  return kRollbackOk;
}

int32_t SyncTestBackend::SyncOnFrame(int32_t) {
  // The argument is ignored; the backend's own frame count decides which frames AdvanceFrame
  // skips.
  m_syncFrame = m_sync.FrameCount();
  return kRollbackOk;
}

int32_t SyncTestBackend::ConfirmedFrame() {
  // Between live frames the last completed one is the count less one, so a count of 2 gives 1.
  // Before the first frame the -1 is raised to 0.
  const int32_t frame = m_sync.FrameCount() - (m_rollingBack ? 0 : 1);
  return frame < 0 ? 0 : frame;
}

// ---------------------------------------------------------------- the handle

void RollbackSession_Init(RollbackSession* session) { *session = RollbackSession{}; }

int32_t RollbackSession_StartSinglePlayer(RollbackSession* session, SessionListener* listener, bool manualStart,
                                          bool usePrefs) {
  // Made first, then swapped in: the old backend goes only once the new one exists.
  std::unique_ptr<Backend> backend = std::make_unique<SinglePlayerBackend>(listener, manualStart, usePrefs);
  // The old backend now sits in the local pointer and is destroyed on return. The session must not
  // be null here, and its stats are not reset.
  session->backend.swap(backend);
  return kRollbackOk;
}

int32_t RollbackSession_StartSyncTest(RollbackSession* session, SessionListener* listener, const char* gameName,
                                      int32_t players, int32_t inputSize, bool manualStart, bool usePrefs) {
  std::unique_ptr<Backend> backend =
      std::make_unique<SyncTestBackend>(listener, gameName, players, inputSize, manualStart, usePrefs);
  session->backend.swap(backend);
  return kRollbackOk;
}

namespace {

// Answers `without` for a null session or one with no backend, so the functions below need no
// checks of their own.
template <typename Call>
int32_t ForwardToBackend(RollbackSession* session, Call call, int32_t without = kRollbackNoSession) {
  return session && session->backend ? call(*session->backend) : without;
}

}  // namespace

int32_t RollbackSession_Idle(RollbackSession* session) {
  return ForwardToBackend(session, [session](Backend& b) {
    const int32_t result = b.Idle();
    // Refreshes the stats on each Idle. The local backends inherit the empty GetNetworkStats, so
    // for them the stats stay as they were.
    b.GetNetworkStats(&session->stats);
    return result;
  });
}
int32_t RollbackSession_AddPlayer(RollbackSession* session, const RollbackPlayer& player, int32_t* handle) {
  return ForwardToBackend(session, [&](Backend& b) { return b.AddPlayer(player, handle); });
}
int32_t RollbackSession_AddLocalInput(RollbackSession* session, int32_t handle, const uint8_t* bytes, int32_t size) {
  return ForwardToBackend(session, [&](Backend& b) { return b.AddLocalInput(handle, bytes, size); });
}
int32_t RollbackSession_SynchronizeInput(RollbackSession* session, uint8_t* bytes, int32_t size,
                                         int32_t* disconnectFlags) {
  return ForwardToBackend(session, [&](Backend& b) { return b.SynchronizeInput(bytes, size, disconnectFlags); });
}
int32_t RollbackSession_AdvanceFrame(RollbackSession* session) {
  return ForwardToBackend(session, [](Backend& b) { return b.AdvanceFrame(); });
}
int32_t RollbackSession_SetFrameDelay(RollbackSession* session, int32_t frames) {
  return ForwardToBackend(session, [&](Backend& b) { return b.SetFrameDelay(frames); });
}
int32_t RollbackSession_SetExtraLatency(RollbackSession* session, int32_t amount) {
  return ForwardToBackend(session, [&](Backend& b) { return b.SetExtraLatency(amount); });
}
int32_t RollbackSession_SetPlayerPrefs(RollbackSession* session, const uint8_t* bytes, int32_t size) {
  return ForwardToBackend(session, [&](Backend& b) { return b.SetPlayerPrefs(bytes, size); });
}
int32_t RollbackSession_SetPlayerPrefsFor(RollbackSession* session, const uint8_t* bytes, int32_t size, int32_t player) {
  return ForwardToBackend(session, [&](Backend& b) { return b.SetPlayerPrefsFor(bytes, size, player); });
}
int32_t RollbackSession_SyncOnFrame(RollbackSession* session, int32_t value) {
  return ForwardToBackend(session, [&](Backend& b) { return b.SyncOnFrame(value); });
}
int32_t RollbackSession_SetRandomInput(RollbackSession* session, bool on) {
  return ForwardToBackend(session, [&](Backend& b) { return b.SetRandomInput(on); });
}
int32_t RollbackSession_StartGame(RollbackSession* session) {
  return ForwardToBackend(session, [](Backend& b) { return b.StartGame(); });
}
int32_t RollbackSession_ConfirmedFrame(RollbackSession* session) {
  // Without a backend the answer is -1, since kRollbackNoSession is 1 and would read as a frame
  // number.
  return ForwardToBackend(session, [](Backend& b) { return b.ConfirmedFrame(); }, -1);
}
