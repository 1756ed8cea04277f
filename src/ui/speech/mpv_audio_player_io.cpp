// MpvAudioPlayer: the libmpv handle, its private memory stream protocol and
// the drain of its events on the interface thread.
//
// Invariants: at most one pending load; m_currentEntry is the playlist entry
// whose load completed and that has neither ended nor been stopped; the
// memory protocol serves only the source of the latest memory load (an
// opened stream keeps its own copy of the shared bytes until mpv closes it).

#include "ui/speech/mpv_audio_player_io.h"

#include "core/errors.h"
#include "ui/speech/mpv_library_io.h"

#include <QMetaObject>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <utility>

namespace mivor::ui {
namespace {

// The URL scheme registered with mpv for in-memory sources. serveOnly builds URLs with it, and
// open accepts only URLs that start with it.
constexpr const char* kProtocol = "mivormem";
// The failure text of every load while the handle never started or has been released.
constexpr const char* kUnavailable = "Audio player unavailable";
// Per-file options of every load: only MP3 is ever demuxed, so the service's
// bytes cannot steer mpv to a playlist or another format.
constexpr const char* kPerFileOptions = "demuxer=lavf,demuxer-lavf-format=mp3";

// Options set before the handle starts, as name and value.
constexpr const char* kOptions[][2] = {
    {"vid", "no"},
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"input-default-bindings", "no"},
    {"access-references", "no"},
    {"load-unsafe-playlists", "no"},
    {"idle", "yes"},
};

// One open memory stream with its read position. It holds its own copy of the source, so the
// shared bytes stay alive after serveOnly or clear drops the map's copy.
struct StreamCookie {
    MemoryAudioSource source;
    std::size_t position = 0;
};

// Copies up to `bytes` from the position, clamped to the end of the source, and advances. With 100
// bytes, position 90 and 64 asked, it copies 10 and returns 10. At the end it returns 0, and -1 if
// the request throws.
std::int64_t readStream(void* cookie, char* buffer, std::uint64_t bytes) {
    auto* stream = static_cast<StreamCookie*>(cookie);
    try {
        const std::size_t end = std::min<std::size_t>(stream->source.size(), stream->position + bytes);
        const StreamAudioResponse chunk = stream->source.request(stream->position, end);
        std::memcpy(buffer, chunk.chunk.data(), chunk.chunk.size());
        stream->position = end;
        return static_cast<std::int64_t>(chunk.chunk.size());
    } catch (...) {
        return -1;
    }
}

// Accepts any offset from 0 up to and including the size. A seek to the size makes the next read
// return 0.
std::int64_t seekStream(void* cookie, std::int64_t offset) {
    auto* stream = static_cast<StreamCookie*>(cookie);
    if (offset < 0 || static_cast<std::uint64_t>(offset) > stream->source.size()) {
        return MPV_ERROR_GENERIC;
    }
    stream->position = static_cast<std::size_t>(offset);
    return offset;
}

std::int64_t streamSize(void* cookie) {
    return static_cast<std::int64_t>(static_cast<StreamCookie*>(cookie)->source.size());
}

// mpv calls this when it closes the stream. It deletes the cookie made in open, dropping that
// stream's copy of the source.
void closeStream(void* cookie) {
    delete static_cast<StreamCookie*>(cookie);
}

}  // namespace

// The sources the memory protocol serves, read by mpv's threads.
struct MpvAudioPlayer::MemorySources {
    // Guards byNumber, which open reads on mpv's threads while serveOnly and clear change it.
    std::mutex mutex;
    // Numbers only grow, so the URL of an earlier load never finds the current source.
    std::uint64_t next = 0;
    std::map<std::uint64_t, MemoryAudioSource> byNumber;

    // Serves `source` alone from now on; returns its URL.
    std::string serveOnly(MemoryAudioSource source) {
        const std::lock_guard lock(mutex);
        // The previous source goes first. A stream mpv already opened keeps its cookie's copy.
        byNumber.clear();
        const std::uint64_t number = ++next;
        byNumber.emplace(number, std::move(source));
        return std::string(kProtocol) + "://" + std::to_string(number);
    }

    void clear() {
        const std::lock_guard lock(mutex);
        byNumber.clear();
    }

