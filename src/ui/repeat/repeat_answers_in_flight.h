#pragma once

// The answers review screens have sent to be recorded and not yet heard
// back about, kept for the whole run of the application. The screen that
// graded may be left before its answer is stored, and a review screen
// entered meanwhile may show the same phrase (kept by CurrentChallenge):
// that screen must not take a second grade of it, and once the answer is
// stored it moves on as the grading screen would have. Interface thread
// only.

#include <QObject>

#include <set>
#include <string>

namespace mivor::ui {

// How one recorded answer ended.
struct RepeatAnswerOutcome {
    // The deck the answer was given on and its phrase.
    std::string deckUuid;
    std::string phraseUuid;
    bool stored = false;
    // The failure's text when not stored.
    std::string error;
    // Whether the screen that graded still exists: it then carries on
    // itself, and the other screens only follow.
    bool graderShown = false;
};

class RepeatAnswersInFlight : public QObject {
    Q_OBJECT

public:
    // One answer on its way, from begin() to end(); a value that ends it
    // without a word if it goes before end() (the coroutine that holds it
    // was dropped).
    class Entry {
    public:
        Entry(Entry&& other) noexcept;
        Entry& operator=(Entry&&) = delete;
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        ~Entry();

        // The answer is no longer on its way; then every review screen hears
        // `outcome`. A second call does nothing.
        void end(const RepeatAnswerOutcome& outcome);

    private:
        friend class RepeatAnswersInFlight;
        Entry(RepeatAnswersInFlight* owner, std::string phraseUuid);

        RepeatAnswersInFlight* m_owner;
        std::string m_phraseUuid;
    };

    // The one registry of the application.
    static RepeatAnswersInFlight& instance();

    // An answer of `phraseUuid` is on its way until the entry ends.
    Entry begin(const std::string& phraseUuid);
    // Whether an answer of `phraseUuid` is on its way.
    bool holds(const std::string& phraseUuid) const;
    // Forgets every answer on its way, as at the application's start,
    // without a word. For tests.
    void clear();

signals:
    // After the entry is gone, so holds() already says false.
    void ended(const mivor::ui::RepeatAnswerOutcome& outcome);

private:
    RepeatAnswersInFlight() = default;
    void remove(const std::string& phraseUuid);

    // Two answers of one phrase may be on their way (two decks' screens).
    std::multiset<std::string> m_phraseUuids;
};

}  // namespace mivor::ui
