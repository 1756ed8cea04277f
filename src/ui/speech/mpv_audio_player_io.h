#pragma once

// The desktop audio player: one libmpv handle that plays MP3 only.
//
// The handle is made safe for bytes from the network: no video, no
// configuration files or scripts, no youtube-dl, no key bindings, no
// following of references or unsafe playlists, and every load forces the
// MP3 demuxer, so a body that is not MP3 fails to load and never opens
// anything it names. Bytes in memory reach mpv through a private stream
// protocol ("mivormem://<n>") whose callbacks run on mpv's threads and read
// shared, immutable bytes.
//
// mpv's wake-up callback only queues a drain of its events onto the
// interface thread; all state lives there. A load ends at FILE_LOADED of its
// playlist entry and fails at its END_FILE (error or stop); the entry sounds
// from play() once mpv reported PLAYBACK_RESTART for it, and completes at its
// END_FILE with reason EOF. Interface thread only.

#include "ui/common/one_shot.h"
#include "ui/speech/audio_player.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

struct mpv_handle;
struct mpv_event;

namespace mivor::ui {

struct MpvLibrary;

class MpvAudioPlayer final : public AudioPlayer {
    Q_OBJECT

public:
    // `audioOutput` is mpv's "ao" ("null" in tests: no sound card needed;
    // empty: mpv's choice). When mpv cannot start (for example LC_NUMERIC is
    // not "C"), the player is unavailable: startFailure() says why and every
    // load fails with "Audio player unavailable". Never throws.
    explicit MpvAudioPlayer(const std::string& audioOutput = {}, QObject* parent = nullptr);
    ~MpvAudioPlayer() override;

    // Why mpv did not start; absent when it did.
    const std::optional<std::string>& startFailure() const noexcept { return m_startFailure; }
    bool available() const noexcept { return m_handle != nullptr; }

    void stop() override;
    QCoro::Task<void> loadFile(std::string path) override;
    QCoro::Task<void> loadSource(MemoryAudioSource source) override;
    void play() override;
    void release() override;
    AudioPlayerState state() const override { return m_state; }

    // The playlist entries mpv holds now (tests: a refused body opened no
    // second entry).
    std::int64_t playlistCount() const;

private:
    struct MemorySources;
    struct PendingLoad {
        std::uint64_t replyId = 0;
        std::optional<std::int64_t> entryId;
        OneShot<bool> done;
    };

    static void onWakeUp(void* context);
    QCoro::Task<void> load(std::string url);
    void drainEvents();
    void handleEvent(const mpv_event& event);
    void entryLoaded(std::int64_t entryId);
    void entryEnded(std::int64_t entryId, int reason, int error);
    void failPendingLoad(const std::string& text);
    void setState(AudioPlayerState state);

    std::shared_ptr<MemorySources> m_sources;
    // Set once the library is open; never null while m_handle is set.
    const MpvLibrary* m_mpv = nullptr;
    mpv_handle* m_handle = nullptr;
    std::optional<std::string> m_startFailure;
    std::atomic<bool> m_drainQueued{false};

    std::uint64_t m_nextReplyId = 0;
    std::optional<PendingLoad> m_pending;
    // What mpv reported for entries before their load's reply named them.
    std::map<std::int64_t, std::optional<std::string>> m_earlyOutcomes;
    std::optional<std::int64_t> m_startedEntry;
    std::optional<std::int64_t> m_currentEntry;
    bool m_restarted = false;
    bool m_playRequested = false;
    AudioPlayerState m_state;
};

}  // namespace mivor::ui