    static int open(void* self, char* uri, mpv_stream_cb_info* info) {
        auto* sources = static_cast<MemorySources*>(self);
        try {
            const std::string prefix = std::string(kProtocol) + "://";
            const std::string text(uri);
            if (text.rfind(prefix, 0) != 0) {
                return MPV_ERROR_LOADING_FAILED;
            }
            // A rest that does not start with a digit makes stoull throw, which becomes a loading
            // failure below.
            const std::uint64_t number = std::stoull(text.substr(prefix.size()));
            const std::lock_guard lock(sources->mutex);
            const auto found = sources->byNumber.find(number);
            if (found == sources->byNumber.end()) {
                return MPV_ERROR_LOADING_FAILED;
            }
            // The cookie copies the source, so the stream can outlive a later serveOnly or clear.
            // closeStream deletes it.
            info->cookie = new StreamCookie{found->second, 0};
        } catch (...) {
            return MPV_ERROR_LOADING_FAILED;
        }
        info->read_fn = readStream;
        info->seek_fn = seekStream;
        info->size_fn = streamSize;
        info->close_fn = closeStream;
        return 0;
    }
};

// A failing step records m_startFailure and returns with m_handle still null, so later loads fail
// with kUnavailable and stop, play and release do nothing. A handle already created is destroyed
// by fail.
MpvAudioPlayer::MpvAudioPlayer(const std::string& audioOutput, QObject* parent)
    : AudioPlayer(parent), m_sources(std::make_shared<MemorySources>()) {
    try {
        m_mpv = &mpvLibrary();
    } catch (const std::exception& failure) {
        m_startFailure = failure.what();
        return;
    }
    mpv_handle* handle = m_mpv->create();
    if (handle == nullptr) {
        // mpv refuses unless LC_NUMERIC is "C" (main sets it), or when out of
        // memory.
        m_startFailure = "mpv_create failed";
        return;
    }
    auto fail = [&](const std::string& what, int error) {
        m_startFailure = what + ": " + m_mpv->errorString(error);
        m_mpv->terminateDestroy(handle);
    };
    for (const auto& option : kOptions) {
        if (const int error = m_mpv->setOptionString(handle, option[0], option[1]); error < 0) {
            fail(std::string("mpv option ") + option[0], error);
            return;
        }
    }
    if (!audioOutput.empty()) {
        if (const int error = m_mpv->setOptionString(handle, "ao", audioOutput.c_str()); error < 0) {
            fail("mpv option ao", error);
            return;
        }
    }
    if (const int error = m_mpv->initialize(handle); error < 0) {
        fail("mpv_initialize", error);
        return;
    }
    if (const int error = m_mpv->streamCbAddRo(handle, kProtocol, m_sources.get(), &MemorySources::open);
        error < 0) {
        fail("mpv_stream_cb_add_ro", error);
        return;
    }
    // m_handle is set only once every step has succeeded, and the wake-up callback is registered
    // last.
    m_handle = handle;
    m_mpv->setWakeupCallback(m_handle, &MpvAudioPlayer::onWakeUp, this);
}

MpvAudioPlayer::~MpvAudioPlayer() {
    release();
}

void MpvAudioPlayer::onWakeUp(void* context) {
    // On one of mpv's threads: only queue a drain, once until it ran.
    auto* self = static_cast<MpvAudioPlayer*>(context);
    // Many wake-ups collapse into one queued drain. drainEvents clears the flag before reading, so
    // a wake-up during a drain queues another.
    if (!self->m_drainQueued.exchange(true)) {
        QMetaObject::invokeMethod(self, [self] { self->drainEvents(); }, Qt::QueuedConnection);
    }
}

void MpvAudioPlayer::stop() {
    if (m_handle == nullptr) {
        return;
    }
    // The pending load fails first, so its awaiter sees "Loading stopped". The end-file event mpv
    // sends later finds neither a pending load nor a current entry, and is ignored.
    failPendingLoad("Loading stopped");
    m_sources->clear();
    m_currentEntry.reset();
    m_restarted = false;
    m_playRequested = false;
    const char* args[] = {"stop", nullptr};
    m_mpv->commandAsync(m_handle, 0, args);
    setState({false, AudioProcessingState::idle});
}

QCoro::Task<void> MpvAudioPlayer::loadFile(std::string path) {
    // A relative path could otherwise read as a protocol ("x://...").
    if (!path.empty() && path.front() != '/') {
        path = "./" + path;
    }
    return load(std::move(path));
}

