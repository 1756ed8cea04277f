// The program's composition root: prepares the process, opens the window and
// hands the interface the worker's channel (the worker host), so the
// interface itself never reaches the database or the network.

#include "application/workers/worker_host.h"
#include "core/app_logger.h"
#include "core/config.h"
#include "ui/app/mivor_app.h"
#include "ui/app/mivor_paths.h"
#include "ui/common/app_window.h"
#include "ui/common/held_control_keys.h"
#include "ui/common/primary_clipboard_auto_copy.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/qt_message_log.h"
#include "ui/foundation/return_key.h"
#include "ui/speech/audio_backend.h"

#include <QApplication>
#include <QLocale>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace {

int run(int argc, char* argv[]) {
    // 1. The toolkit.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mivor"));
    QApplication::setApplicationVersion(QStringLiteral(MIVOR_VERSION));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The application quits itself once the close has flushed and stopped
    // the worker.
    QApplication::setQuitOnLastWindowClosed(false);
    mivor::ui::applyAppStyle();

    // 2. The audio back end: libmpv refuses to start unless numbers are
    // formatted the C way. The player itself is made with the speech
    // controller; when mpv cannot start, the application starts all the same.
    mivor::ui::prepareAudioBackend();

    // 3. and 4. The data directory and the interface thread's logger.
    const std::string documentsPath = mivor::ui::getMivorDocumentsPath();
    const mivor::core::Config config = mivor::core::getStaticConfig();
    mivor::core::AppLogger& logger = mivor::core::AppLogger::instance("main", documentsPath, config.appPrefix);
    logger.info("Main isolate started");
    // From here on what the toolkit reports reaches the log file too.
    mivor::ui::installQtMessageLog(logger);

    // 5. Selections go to the primary selection.
    mivor::ui::PrimaryClipboardAutoCopy::install();
    // A key held on a button or in a single-line field acts once.
    // Return and keypad Enter press a focused button as Space does, on
    // screens as in dialogs. Installed first, it sees a key after the held
    // keys' filter has judged it.
    mivor::ui::installReturnKeyRule();
    mivor::ui::HeldControlKeys::install();

    // 6. The window.
    mivor::ui::MivorAppEnvironment environment;
    environment.makeChannel = [] { return std::make_unique<mivor::app::WorkerHost>(); };
    mivor::ui::MivorApp mivorApp(logger, std::move(environment));
    mivorApp.window().show();
    mivorApp.start();
    return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    // A failure before the window runs would otherwise end the process with
    // std::terminate and no word.
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Failed to start app: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "Failed to start app: unknown failure\n");
    }
    return 1;
}
