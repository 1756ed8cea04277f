// The phrase editor over the real worker, opened from the add-phrase screen:
// a Save flips and deletes answers and stores the normalised text, the add
// list shows the stored row, and moving the phrase to another deck takes it
// off the list.

#include "core/answer_history.h"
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
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks_common/deck_dropdown.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/route_table.h"
#include "ui/phrases/edit_phrase_form.h"
#include "ui/phrases/edit_phrase_screen.h"
#include "ui/repeat/repeat_screen_store.h"
#include "ui/support/settle.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSize>
#include <QWidget>
#include <QTest>

#include <algorithm>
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

TEST(EditPhraseRealWorkerTest, SaveAppliesMarksAndTextAndAMoveLeavesTheList) {
    test::TempDir dir;
    test::FakeService service(core::systemClock());
    const std::string documents = getMivorDocumentsPath(dir.path());
    {
        db::MivorDatabase database(db::openMivorDatabaseConnection(getMivorDatabasePath(documents, "mivor")));
        database.settingsDao().upsertSetting(db::SettingKey::apiBaseUrl, service.baseUrl());
    }
    RepeatScreenStore::reset();
    AddPhraseDrafts::reset();
    test::LogSink log;

    test::RealWorkerApp app({.documents = documents,
                             .downloads = dir.path() / "downloads",
                             .windowSize = QSize(600, 900)});
    ASSERT_TRUE(app.started()) << app->initError().value_or("");

    const db::Deck d1 = test::runTask(app->decksController()->create("Deutsch", "deu", {"eng"}), test::kUiWaitMs);
    const db::Deck d2 = test::runTask(app->decksController()->create("Zweites", "deu", {"eng"}), test::kUiWaitMs);
    const db::Phrase created =
        test::runTask(app->phrasesController()->create("der Hund", "the dog", d1.deckUuid), test::kUiWaitMs);
    const core::UtcMicros now = core::systemClock().now();
    for (int day = 4; day >= 1; --day) {
        test::runTask(app->phrasesController()->recordAnswer(created.phraseUuid, now - day * core::kMicrosPerDay),
                      test::kUiWaitMs);
    }
    test::runTask(app->settingsController()->saveLastUsedDeckUuid(d1.deckUuid));

    ASSERT_TRUE(app->navigator()->pushNamed(routeName(TopRoute::add)));
    app->navigator()->finishTransition();
    auto* list = qobject_cast<AddPhraseScreen*>(app->navigator()->currentRoute()->page());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isLoading() && list->totalCount().has_value(); },
                                test::kUiWaitMs));
    // The phrase has answers: the list shows all phrases.
    list->setFilter(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isLoading() && listed(*list, "der Hund"); }, test::kUiWaitMs));

    EditPhraseScreen* editor = openEditor(app.app(), *list, "der Hund");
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
        test::runTask(app->phrasesController()->getByUuid(created.phraseUuid), test::kUiWaitMs);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->content, "new text");
    const auto answers = core::decodeAnswerHistory(stored->answers, stored->lastAnsweredAt);
    ASSERT_EQ(answers.size(), 3U);
    EXPECT_TRUE(answers[0].correct);
    EXPECT_FALSE(answers[1].correct);
    EXPECT_FALSE(answers[2].correct);
    EXPECT_EQ(editor->answers().size(), 3U);

    ASSERT_TRUE(app->navigator()->maybePop());
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed(*list, "new text") && !listed(*list, "der Hund"); },
                                test::kUiWaitMs));

    editor = openEditor(app.app(), *list, "new text");
    ASSERT_NE(editor, nullptr);
    editor->form()->deckDropdown()->choose(d2.deckUuid);
    saved = false;
    startGuarded([](EditPhraseScreen* screen, bool& done) -> QCoro::Task<void> {
        done = co_await screen->save();
    }(editor, saved),
                 "test", "save");
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved && !editor->busy(); }, test::kUiWaitMs));
    ASSERT_TRUE(app->navigator()->maybePop());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listed(*list, "new text"); }, test::kUiWaitMs));
    const std::optional<db::Phrase> moved =
        test::runTask(app->phrasesController()->getByUuid(created.phraseUuid), test::kUiWaitMs);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->deckUuid, d2.deckUuid);

    ASSERT_TRUE(app.close());
    RepeatScreenStore::reset();
    AddPhraseDrafts::reset();
    appThemeMode().set(ThemeMode::light);
}

// The worker busy behind a write of the program's own that waits for
// another connection's write lock: the editor opened meanwhile keeps what the
// user types while its first read waits, and shows the stored texts in the
// fields the user left alone once the read is answered.
TEST(EditPhraseRealWorkerTest, TextTypedWhileTheWorkerIsBusyStaysAfterTheFirstRead) {
    test::TempDir dir;
    const std::string documents = getMivorDocumentsPath(dir.path());
    RepeatScreenStore::reset();
    AddPhraseDrafts::reset();
    test::LogSink log;
    test::RealWorkerApp app({.documents = documents,
                             .downloads = dir.path() / "downloads",
                             .windowSize = QSize(600, 900)});
    ASSERT_TRUE(app.started()) << app->initError().value_or("");
    const db::Deck deck = test::runTask(app->decksController()->create("Deutsch", "deu", {"eng"}), test::kUiWaitMs);
    const db::Phrase created =
        test::runTask(app->phrasesController()->create("der Hund", "the dog", deck.deckUuid), test::kUiWaitMs);

    test::HeldWriteLock lock(getMivorDatabasePath(documents, "mivor"));
    // The night-mode switch's save waits for the lock; every request behind it waits too.
    startGuarded(app->settingsController()->saveNightMode(false), "test", "night mode");
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->client()->pendingCount() >= 1; }, test::kUiWaitMs));

    // The opener's copy is older than the stored phrase.
    EditPhraseScreenDependencies deps;
    deps.phrase = created;
    deps.phrase.content = "der alte Hund";
    deps.phrasesController = app->phrasesController();
    deps.decksController = app->decksController();
    startGuarded(EditPhraseScreen::navigateTo(app->navigator()->currentRoute()->page(), std::move(deps)), "test",
                 "editor");
    EditPhraseScreen* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            editor = qobject_cast<EditPhraseScreen*>(app->navigator()->currentRoute()->page());
            return editor != nullptr;
        },
        test::kUiWaitMs));
    app->navigator()->finishTransition();
    EXPECT_FALSE(editor->decks().has_value());
    EXPECT_TRUE(editor->form()->deckDropdown()->findChild<QWidget*>(QStringLiteral("deckDropdownLoading"))->isVisible());
    QLineEdit* cue = editor->form()->cueField();
    cue->setFocus();
    cue->end(false);
    QTest::keyClicks(cue, QStringLiteral(", typed"));
    EXPECT_TRUE(lock.held());

    lock.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->decks().has_value() && editor->phrase().content == "der Hund"; },
                                test::kUiWaitMs));
    test::settle();
    EXPECT_EQ(cue->text(), QStringLiteral("the dog, typed"));
    EXPECT_EQ(editor->form()->contentField()->text(), QStringLiteral("der Hund"));
    EXPECT_TRUE(editor->hasUnsavedChanges());

    ASSERT_TRUE(app.close());
    RepeatScreenStore::reset();
    AddPhraseDrafts::reset();
    appThemeMode().set(ThemeMode::light);
}

}  // namespace
}  // namespace mivor::ui