QCoro::Task<void> MpvAudioPlayer::loadSource(MemoryAudioSource source) {
    if (m_handle == nullptr) {
        // Without a handle no source is registered; load's task then fails with kUnavailable.
        return load({});
    }
    return load(m_sources->serveOnly(std::move(source)));
}

QCoro::Task<void> MpvAudioPlayer::load(std::string url) {
    if (m_handle == nullptr) {
        throw core::PlainException(kUnavailable);
    }
    // Every per-entry flag is reset, so outcomes from the replaced entry cannot complete this
    // load.
    failPendingLoad("Loading replaced");
    m_earlyOutcomes.clear();
    m_currentEntry.reset();
    m_restarted = false;
    m_playRequested = false;
    PendingLoad pending;
    // The reply id ties mpv's command reply to this load. handleEvent ignores replies to other
    // ids.
    pending.replyId = ++m_nextReplyId;
    // Taken before the move because failPendingLoad below can reset m_pending before the await
    // runs.
    const OneShot<bool> done = pending.done;
    m_pending = std::move(pending);
    setState({false, AudioProcessingState::loading});
    // The entry waits for play(); commands run in the order they are sent.
    int paused = 1;
    m_mpv->setPropertyAsync(m_handle, 0, "pause", MPV_FORMAT_FLAG, &paused);
    const char* args[] = {"loadfile", url.c_str(), "replace", kPerFileOptions, nullptr};
    if (const int error = m_mpv->commandAsync(m_handle, m_pending->replyId, args); error < 0) {
        // A command that cannot even be sent fails the load at once, and the await then throws
        // that error text.
        failPendingLoad(m_mpv->errorString(error));
    }
    co_await done;
}

// Unpauses the current entry. The state turns playing here only if playback has already restarted.
// Otherwise the PLAYBACK_RESTART event does it, because m_playRequested is now set.
void MpvAudioPlayer::play() {
    if (m_handle == nullptr || !m_currentEntry) {
        return;
    }
    m_playRequested = true;
    int paused = 0;
    m_mpv->setPropertyAsync(m_handle, 0, "pause", MPV_FORMAT_FLAG, &paused);
    if (m_restarted) {
        setState({true, AudioProcessingState::ready});
    }
}

void MpvAudioPlayer::release() {
    if (m_handle == nullptr) {
        return;
    }
    // The pending load fails and the wake-up callback is detached before the handle goes. With
    // m_handle null afterwards, later calls do nothing, or fail with kUnavailable.
    failPendingLoad(kUnavailable);
    m_mpv->setWakeupCallback(m_handle, nullptr, nullptr);
    // Waits for mpv's threads; streams still open are closed before it
    // returns, so the sources may go afterwards.
    m_mpv->terminateDestroy(m_handle);
    m_handle = nullptr;
    m_sources->clear();
    m_currentEntry.reset();
    setState({false, AudioProcessingState::idle});
}

// Gives 0 when there is no handle.
std::int64_t MpvAudioPlayer::playlistCount() const {
    std::int64_t count = 0;
    if (m_handle != nullptr) {
        m_mpv->getProperty(m_handle, "playlist-count", MPV_FORMAT_INT64, &count);
    }
    return count;
}

void MpvAudioPlayer::drainEvents() {
    // Events are read with timeout 0 until MPV_EVENT_NONE, or until a handler's signal leads to
    // release and m_handle becomes null.
    m_drainQueued.store(false);
    while (m_handle != nullptr) {
        const mpv_event* event = m_mpv->waitEvent(m_handle, 0);
        if (event->event_id == MPV_EVENT_NONE) {
            break;
        }
        handleEvent(*event);
    }
}

