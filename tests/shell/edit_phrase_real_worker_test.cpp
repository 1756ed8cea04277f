// The phrase editor over the real worker, opened from the add-phrase screen:
// a Save flips and deletes answers and stores the normalised text, the add
// list shows the stored row, and moving the phrase to another deck takes it
// off the list.

#include "application/workers/worker_host.h"
#include "core/answer_history.h"
#include "core/app_logger.h"
#include "core/clock.h"
#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"
#include "shell/held_write_lock.h"
#include "shell/real_worker_app.h"
#include "support/fake_service/fake_service.h"
#include "support/temp_dir.h"
#include "ui/add_phrase/add_phrase_drafts.h"
#include "ui/add_phrase/add_phrase_screen.h"
#include "ui/app/mivor_app.h"
#include "ui/app/mivor_paths.h"
#include "ui/app/shell_fakes.h"
#include "ui/common/guarded_start.h"
#include "ui/common/run_task.h"
#include "ui/common/task_probe.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks_common/deck_dropdown.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/route_table.h"
#include "ui/phrases/edit_phrase_form.h"
#include "ui/phrases/edit_phrase_answer_history.h"
#include "ui/phrases/edit_phrase_screen.h"
#include "ui/phrases/saved_phrase.h"
#include "ui/repeat/repeat_screen_store.h"
#include "ui/support/settle.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSize>
#include <QWidget>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

bool listed(const AddPhraseScreen& screen, const std::string& content) {
    return std::any_of(screen.phrases().begin(), screen.phrases().end(),
                       [&content](const db::Phrase& phrase) { return phrase.content == content; });
}

EditPhraseScreen* openEditor(MivorApp& app, AddPhraseScreen& list, const std::string& content) {
    const auto found = std::find_if(list.phrases().begin(), list.phrases().end(),
                                    [&content](const db::Phrase& phrase) { return phrase.content == content; });
    if (found == list.phrases().end()) {
        return nullptr;
    }
    list.tapPhrase(*found);
    EditPhraseScreen* editor = nullptr;
    const bool opened = QTest::qWaitFor(
        [&] {
            editor = qobject_cast<EditPhraseScreen*>(app.navigator()->currentRoute()->page());
            return editor != nullptr && editor->decks().has_value();
        },
        test::kUiWaitMs);
    if (!opened) {
        return nullptr;
    }
    app.navigator()->finishTransition();
    return editor;
}

// The application over a fresh database and a temporary documents folder,
// the fake service on loopback as its API.
class EditPhraseRealWorkerTest : public testing::Test {
protected:
    void SetUp() override {
        {
            db::MivorDatabase database(db::openMivorDatabaseConnection(databasePath()));
            database.settingsDao().upsertSetting(db::SettingKey::apiBaseUrl, m_service.baseUrl());
        }
        RepeatScreenStore::reset();
        AddPhraseDrafts::reset();
        m_app.start({.documents = m_documents,
                     .downloads = m_dir.path() / "downloads",
                     .worker = m_worker,
                     .windowSize = QSize(600, 900)});
        ASSERT_TRUE(m_app.started()) << m_app->initError().value_or("");
    }

    void TearDown() override {
        EXPECT_TRUE(m_app.close());
        RepeatScreenStore::reset();
        AddPhraseDrafts::reset();
        appThemeMode().set(ThemeMode::light);
    }

    std::string databasePath() const { return getMivorDatabasePath(m_documents, "mivor"); }

