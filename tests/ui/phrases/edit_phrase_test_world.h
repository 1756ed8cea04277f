/*
 * EditorWorld is a test fixture that builds the phrase editor inside a navigator window and lets
 * tests act on it and inspect it. The constructor fills the model's decks and editor phrase, makes
 * the model answer the scripted client, and builds a window whose route factory makes placeholder
 * pages. open() shows the origin page and starts the editor's navigation coroutine over it, then
 * settles until the screen can be found. The inspection helpers read the client's send log, the
 * visible dialogs and the log sink. The reference members alias the model's fields, so a test
 * edits the worker's state directly through them.
 */
#pragma once

// The phrase editor over a scripted worker client, pushed over an origin
// page inside a navigator and the application scope. The client answers from
// the screen-test world, whose editor phrase keeps its history as the worker
// keeps it (blob and lastAnsweredAt), so every read decodes it afresh;
// requests can fail with a text or be held until the test releases them.

#include "core/answer_history.h"
#include "support/fake_clock.h"
#include "ui/common/guarded_start.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/navigation/drawer_navigator.h"
#include "ui/phrases/edit_phrase_screen.h"

#include "../app/shell_fakes.h"
#include "../common/manual_ui_timers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/navigator_window.h"
#include "../support/screen_world.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui::edit_phrase_test {

inline const std::string kD1 = "0190a000-0000-7000-8000-0000000000d1";
inline const std::string kD2 = "0190a000-0000-7000-8000-0000000000d2";
inline const std::string kP1 = "0190a000-0000-7000-8000-0000000000a1";
// UTC microseconds; kDay is one day in microseconds (86,400 s × 1,000,000).
inline constexpr core::UtcMicros kNow = 1'717'171'717'123'457;
inline constexpr std::int64_t kDay = 86'400'000'000;

class EditorWorld {
public:
    using Pick = std::function<bool(const app::ToWorker&)>;

    EditorWorld() {
        core::AppLogger::instance("main");
        decks = {test::ScreenWorld::makeDeck(kD1, "Deutsch"), test::ScreenWorld::makeDeck(kD2, "Espa\u00f1ol")};
        stored = test::ScreenWorld::makePhrase(kP1, kD1, "der Hund", "the dog");
        // Created ten days before kNow, so it is older than any history the tests set relative to
        // kNow.
        stored.createdAt = kNow - 10 * kDay;
        // From here the model answers the requests the client receives, or fails or holds them as
        // fail and hold decide.
        model.serve(client);
        // The scope gets the client and drawer, and its other three slots are null. The route
        // factory builds a named placeholder page for /add, /search, /repeat and /practice, and
        // returns null for any other name.
        m_window = std::make_unique<test::NavigatorWindow>(
            MivorAppScopeData{&client, nullptr, nullptr, nullptr, &drawer},
            [this](const RouteSettings& route) -> std::unique_ptr<Route> {
                if (route.name == "/add" || route.name == "/search" || route.name == "/repeat" ||
                    route.name == "/practice") {
                    // The route name is captured by value so the builder does not depend on the
                    // RouteSettings object, which exists only for this call.
                    return Route::page(route, NavDirection::forward, [this, name = route.name] {
                        auto* page = new QWidget;
                        page->setObjectName(QString::fromStdString(name));
                        // Counts every build per name, so a test can tell whether going back
                        // rebuilt the origin page.
                        ++built[name];
                        return page;
                    });
                }
                return nullptr;
            },
            &observer, QSize(600, 900));
        navigator = m_window->navigator();
    }

    // Destroys the window, and the screen inside it, while the client, controllers, clock and
    // observer it points at still exist.
    ~EditorWorld() { m_window.reset(); }

    // Copying is deleted because the route factory and the search callback capture this.
    EditorWorld(const EditorWorld&) = delete;
    EditorWorld& operator=(const EditorWorld&) = delete;

    // Stores the history (oldest first) as the worker does.
    void setHistory(const std::vector<core::Answer>& answers) { model.setEditorHistory(answers); }
    std::vector<core::Answer> history() const { return model.editorHistory(); }

    // Opens the editor over the origin page; the phrase as the opener had it.
    EditPhraseScreen& open(std::optional<std::string> origin = std::string("/add")) {
        navigator->showInitialRoute(origin.value_or("/add"));
        m_window->scope()->show();
        test::settle();
        EditPhraseScreenDependencies deps;
        // A copy of stored taken when open() runs. Later edits to stored change only what the
        // worker answers, not the phrase the screen started from.
        deps.phrase = stored;
        deps.phrasesController = &phrases;
        deps.decksController = &decksController;
        // Records each search request, with "" when there is no query, and returns a task that has
        // already finished.
        deps.navigateToSearch = [this](AppNavigator*, std::optional<std::string> query) {
            searches.push_back(query.value_or(""));
            return done();
        };
        deps.originRouteName = std::move(origin);
        deps.clock = &clock;
        // The lambda coroutine is called immediately. It sets the world's closed flag once
        // navigateTo returns, which is when the editor has been left, so the world must outlive
        // the editor.
        startGuarded(
            [](QWidget* context, EditPhraseScreenDependencies dependencies, bool& closedFlag) -> QCoro::Task<void> {
                co_await EditPhraseScreen::navigateTo(context, std::move(dependencies));
                closedFlag = true;
            }(navigator->currentRoute()->page(), std::move(deps), closed),
            "test", "editor");
        test::settle();
        // Ends the push transition so the editor is the current, fully shown page. The last settle
        // lets it finish, and only then is screen() dereferenced, so open() needs the editor to
        // exist at that point.
        navigator->finishTransition();
        test::settle();
        return *screen();
    }