void MpvAudioPlayer::handleEvent(const mpv_event& event) {
    switch (event.event_id) {
        case MPV_EVENT_COMMAND_REPLY: {
            // Only the reply to the pending loadfile counts. Replies to pause, stop or older loads
            // carry other ids and are dropped.
            if (!m_pending || event.reply_userdata != m_pending->replyId) {
                return;
            }
            if (event.error < 0) {
                failPendingLoad(m_mpv->errorString(event.error));
                return;
            }
            const mpv_node& result = static_cast<const mpv_event_command*>(event.data)->result;
            // The entry id is taken from the reply's map entry "playlist_entry_id". Without it the
            // load fails.
            if (result.format == MPV_FORMAT_NODE_MAP) {
                for (int i = 0; i < result.u.list->num; ++i) {
                    if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
                        result.u.list->values[i].format == MPV_FORMAT_INT64) {
                        m_pending->entryId = result.u.list->values[i].u.int64;
                    }
                }
            }
            if (!m_pending->entryId) {
                failPendingLoad("mpv named no playlist entry");
                return;
            }
            // The entry's loaded or end event can come before this reply; entryLoaded and
            // entryEnded then store the outcome under its id, and it is applied here. For example,
            // END_FILE for entry 7 with an error comes first, then the reply names 7, so the load
            // fails with that error.
            const auto early = m_earlyOutcomes.find(*m_pending->entryId);
            if (early != m_earlyOutcomes.end()) {
                const std::optional<std::string> outcome = early->second;
                m_earlyOutcomes.clear();
                if (outcome) {
                    failPendingLoad(*outcome);
                } else {
                    entryLoaded(*m_pending->entryId);
                }
            }
            return;
        }
        case MPV_EVENT_START_FILE:
            // Remembers the started entry, because FILE_LOADED carries no entry id.
            m_startedEntry = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
            return;
        case MPV_EVENT_FILE_LOADED:
            if (m_startedEntry) {
                entryLoaded(*m_startedEntry);
            }
            return;
        case MPV_EVENT_PLAYBACK_RESTART:
            // Marks that the current entry is playing out. If play() came first, this is where
            // playing turns true.
            if (m_currentEntry && m_startedEntry == m_currentEntry) {
                m_restarted = true;
                if (m_playRequested && !m_state.playing) {
                    setState({true, AudioProcessingState::ready});
                }
            }
            return;
        case MPV_EVENT_END_FILE: {
            const auto* ended = static_cast<const mpv_event_end_file*>(event.data);
            entryEnded(ended->playlist_entry_id, ended->reason, ended->error);
            return;
        }
        default:
            return;
    }
}

// Before the reply names the pending entry, any loaded entry is stored as an early success. After
// that, only the pending entry completes the load and becomes current: ready, not yet playing,
// awaiting play().
void MpvAudioPlayer::entryLoaded(std::int64_t entryId) {
    if (!m_pending) {
        return;
    }
    if (!m_pending->entryId) {
        m_earlyOutcomes[entryId] = std::nullopt;
        return;
    }
    if (*m_pending->entryId != entryId) {
        return;
    }
    // m_pending is cleared and the state set before completing, so whatever the completion runs
    // sees this load as over.
    OneShot<bool> done = m_pending->done;
    m_pending.reset();
    m_currentEntry = entryId;
    m_restarted = false;
    setState({false, AudioProcessingState::ready});
    done.complete(true);
}

void MpvAudioPlayer::entryEnded(std::int64_t entryId, int reason, int error) {
    // While a load is pending, an end is that load's failure, with mpv's error text for an error
    // and "Loading stopped" otherwise. It is stored as early when the entry is not yet known, and
    // ignored for any other known entry.
    if (m_pending) {
        const std::string text = reason == MPV_END_FILE_REASON_ERROR ? m_mpv->errorString(error) : "Loading stopped";
        if (!m_pending->entryId) {
            m_earlyOutcomes[entryId] = text;
        } else if (*m_pending->entryId == entryId) {
            failPendingLoad(text);
        }
        return;
    }
    if (m_currentEntry != entryId) {
        return;
    }
    m_currentEntry.reset();
    m_restarted = false;
    m_playRequested = false;
    // Outside a load, only the current entry's end matters. Playing to its end gives completed,
    // and any other reason gives idle.
    setState({false, reason == MPV_END_FILE_REASON_EOF ? AudioProcessingState::completed : AudioProcessingState::idle});
}

// Does nothing when no load is pending, so stop, load and release call it unconditionally. It also
// clears the early outcomes, which belonged to the failed load.
void MpvAudioPlayer::failPendingLoad(const std::string& text) {
    if (!m_pending) {
        return;
    }
    OneShot<bool> done = m_pending->done;
    m_pending.reset();
    m_earlyOutcomes.clear();
    setState({false, AudioProcessingState::idle});
    done.fail(std::make_exception_ptr(core::PlainException(text)));
}

void MpvAudioPlayer::setState(AudioPlayerState state) {
    // Emits only on a real change, so a stop right after a failed load does not announce idle
    // twice.
    if (state == m_state) {
        return;
    }
    m_state = state;
    emit stateChanged(state);
}

}  // namespace mivor::ui