    // A new phrase "der Hund" / "the dog" in a new deck, opened in the
    // editor, with ", edited" typed at the end of its cue. `answers` ("1"
    // right, "0" wrong, oldest first, a day apart) are stored first.
    void openWithTheCueEdited(db::Phrase& created, QPointer<EditPhraseScreen>& editor,
                              const std::string& answers = "") {
        const db::Deck deck =
            test::runTask(m_app->decksController()->create("Deutsch", "deu", {"eng"}), test::kUiWaitMs);
        created = test::runTask(m_app->phrasesController()->create("der Hund", "the dog", deck.deckUuid),
                                test::kUiWaitMs);
        if (!answers.empty()) {
            storeAnswers(created, answers);
        }
        EditPhraseScreenDependencies deps;
        deps.phrase = created;
        deps.phrasesController = m_app->phrasesController();
        deps.decksController = m_app->decksController();
        startGuarded(EditPhraseScreen::navigateTo(m_app->navigator()->currentRoute()->page(), std::move(deps)),
                     "test", "editor");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                editor = qobject_cast<EditPhraseScreen*>(m_app->navigator()->currentRoute()->page());
                return editor != nullptr && editor->decks().has_value();
            },
            test::kUiWaitMs));
        m_app->navigator()->finishTransition();
        test::settle();
        QLineEdit* cue = editor->form()->cueField();
        cue->setFocus();
        cue->end(false);
        QTest::keyClicks(cue, QStringLiteral(", edited"));
    }

    // Stores `answers` ("1" right, "0" wrong, oldest first) on the phrase,
    // the newest a day ago, the others `gaps` apart (a day apart when none
    // given; microseconds), and gives the phrase as stored.
    void storeAnswers(db::Phrase& phrase, const std::string& answers, std::vector<std::int64_t> gaps = {}) {
        gaps.resize(answers.size(), core::kMicrosPerDay);
        core::UtcMicros at = core::systemClock().now() - core::kMicrosPerDay;
        std::vector<core::UtcMicros> times(answers.size());
        for (std::size_t i = answers.size(); i-- > 0;) {
            times[i] = at;
            at -= gaps[i];
        }
        for (const core::UtcMicros time : times) {
            test::runTask(m_app->phrasesController()->recordAnswer(phrase.phraseUuid, time), test::kUiWaitMs);
        }
        phrase = *test::runTask(m_app->phrasesController()->getByUuid(phrase.phraseUuid), test::kUiWaitMs);
        const std::vector<core::Answer> wrong = decoded(phrase);
        for (std::size_t i = 0; i < answers.size(); ++i) {
            if (answers[i] == '1') {
                test::runTask(m_app->phrasesController()->setAnswerCorrectness(phrase.phraseUuid, wrong[i], true),
                              test::kUiWaitMs);
            }
        }
        phrase = *test::runTask(m_app->phrasesController()->getByUuid(phrase.phraseUuid), test::kUiWaitMs);
    }

    static std::vector<core::Answer> decoded(const db::Phrase& phrase) {
        return core::decodeAnswerHistory(phrase.answers, phrase.lastAnsweredAt, {std::nullopt, phrase.phraseUuid});
    }

    test::TempDir m_dir;
    test::FakeService m_service{core::systemClock()};
    const std::string m_documents = getMivorDocumentsPath(m_dir.path());
    test::LogSink m_log;
    // The worker's settings; a fixture changes them before the start.
    app::WorkerHostOptions m_worker;
    test::RealWorkerApp m_app;
};