    EditPhraseScreen* screen() const { return m_window->scope()->findChild<EditPhraseScreen*>(); }
    QWidget* window() const { return m_window->scope(); }

    template <typename Request>
    std::vector<Request> sent() const {
        std::vector<Request> found;
        // Goes through the client's sent log in send order and keeps only the requests of the
        // given type.
        for (const auto& item : client.sent) {
            if (const auto* request = item.message.getIf<Request>()) {
                found.push_back(*request);
            }
        }
        return found;
    }

    // The names of the sent requests' types, in order, for the given kinds.
    std::vector<std::string> phraseTraffic() const {
        std::vector<std::string> names;
        // Requests of any other type are left out of the list.
        for (const auto& item : client.sent) {
            const auto& m = item.message;
            if (m.holds<app::PhraseCancelAnswerRequest>()) {
                names.push_back("cancel");
            } else if (m.holds<app::PhraseSetAnswerCorrectnessRequest>()) {
                names.push_back("flip");
            } else if (m.holds<app::PhraseUpdateRequest>()) {
                names.push_back("update");
            } else if (m.holds<app::PhraseGetByUuidRequest>()) {
                names.push_back("get");
            } else if (m.holds<app::PhraseRecordAnswerRequest>()) {
                names.push_back("record");
            }
        }
        return names;
    }

    void release(const Pick& which) { model.release(client, which); }

    // The visible dialog named `name`, or null.
    QDialog* dialog(const QString& name) const {
        // Several dialogs can share a name, for example hidden ones left from earlier questions,
        // so only the first visible one counts.
        for (QDialog* found : m_window->scope()->findChildren<QDialog*>(name)) {
            if (found->isVisible()) {
                return found;
            }
        }
        return nullptr;
    }

    // Presses the button of the visible dialog `name`, then settles.
    void answer(const QString& name, const QString& button) {
        QDialog* shown = dialog(name);
        // An ASSERT failure here returns from answer() only; the calling test then continues with
        // a recorded failure.
        ASSERT_NE(shown, nullptr) << name.toStdString();
        auto* pressed = shown->findChild<QPushButton*>(button);
        ASSERT_NE(pressed, nullptr) << button.toStdString();
        pressed->click();
        test::settle();
    }

    void dismiss(const QString& name) {
        QDialog* shown = dialog(name);
        ASSERT_NE(shown, nullptr) << name.toStdString();
        shown->reject();
        test::settle();
    }

    // The screen's error and info messages are checked as "main" logger records at severe and info
    // level.
    bool shownError(const std::string& text) const { return log.contains("main", core::LogLevel::severe, text); }
    bool shownInfo(const std::string& text) const { return log.contains("main", core::LogLevel::info, text); }
    bool anyError() const {
        const auto records = log.records();
        return std::any_of(records.begin(), records.end(), [](const auto& record) {
            return record.loggerName == "main" && record.level == core::LogLevel::severe;
        });
    }

    // The worker's model, and what the tests set and read of it.
    test::ScreenWorld model;
    // These references are bound when the world is built. That works because model is declared
    // before them and is already constructed.
    std::function<std::optional<std::string>(const app::ToWorker&)>& fail = model.fail;
    Pick& hold = model.hold;
    db::Phrase& stored = model.editorPhrase;
    std::vector<db::Deck>& decks = model.decks;
    std::vector<app::RecordHistoryItemRequest>& historyItems = model.historyItems;
    std::vector<std::string> searches;
    std::map<std::string, int> built;
    bool closed = false;

    test::LogSink log;
    test::FakeClock clock{kNow};
    test::ManualUiTimers timers;
    // The client measures request limits on the manual timers, which is why timers is declared
    // before it; tests advance time with timers.advance.
    test::ScriptedBackendClient client{&timers};
    // Both controllers talk to the same client, so their requests end up in one send log.
    DecksController decksController{client};
    PhrasesController phrases{client};
    RouteObserver observer;
    DrawerNavigator drawer{core::AppLogger::instance("main")};
    AppNavigator* navigator = nullptr;

private:
    // Already finished when returned, so the editor's navigateToSearch call resumes without
    // waiting.
    static QCoro::Task<void> done() { co_return; }

    std::unique_ptr<test::NavigatorWindow> m_window;
};

}  // namespace mivor::ui::edit_phrase_test
