#pragma once

// The single adds of the add-phrase form that were sent to the worker and
// have had no answer yet, kept like the drafts for the run of the
// application: a busy worker may take many seconds over a write, and the
// screen may be left and opened again meanwhile. An add is known by what
// the worker would store (the deck and the normalised texts), so a press of
// the same phrase while its add waits joins that add instead of storing the
// phrase twice; other texts or another deck make an add of their own. Each
// press also leaves the fields' texts as typed, so that once the phrase is
// stored exactly the drafts that still hold one of them are emptied: text
// typed meanwhile stays. A failure is said once, by the screen that sent
// the add while it exists, else by the last one still there whose press
// joined it. Interface thread only.

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {

// What a single add stores: its deck and its texts as normalised for the
// worker.
struct NewPhrase {
    std::string deckUuid;
    std::string content;
    std::string cue;

    friend bool operator==(const NewPhrase&, const NewPhrase&) = default;
};

class WaitingAdds final : public QObject {
    Q_OBJECT

public:
    // Held by the add that sends the phrase, from the send to the worker's
    // answer. Destroyed without stored(), it ends the wait with nothing
    // stored (a failure, or an add that never ended).
    class Ticket {
    public:
        Ticket(Ticket&& other) noexcept;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        Ticket& operator=(Ticket&&) = delete;
        ~Ticket();

        // The worker stored the phrase: the wait ends, each draft that still
        // holds a text pressed for this add is emptied, then phraseStored()
        // is announced. A second call does nothing.
        void stored();

        // The worker did not store the phrase: the wait ends, every text
        // stays, and addFailed() names the screen that says `text`, if one
        // that pressed for this add is still there. Nothing after stored().
        void failed(const std::string& text);

    private:
        friend class WaitingAdds;
        explicit Ticket(std::uint64_t id) : m_id(id) {}

        // 0 once ended.
        std::uint64_t m_id;
    };

    // The one list of the application.
    static WaitingAdds& instance();
    // Forgets every add, as at the application's start; tickets held still
    // end nothing then. For tests.
    static void reset();

    // A press of "Add" on `screen` on `phrase`, the fields holding
    // `typedContent` and `typedCue`. A ticket when no add of the same phrase
    // waits: the caller sends it and holds the ticket until the answer.
    // Absent when one waits: the press joins it, its texts are emptied with
    // that add's, and its screen may be the one to say the add's failure.
    std::optional<Ticket> press(const QObject* screen, const NewPhrase& phrase, const QString& typedContent,
                                const QString& typedCue);

    // True while any add waits.
    bool anyWaiting() const { return !m_adds.empty(); }

signals:
    // An add started waiting or stopped.
    void changed();
    // A phrase of `deckUuid` was stored and the drafts holding its texts
    // were emptied; a screen brings its fields and its list up to date.
    void phraseStored(const std::string& deckUuid);
    // An add failed; `screen` says `text` (Ticket::failed).
    void addFailed(const QObject* screen, const std::string& text);

private:
    struct Add {
        std::uint64_t id = 0;
        NewPhrase phrase;
        // The fields' texts of each press, as typed.
        std::vector<QString> contents;
        std::vector<QString> cues;
        // The screen of each press, the sender's first; null once gone.
        std::vector<QPointer<const QObject>> screens;
    };

    enum class Ending {
        stored,
        failed,
        // The ticket went without an answer: nothing to say.
        abandoned,
    };

    WaitingAdds() = default;
    // `failure` is the text of a failed add.
    void end(std::uint64_t id, Ending ending, const std::string& failure = {});

    std::vector<Add> m_adds;
    // Never reused, so a ticket from before a reset() ends nothing.
    std::uint64_t m_nextId = 1;
};

}  // namespace mivor::ui