TEST_F(EditPhraseRealWorkerTest, SaveAppliesMarksAndTextAndAMoveLeavesTheList) {

    const db::Deck d1 = test::runTask(m_app->decksController()->create("Deutsch", "deu", {"eng"}), test::kUiWaitMs);
    const db::Deck d2 = test::runTask(m_app->decksController()->create("Zweites", "deu", {"eng"}), test::kUiWaitMs);
    const db::Phrase created =
        test::runTask(m_app->phrasesController()->create("der Hund", "the dog", d1.deckUuid), test::kUiWaitMs);
    const core::UtcMicros now = core::systemClock().now();
    for (int day = 4; day >= 1; --day) {
        test::runTask(m_app->phrasesController()->recordAnswer(created.phraseUuid, now - day * core::kMicrosPerDay),
                      test::kUiWaitMs);
    }
    test::runTask(m_app->settingsController()->saveLastUsedDeckUuid(d1.deckUuid));

    ASSERT_TRUE(m_app->navigator()->pushNamed(routeName(TopRoute::add)));
    m_app->navigator()->finishTransition();
    auto* list = qobject_cast<AddPhraseScreen*>(m_app->navigator()->currentRoute()->page());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isLoading() && list->totalCount().has_value(); },
                                test::kUiWaitMs));
    // The phrase has answers: the list shows all phrases.
    list->setFilter(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isLoading() && listed(*list, "der Hund"); }, test::kUiWaitMs));

    EditPhraseScreen* editor = openEditor(m_app.app(), *list, "der Hund");
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->answers().size(), 4U);
    const std::vector<core::Answer> before = editor->answers();
    editor->toggleAnswerCorrectness(before[0]);
    editor->toggleAnswerDeletion(before[2]);
    editor->form()->contentField()->setText(QStringLiteral("  new   text "));
    bool saved = false;
    startGuarded([](EditPhraseScreen* screen, bool& done) -> QCoro::Task<void> {
        done = co_await screen->save();
    }(editor, saved),
                 "test", "save");
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved && !editor->busy(); }, test::kUiWaitMs));

    const std::optional<db::Phrase> stored =
        test::runTask(m_app->phrasesController()->getByUuid(created.phraseUuid), test::kUiWaitMs);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->content, "new text");
    const auto answers = core::decodeAnswerHistory(stored->answers, stored->lastAnsweredAt);
    ASSERT_EQ(answers.size(), 3U);
    EXPECT_TRUE(answers[0].correct);
    EXPECT_FALSE(answers[1].correct);
    EXPECT_FALSE(answers[2].correct);
    EXPECT_EQ(editor->answers().size(), 3U);

    ASSERT_TRUE(m_app->navigator()->maybePop());
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed(*list, "new text") && !listed(*list, "der Hund"); },
                                test::kUiWaitMs));

    editor = openEditor(m_app.app(), *list, "new text");
    ASSERT_NE(editor, nullptr);
    editor->form()->deckDropdown()->choose(d2.deckUuid);
    saved = false;
    startGuarded([](EditPhraseScreen* screen, bool& done) -> QCoro::Task<void> {
        done = co_await screen->save();
    }(editor, saved),
                 "test", "save");
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved && !editor->busy(); }, test::kUiWaitMs));
    ASSERT_TRUE(m_app->navigator()->maybePop());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listed(*list, "new text"); }, test::kUiWaitMs));
    const std::optional<db::Phrase> moved =
        test::runTask(m_app->phrasesController()->getByUuid(created.phraseUuid), test::kUiWaitMs);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->deckUuid, d2.deckUuid);

}

// What the editor shows at "Phrase saved" (savedPhrase) is what the worker
// stores for the Save's requests, time for time, over generated histories
// and marks: sub-second gaps, the newest answer deleted (the others then
// stored against another answer's time), flips and deletions together.
TEST_F(EditPhraseRealWorkerTest, TheSavedPhraseShownIsTheOneTheWorkerStores) {
    const db::Deck deck = test::runTask(m_app->decksController()->create("Deutsch", "deu", {"eng"}), test::kUiWaitMs);
    std::mt19937_64 generator(97);
    const auto chance = [&generator](int percent) { return static_cast<int>(generator() % 100) < percent; };
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        db::Phrase read = test::runTask(
            m_app->phrasesController()->create("Wort " + std::to_string(round), "word", deck.deckUuid),
            test::kUiWaitMs);
        const std::size_t count = 1 + generator() % 6;
        std::string answers;
        std::vector<std::int64_t> gaps;
        for (std::size_t i = 0; i < count; ++i) {
            answers += chance(60) ? '1' : '0';
            gaps.push_back(chance(25) ? static_cast<std::int64_t>(generator() % 900'000)
                                      : static_cast<std::int64_t>(generator() % (40 * core::kMicrosPerDay)));
        }
        storeAnswers(read, answers, gaps);
        const std::vector<core::Answer> sent = decoded(read);
        AnswerMarks toggled;
        AnswerMarks deleted;
        for (const core::Answer& answer : sent) {
            if (chance(40)) {
                toggled.insert(answer.timestamp);
            }
            if (chance(35)) {
                deleted.insert(answer.timestamp);
            }
        }
        const SavedFields fields{"Wort " + std::to_string(round) + " neu", "word", deck.deckUuid};
        const db::Phrase shown = savedPhrase(read, toggled, deleted, fields, core::systemClock().now());

        // The requests of the editor's Save, in its order.
        for (const core::Answer& answer : sent) {
            if (deleted.count(answer.timestamp) != 0) {
                test::runTask(m_app->phrasesController()->cancelAnswer(read.phraseUuid, answer), test::kUiWaitMs);
            } else if (toggled.count(answer.timestamp) != 0) {
                test::runTask(m_app->phrasesController()->setAnswerCorrectness(read.phraseUuid, answer, !answer.correct),
                              test::kUiWaitMs);
            }
        }
        test::runTask(m_app->phrasesController()->update(read.phraseUuid, fields.deckUuid, fields.content, fields.cue),
                      test::kUiWaitMs);
        const std::optional<db::Phrase> stored =
            test::runTask(m_app->phrasesController()->getByUuid(read.phraseUuid), test::kUiWaitMs);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(decoded(shown), decoded(*stored)) << answers;
        EXPECT_EQ(shown.lastAnsweredAt, stored->lastAnsweredAt);
        EXPECT_EQ(shown.nextRepeatAt, stored->nextRepeatAt);
        EXPECT_EQ(shown.content, stored->content);
    }
}

// The worker busy behind a write of the program's own that waits for
// another connection's write lock: the editor opened meanwhile keeps what the
// user types while its first read waits, and shows the stored texts in the
// fields the user left alone once the read is answered.
TEST_F(EditPhraseRealWorkerTest, TextTypedWhileTheWorkerIsBusyStaysAfterTheFirstRead) {
    const db::Deck deck = test::runTask(m_app->decksController()->create("Deutsch", "deu", {"eng"}), test::kUiWaitMs);
    const db::Phrase created =
        test::runTask(m_app->phrasesController()->create("der Hund", "the dog", deck.deckUuid), test::kUiWaitMs);

    test::HeldWriteLock lock(databasePath());
    // The night-mode switch's save waits for the lock; every request behind it waits too.
    startGuarded(m_app->settingsController()->saveNightMode(false), "test", "night mode");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_app->client()->pendingCount() >= 1; }, test::kUiWaitMs));

    // The opener's copy is older than the stored phrase.
    EditPhraseScreenDependencies deps;
    deps.phrase = created;
    deps.phrase.content = "der alte Hund";
    deps.phrasesController = m_app->phrasesController();
    deps.decksController = m_app->decksController();
    startGuarded(EditPhraseScreen::navigateTo(m_app->navigator()->currentRoute()->page(), std::move(deps)), "test",
                 "editor");
    EditPhraseScreen* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            editor = qobject_cast<EditPhraseScreen*>(m_app->navigator()->currentRoute()->page());
            return editor != nullptr;
        },
        test::kUiWaitMs));
    m_app->navigator()->finishTransition();
    EXPECT_FALSE(editor->decks().has_value());
    const QWidget* loading = editor->form()->deckDropdown()->findChild<QWidget*>(QStringLiteral("deckDropdownLoading"));
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->isVisible());
    QLineEdit* cue = editor->form()->cueField();
    cue->setFocus();
    cue->end(false);
    QTest::keyClicks(cue, QStringLiteral(", typed"));
    test::settle();
    // Still held: the phrase's first read has not been answered.
    EXPECT_FALSE(editor->decks().has_value());

    lock.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->decks().has_value() && editor->phrase().content == "der Hund"; },
                                test::kUiWaitMs));
    test::settle();
    EXPECT_EQ(cue->text(), QStringLiteral("the dog, typed"));
    EXPECT_EQ(editor->form()->contentField()->text(), QStringLiteral("der Hund"));
    EXPECT_TRUE(editor->hasUnsavedChanges());

}

// A Save refused behind another connection's write lock, with a night-mode
// save queued behind it: the failure is said, and "Delete" and "I forgot"
// come back, before that save's outcome reaches the interface (the read of
// the stored history that follows the failure waits behind it). The worker
// gives up on the lock within 100 ms, so each write fails in the order it
// was sent, whatever the machine's speed.
class EditPhraseRealWorkerShortLockTest : public EditPhraseRealWorkerTest {
protected:
    void SetUp() override {
        m_worker.tuning.lockWait = test::kGiveUpOnTheLockSoon;
        EditPhraseRealWorkerTest::SetUp();
    }
};

// What the editor showed when the queued save's outcome came.
struct SeenAtSave {
    bool saveFailed = false;
    bool failureAsked = false;
    bool busy = true;
    bool deleteEnabled = false;
    bool iForgotEnabled = false;
};

TEST_F(EditPhraseRealWorkerShortLockTest, AFailedSaveIsSaidAndFreesDeleteAndIForgotBeforeTheQueuedSaveEnds) {
    db::Phrase created;
    QPointer<EditPhraseScreen> editor;
    ASSERT_NO_FATAL_FAILURE(openWithTheCueEdited(created, editor));
    QLineEdit* cue = editor->form()->cueField();

    test::HeldWriteLock lock(databasePath());
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(editor->busy());
    EXPECT_FALSE(editor->deleteButton()->isEnabled());
    EXPECT_FALSE(editor->iForgotButton()->isEnabled());
    std::optional<SeenAtSave> seen;
    const auto note = [&](bool failed) {
        seen = SeenAtSave{failed,
                          m_log.containsStartingWith("main", core::LogLevel::severe, "Error saving phrase: "),
                          editor == nullptr || editor->busy(), editor != nullptr && editor->deleteButton()->isEnabled(),
                          editor != nullptr && editor->iForgotButton()->isEnabled()};
    };
    const test::TaskProbe<void> queued(m_app->settingsController()->saveNightMode(true), note);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queued.done(); }, test::kUiWaitMs));
    ASSERT_TRUE(seen.has_value());
    EXPECT_TRUE(seen->saveFailed) << "the lock should hold the queued save back";
    EXPECT_TRUE(seen->failureAsked);
    EXPECT_FALSE(seen->busy);
    EXPECT_TRUE(seen->deleteEnabled);
    EXPECT_TRUE(seen->iForgotEnabled);
    EXPECT_TRUE(m_log.containsStartingWith("main", core::LogLevel::severe, "Error saving phrase: database is locked"));

    // The text typed stays, and a Save once the lock is gone stores it.
    lock.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->busy(); }, test::kUiWaitMs));
    test::settle();
    EXPECT_EQ(cue->text(), QStringLiteral("the dog, edited"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto stored = test::runTask(m_app->phrasesController()->getByUuid(created.phraseUuid));
            return !editor->busy() && stored && stored->cue == "the dog, edited";
        },
        test::kUiWaitMs));
}

// Another connection takes the write lock right after a Save was stored,
// as a backup tool or a second copy of the program would, with a night-mode
// save of the user's queued behind it: "Phrase saved" is said, and "Delete"
// and "I forgot" are back, while the read of the stored phrase still waits
// behind that save; text typed then stays once the read has answered.
class EditPhraseRealWorkerLockAfterSaveTest : public EditPhraseRealWorkerTest {
protected:
    void SetUp() override {
        m_worker.tuning.lockWait = test::kWaitAsLongAsTheLockIsHeld;
        EditPhraseRealWorkerTest::SetUp();
    }
};

TEST_F(EditPhraseRealWorkerLockAfterSaveTest, TheButtonsComeBackAsTheSaveIsSaidAndTextTypedThenStays) {
    db::Phrase created;
    QPointer<EditPhraseScreen> editor;
    ASSERT_NO_FATAL_FAILURE(openWithTheCueEdited(created, editor));
    QLineEdit* cue = editor->form()->cueField();

    // Taken in the turn "Phrase saved" is said, before the editor asks the
    // worker anything more. The hook takes the fixture's place while it
    // lives: it notes the failures said meanwhile itself.
    std::optional<test::HeldWriteLock> lock;
    std::optional<test::TaskProbe<void>> queued;
    std::mutex said;
    std::vector<std::string> failures;
    std::optional<core::ScopedLogRecordHook> watch;
    watch.emplace([&](const core::LogRecord& record) {
        if (record.level == core::LogLevel::severe) {
            const std::lock_guard noted(said);
            failures.push_back(record.message);
        }
        if (record.level == core::LogLevel::info && record.message == "Phrase saved" && !lock) {
            lock.emplace(databasePath());
            queued.emplace(m_app->settingsController()->saveNightMode(true));
        }
    });
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lock.has_value(); }, test::kUiWaitMs));
    EXPECT_FALSE(editor->busy());
    EXPECT_TRUE(editor->deleteButton()->isEnabled());
    EXPECT_TRUE(editor->iForgotButton()->isEnabled());
    QTest::keyClicks(cue, QStringLiteral(", typed"));
    test::settle();
    EXPECT_FALSE(queued->done()) << "the lock should hold the queued save back";
    // The read-back waits behind it.
    EXPECT_EQ(editor->answers().size(), 0U);

    lock->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queued->done(); }, test::kUiWaitMs));
    // The worker answers in order: once a read sent now is answered, so is
    // the read-back.
    test::runTask(m_app->phrasesController()->getByUuid(created.phraseUuid), test::kUiWaitMs);
    EXPECT_EQ(editor->phrase().cue, "the dog, edited");
    test::settle();
    EXPECT_EQ(cue->text(), QStringLiteral("the dog, edited, typed"));
    watch.reset();
    const std::lock_guard noted(said);
    EXPECT_TRUE(failures.empty()) << failures.front();
}

// The answers table as it stands, oldest first.
std::vector<core::Answer> shownAnswers(const EditPhraseScreen& editor) {
    const AnswerHistoryModel* model = editor.answerHistory()->model();
    std::vector<core::Answer> shown;
    for (int row = model->rowCount() - 1; row >= 0; --row) {
        shown.push_back(model->answerAt(row));
    }
    return shown;
}

// Two answers, the older right and the newer wrong; the older marked
// deleted, the newer flipped, then Save, and another connection takes the
// write lock as "Phrase saved" is said: while the read-back waits, the
// table shows the one answer stored, right; a deletion marked on it then
// is kept through the read-back, and the next Save stores it.
TEST_F(EditPhraseRealWorkerLockAfterSaveTest, TheTableShowsTheSavedAnswersWhileTheReadBackWaits) {
    db::Phrase created;
    QPointer<EditPhraseScreen> editor;
    ASSERT_NO_FATAL_FAILURE(openWithTheCueEdited(created, editor, "10"));
    ASSERT_EQ(editor->answers().size(), 2U);
    const std::vector<core::Answer> opened = editor->answers();
    editor->toggleAnswerDeletion(opened[0]);
    editor->toggleAnswerCorrectness(opened[1]);

    std::optional<test::HeldWriteLock> lock;
    std::optional<test::TaskProbe<void>> queued;
    std::optional<std::vector<core::Answer>> atMessage;
    std::optional<core::ScopedLogRecordHook> watch;
    watch.emplace([&](const core::LogRecord& record) {
        if (record.level == core::LogLevel::info && record.message == "Phrase saved" && !lock) {
            atMessage = shownAnswers(*editor);
            lock.emplace(databasePath());
            queued.emplace(m_app->settingsController()->saveNightMode(true));
        }
    });
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lock.has_value(); }, test::kUiWaitMs));
    watch.reset();
    ASSERT_EQ(atMessage->size(), 1U);
    EXPECT_TRUE(atMessage->front().correct);
    test::settle();
    EXPECT_FALSE(queued->done()) << "the lock should hold the queued save back";
    EXPECT_EQ(shownAnswers(*editor), *atMessage);
    // A mark on the answer as shown.
    editor->answerHistory()->press(0, AnswerHistoryModel::deletion);
    EXPECT_EQ(editor->deletedAnswers(), AnswerMarks{atMessage->front().timestamp});

    lock->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queued->done(); }, test::kUiWaitMs));
    const std::optional<db::Phrase> stored =
        test::runTask(m_app->phrasesController()->getByUuid(created.phraseUuid), test::kUiWaitMs);
    ASSERT_TRUE(stored.has_value());
    test::settle();
    // The read-back brought what the table showed, and the mark stays on it.
    EXPECT_EQ(decoded(*stored), *atMessage);
    EXPECT_EQ(shownAnswers(*editor), *atMessage);
    EXPECT_EQ(editor->deletedAnswers(), AnswerMarks{atMessage->front().timestamp});

    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto again = test::runTask(m_app->phrasesController()->getByUuid(created.phraseUuid));
            return !editor->busy() && again && again->answers.empty();
        },
        test::kUiWaitMs));
    test::settle();
    EXPECT_TRUE(shownAnswers(*editor).empty());
    EXPECT_FALSE(m_log.containsStartingWith("main", core::LogLevel::severe, "Error saving phrase: "));
}

}  // namespace
}  // namespace mivor::ui
